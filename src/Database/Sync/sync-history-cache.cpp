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
