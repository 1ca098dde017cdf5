#pragma once

#include "Database/Sync/sync-history-cache.h"

#include <QSet>
#include <QString>
#include <QVariantMap>

// The decision between a field's local value and the value of another device's change, by the
// versions of that field: the higher version wins; at equal versions the local value stays
// only when the client id of its writer (this machine unless the value came from another
// device) sorts strictly before the remote one, so that every device, however many, picks
// the same winner. A field key is an attribute name or, for an entry of a
// dictionary attribute, the attribute name, "." and the entry's key; each key is decided on
// its own.
struct FieldConflict
{
    SyncEntryHistory &entry; // the record's working versions; only its history changes
    qint64 vtRemote = 0; // version of the change
    QString className; // of the record, for messages
    const QVariantMap &change; // the change object, for the conflict message
    QString uid;
    QString remoteClientId;
    QString localClientId;
    bool quiet = false; // a fresh build writes no message
    QSet<QString> &affectedKeys;

    // True when the remote value is to be applied; its version is then recorded for the key
    // and the key joins affectedKeys. False leaves everything as it was.
    bool changeNewerAsHistory(const QString &key);
};
