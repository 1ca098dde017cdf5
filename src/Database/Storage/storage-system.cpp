/*
 * Serves a fixed folder through the inherited file helpers, with no library document or presenter,
 * so its writes are noted nowhere and may run on the main thread.
 */
#include "Database/Storage/storage-system.h"

#include "Platform/Files/atomic-write.h"
#include "Platform/Files/file-error.h"

VqStorageSystem::VqStorageSystem(QUrl folder) : m_url(std::move(folder)) { }

void VqStorageSystem::writeRaw(const QStringList &path, const QByteArray &data, WriteMode mode)
{
    writeFileAt(path, data, mode);
}

std::optional<QByteArray> VqStorageSystem::readRaw(const QStringList &path,
                                                   std::optional<bool> relaxed, std::optional<bool>,
                                                   std::optional<qint64> maximumSize)
{
    return readFileAt(path, relaxed.value_or(false), maximumSize);
}

QStringList VqStorageSystem::clientIds()
{
    // An unreadable folder counts as one without clients; exceptions other than FileError still
    // reach the caller.
    try {
        return vqStorageClientIdList(m_url);
    } catch (const platform::FileError &) {
        return {};
    }
}
