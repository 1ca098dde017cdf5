#pragma once

#include "Database/Sync/sync-records.h"
#include "Libs/Extensions/thread-safe.h"

#include <QString>
#include <QUrl>

// What the sync engine's configuration fixes when the engine is made: the library's workspace,
// the client id under which this device writes its transactions and assets, and the places of
// its files.
struct SyncConfig
{
    QString workspaceId {};
    QString localClientId {};
    QUrl statusFileUrl {}; // the status file in this machine's folder of the library location
    QUrl transactionsFolderUrl {}; // the library's "transactions" folder
    QUrl filesFolderUrl {}; // the library's "assets" folder
    QUrl localChangesFolderUrl {}; // this client's folder in "transactions"
    QUrl localFilesFolderUrl {}; // this client's folder in "assets"
};

// The sync engine of one open library as the asset store sees it; the engine implements it.
class VqSyncEngine
{
public:
    virtual ~VqSyncEngine() = default;

    virtual SyncConfig config() const = 0;
    // The per-machine status; the engine takes the same lock for its own accesses.
    virtual VqThreadSafe<SyncStatus> &statusStorage() = 0;
};
