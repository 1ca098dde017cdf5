#pragma once

#include "Database/Sync/sync-records.h"

#include <QString>
#include <memory>

class QKFolvaraLibrary;
class VqStorage;
class VqSyncEngine;

namespace platform {
class ManagedObjectContext;
}

// The change history of one document as the history page shows it: every change line of the
// document in the transactions that the sync status noted for it, with the writing device and
// its name, the document as it is now, the contacts, categories and tags that those
// transactions name, the library's currency and its revision-safety mode.
//
// Read-only: nothing in the library folder, the status or the database changes (a library
// without a settings record gets none made). It never fails as a whole: an unreadable or damaged
// transaction is logged ("#history Error reading transaction <client>.<index>: ...") and left
// out, and so is a status entry whose client id is not uid-shaped or whose number is negative,
// so that no damaged or forged status becomes a path.
//
// Threads: blocking; meant for a worker thread. Record reads go through `moc` and wait for its
// queue (at once when called there), so a main-queue context needs its event loop running.
// The status lock is held only to copy the status or look up one device.
struct HistorySources
{
    VqSyncEngine *sync = nullptr;
    VqStorage *storage = nullptr;
    std::shared_ptr<platform::ManagedObjectContext> moc;
};

SyncHistoryInfo loadRawHistory(const QString &uid, const HistorySources &sources);
// The same for an open library; a library without sync engine, storage or main context gives
// only "_id" and an empty "transactions" (with a warning).
SyncHistoryInfo loadRawHistory(const QString &uid,
                               const std::shared_ptr<QKFolvaraLibrary> &library);
