#pragma once

#include "Database/Sync/duplicate-files.h"

#include <QHash>
#include <QString>
#include <QUrl>
#include <mutex>
#include <optional>

namespace platform {
class ManagedObjectContext;
}

// What identifies a stored file's content: its size and checksum text.
struct AssetKey
{
    qint64 size = 0;
    QString checksum {};

    bool operator==(const AssetKey &) const = default;
};
size_t qHash(const AssetKey &key, size_t seed = 0) noexcept;

// Per library, which document holds a file of a given size and checksum, so that import can
// tell a duplicate without a database query. Keys come from the "s" and "d" items of asset URLs
// and from files or bytes about to be imported; both give the same checksum text.
//
// A question for a file the cache does not know reserves its key with a fresh uid that names
// no document, so that a second import of the same file running at the same time sees a
// duplicate. The reservation becomes the document's entry when the first import stores the
// file; an import that fails or is cancelled releases it, or the file could never be imported
// again while the library is open.
//
// Safe on any thread: the lock guards the map for one lookup, store or removal (the lookup and
// reservation of findDuplicate() together); checksums are computed and URLs parsed outside it.
class DuplicateCache : public VqDuplicateFiles
{
public:
    struct Entry
    {
        QString uid {};
        std::optional<QString> asset {};
        std::optional<QString> assetOriginal {};
    };

    // Registers the file an asset URL names under the uid, replacing any uid there. A URL that
    // does not parse is skipped; one with size 0 or no checksum is skipped with a warning.
    void setDuplicate(const std::optional<QString> &assetUrl, const QString &uid) override;
    // A document's asset URL changed: the previous file's key goes (whoever holds it), the new
    // one is registered. Nothing happens when both name the same content or neither parses.
    void updateDuplicate(const QString &uid, const std::optional<QString> &assetUrl,
                         const std::optional<QString> &previousAssetUrl) override;
    // Every key the uid holds goes.
    void removeDuplicates(const QString &uid) override;

    // The uid holding a file of that content, or nothing after reserving its key.
    std::optional<QString> findDuplicate(qint64 size, const QString &checksum);
    std::optional<QString> findDuplicate(const QByteArray &data);
    // Nothing, with a warning and no reservation, when the file cannot be read.
    std::optional<QString> findDuplicate(const QUrl &fileUrl);
    // Gives back a reservation that findDuplicate() made for this content; a key that a
    // document's file has taken over since is left alone.
    void releaseReservation(qint64 size, const QString &checksum);

    // Registers the files of every document that is not deleted (archived ones included),
    // keeping what is registered already. The fetch runs on the context's queue.
    void duplicatesFillCache(platform::ManagedObjectContext &moc);

    // Forgets everything, as the library's close does.
    void clear();
    qsizetype count() const;

private:
    mutable std::mutex m_lock;
    QHash<AssetKey, QString> m_cache;
    // The keys that hold a reservation, with its uid.
    QHash<AssetKey, QString> m_reserved;
};
