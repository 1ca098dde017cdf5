#include "Database/Sync/sync-history-cache.h"

SyncEntryHistory VqSyncHistoryCache::entry(const QString &uid, qint64 syncTime,
                                           const QVariantMap &syncHistory)
{
    std::lock_guard guard(m_lock);
    if (const auto found = m_cache.constFind(uid); found != m_cache.constEnd() && *found)
        return **found;
    return {syncTime, 0, syncHistory};
}

std::optional<SyncEntryHistory> VqSyncHistoryCache::cached(const QString &uid) const
{
    std::lock_guard guard(m_lock);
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

namespace {
// The writers map inside the history, changed in place: a copy taken out and put back would
// copy the whole map for every field.
QVariantMap &writersIn(QVariant &slot)
{
    if (slot.typeId() != QMetaType::QVariantMap)
        slot = QVariant(slot.toMap());
    return *static_cast<QVariantMap *>(slot.data());
}
} // namespace

void SyncEntryHistory::recordLocal(const QString &key, qint64 fieldVersion)
{
    history.insert(key, fieldVersion);
    const auto found = history.find(writersKey);
    if (found == history.end())
        return;
    QVariantMap &writers = writersIn(*found);
    writers.remove(key);
    if (writers.isEmpty())
        history.erase(found);
}

void SyncEntryHistory::recordRemote(const QString &key, qint64 fieldVersion, const QString &writer,
                                    const QString &localClientId)
{
    if (writer == localClientId) {
        recordLocal(key, fieldVersion);
        return;
    }
    history.insert(key, fieldVersion);
    writersIn(history[writersKey]).insert(key, writer);
}

QString SyncEntryHistory::writer(const QString &key, const QString &localClientId) const
{
    const auto writers = history.constFind(writersKey);
    if (writers == history.cend())
        return localClientId;
    const QVariant found = writers->typeId() == QMetaType::QVariantMap
        ? static_cast<const QVariantMap *>(writers->constData())->value(key)
        : writers->toMap().value(key);
    return found.typeId() == QMetaType::QString ? found.toString() : localClientId;
}

void VqSyncHistoryCache::clear()
{
    std::lock_guard guard(m_lock);
    m_cache.clear();
}
