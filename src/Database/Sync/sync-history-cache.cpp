/*
 * Keeps the version entry of a record in a hash behind one mutex, and notes in such an entry which
 * client wrote a field at which version. A caller gets a copy from entry() or cached(), changes it
 * through recordLocal() or recordRemote() and hands it back with store(). The lock does not span
 * those steps.
 */
#include "Database/Sync/sync-history-cache.h"

SyncEntryHistory VqSyncHistoryCache::entry(const QString &uid, qint64 syncTime,
                                           const QVariantMap &syncHistory)
{
    std::lock_guard guard(m_lock);
    if (const auto found = m_cache.constFind(uid); found != m_cache.constEnd() && *found)
        return **found;
    return {syncTime, 0, SyncFieldVersions(syncHistory)};
}

std::optional<SyncEntryHistory> VqSyncHistoryCache::cached(const QString &uid) const
{
    std::lock_guard guard(m_lock);
    // The slot may be one that take() emptied; returning it as it is answers nothing, like a
    // missing uid.
    if (const auto found = m_cache.constFind(uid); found != m_cache.constEnd())
        return *found;
    return std::nullopt;
}

std::optional<SyncEntryHistory> VqSyncHistoryCache::take(const QString &uid)
{
    std::lock_guard guard(m_lock);
    const auto found = m_cache.find(uid);
    if (found == m_cache.end())
        return std::nullopt;
    // The slot stays, empty: the entry is mostly stored back under the same uid.
    std::optional<SyncEntryHistory> entry = std::move(*found);
    // Moving out of an optional leaves it engaged, so without the reset later lookups would return
    // a hollow entry.
    found->reset();
    return entry;
}

void VqSyncHistoryCache::store(const QString &uid, SyncEntryHistory entry)
{
    std::lock_guard guard(m_lock);
    m_cache[uid] = std::move(entry);
}

void VqSyncHistoryCache::remove(const QString &uid)
{
    std::lock_guard guard(m_lock);
    m_cache.remove(uid);
}

void SyncEntryHistory::recordLocal(const QString &key, qint64 fieldVersion)
{
    history.setLocal(key, fieldVersion);
}

void SyncEntryHistory::recordRemote(const QString &key, qint64 fieldVersion, const QString &writer,
                                    const QString &localClientId)
{
    if (writer == localClientId)
        history.setLocal(key, fieldVersion);
    else
        history.setRemote(key, fieldVersion, writer);
}

QString SyncEntryHistory::writer(const QString &key, const QString &localClientId) const
{
    // A field with no noted writer counts as written by this client.
    return history.writer(key).value_or(localClientId);
}

void VqSyncHistoryCache::clear()
{
    std::lock_guard guard(m_lock);
    m_cache.clear();
}
