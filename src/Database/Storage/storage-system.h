#pragma once

#include "Database/Storage/storage.h"

// The storage of a folder that no one else uses yet: the new folder of a library creation, a
// copy or a migration. Plain file access on the caller's thread (the main thread included);
// used by one creator at a time.
class VqStorageSystem : public VqStorage
{
public:
    explicit VqStorageSystem(QUrl folder);

    std::optional<QUrl> url() const override { return m_url; }
    void writeRaw(const QStringList &path, const QByteArray &data,
                  WriteMode mode = WriteMode::replace) override;
    std::optional<QByteArray> readRaw(const QStringList &path, std::optional<bool> relaxed = {},
                                      std::optional<bool> mapped = {},
                                      std::optional<qint64> maximumSize = {}) override;
    // An empty list also when the folder cannot be read.
    QStringList clientIds() override;

private:
    QUrl m_url;
};
