#pragma once

#include "Database/Sync/sync-records.h"
#include "Libs/Extensions/thread-safe.h"

#include <QString>

// What the sync engine's configuration fixes when the engine is made: the library's workspace
// and the client id under which this device writes its transactions and assets.
struct SyncConfig
{
    QString workspaceId {};
    QString localClientId {};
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
