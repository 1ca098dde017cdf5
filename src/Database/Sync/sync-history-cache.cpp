#include "Database/Sync/sync-history-cache.h"

SyncEntryHistory VqSyncHistoryCache::entry(const QString &uid, qint64 syncTime,
                                           const QVariantMap &syncHistory)
{
    std::lock_guard guard(m_lock);
    if (const auto found = m_cache.constFind(uid); found != m_cache.constEnd())
        return *found;
    return {syncTime, 0, syncHistory};
}

std::optional<SyncEntryHistory> VqSyncHistoryCache::cached(const QString &uid) const
{
    std::lock_guard guard(m_lock);
    if (const auto found = m_cache.constFind(uid); found != m_cache.constEnd())
        return *found;
    return std::nullopt;
}

void VqSyncHistoryCache::store(const QString &uid, const SyncEntryHistory &entry)
{
    std::lock_guard guard(m_lock);
    m_cache.insert(uid, entry);
}

void VqSyncHistoryCache::remove(const QString &uid)
{
    std::lock_guard guard(m_lock);
    m_cache.remove(uid);
}

void SyncEntryHistory::recordLocal(const QString &key, qint64 fieldVersion)
{
    history.insert(key, fieldVersion);
    if (!history.contains(writersKey))
        return;
    QVariantMap writers = history.value(writersKey).toMap();
    writers.remove(key);
    if (writers.isEmpty())
        history.remove(writersKey);
    else
        history.insert(writersKey, writers);
}

void SyncEntryHistory::recordRemote(const QString &key, qint64 fieldVersion, const QString &writer,
                                    const QString &localClientId)
{
    if (writer == localClientId) {
        recordLocal(key, fieldVersion);
        return;
    }
    history.insert(key, fieldVersion);
    QVariantMap writers = history.value(writersKey).toMap();
    writers.insert(key, writer);
    history.insert(writersKey, writers);
}

QString SyncEntryHistory::writer(const QString &key, const QString &localClientId) const
{
    const QVariant found = history.value(writersKey).toMap().value(key);
    return found.typeId() == QMetaType::QString ? found.toString() : localClientId;
}

void VqSyncHistoryCache::clear()
{
    std::lock_guard guard(m_lock);
    m_cache.clear();
}
