#pragma once

#include "Database/Sync/sync-field-versions.h"

#include <QHash>
#include <QString>
#include <QVariantMap>
#include <mutex>
#include <optional>

// The versions of one record: its own version and, per field key, the version of the last
// accepted change of that field. A field key is an attribute name ("title", "archived",
// "deleted_"), or for an entry of a JSON dictionary attribute the attribute name, "." and the
// entry's key ("tagsJson.<tag uid>", "taxDetailsJson.19"): the keys that both the writing and
// the reading side use, so that a local change and a remote one of a field meet.
struct SyncEntryHistory
{
    qint64 version = 0;
    double timestamp = 0;
    SyncFieldVersions history {};

    // A tie between two changes of one version goes to the lower writer's id, so the writer
    // of the local value counts, not this machine: a machine that took a value from one
    // device and then meets another's change of the same version decides as the writers
    // themselves did.
    void recordLocal(const QString &key, qint64 fieldVersion);
    void recordRemote(const QString &key, qint64 fieldVersion, const QString &writer,
                      const QString &localClientId);
    QString writer(const QString &key, const QString &localClientId) const;

    bool operator==(const SyncEntryHistory &) const = default;
};

// The newest versions of every record whose versions were worked out while the library is open;
// they count before the record's stored attributes, which a later save may not have written yet.
// Safe on any thread: the lock is held for each single lookup, store or removal, never across
// two of them and never across a store call.
class VqSyncHistoryCache
{
public:
    // The cached entry of the uid; without one, an entry of the given version and field
    // history with timestamp 0, which is not stored.
    SyncEntryHistory entry(const QString &uid, qint64 syncTime, const QVariantMap &syncHistory);
    std::optional<SyncEntryHistory> cached(const QString &uid) const;
    // The cached entry moved out of the cache, for a caller that changes it and stores it
    // back: a copy would copy its whole field history at the first change. While it is out,
    // other threads find no entry, so only work that no other thread races (a rebuild) takes.
    std::optional<SyncEntryHistory> take(const QString &uid);
    void store(const QString &uid, SyncEntryHistory entry);
    void remove(const QString &uid);
    // Forgets every entry: after a round that was not saved, the records' stored versions
    // count again.
    void clear();

private:
    mutable std::mutex m_lock;
    // An empty slot is an entry taken out (take()), found by no lookup.
    QHash<QString, std::optional<SyncEntryHistory>> m_cache;
};
