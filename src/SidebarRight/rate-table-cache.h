#pragma once

#include "Platform/Foundation/cache.h"
#include "Platform/Foundation/operation-queue.h"

#include <QString>
#include <optional>

// The rate tables fetched so far, by day text: in memory, and one file per day in a folder.
// A day's file is only read once the day is six days old, because the rates of recent days may
// still be corrected by the service; until then a table comes from memory or the network.
// Safe on any thread.
class RateTableCache
{
public:
    static constexpr qint64 fileAgeSeconds = 518400; // 6 days
    static constexpr qsizetype memoryCountLimit = 1000;
    static constexpr qint64 memoryCostLimit = 10485760; // 10 MiB

    // `folder` holds the day files (made when first written); empty: memory only.
    explicit RateTableCache(QString folder);
    // Waits for the file writes still running.
    ~RateTableCache();
    RateTableCache(const RateTableCache &) = delete;
    RateTableCache &operator=(const RateTableCache &) = delete;

    const QString &folder() const { return m_folder; }

    // The table of the day; nothing for a text that names no day, an empty entry or none.
    std::optional<QString> text(const QString &dayText);
    // Into memory at once, into the day's file in the background (replacing an older file).
    void store(const QString &text, const QString &dayText);

private:
    std::optional<QString> readFile(const QString &dayText) const;
    void writeFile(const QString &text, const QString &dayText) const;

    const QString m_folder;
    platform::Cache<QString, QString> m_memory {memoryCountLimit, memoryCostLimit};
    platform::OperationQueue m_writes {QStringLiteral("exchange-rate file cache")};
};
