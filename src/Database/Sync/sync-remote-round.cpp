// One sync round: the transactions of every other client, then the changes that waited for
// their record, then the end of the round.
#include "Database/Storage/storage-document.h"
#include "Database/Storage/storage.h"
#include "Database/Sync/conflict-versions.h"
#include "Database/Sync/duplicate-files.h"
#include "Database/Sync/sync-manager.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Foundation/thread-mailbox.h"
#include "Platform/Store/managed-object-model.h"
#include "Platform/Store/persistent-store-coordinator.h"
#include "Platform/Store/sqlite-store.h"

#include <QCoreApplication>
#include <exception>

bool VqSyncManager::libraryIsClosing() const
{
    const std::shared_ptr<VqStorageDocument> library = m_library.lock();
    return !library || library->isClosing();
}

VqSyncManager::RoundResult VqSyncManager::applyRemoteChanges(platform::ManagedObjectContext &moc)
{
    // The whole round runs on the context's queue, so that each of its record accesses runs
    // at once instead of waiting for the queue.
    if (!moc.isOnQueue())
        return moc.performAndWaitResult([&] { return applyRemoteChanges(moc); });

    const bool started = m_syncActive.withLock([](bool &active) {
        if (active)
            return false;
        active = true;
        return true;
    });
    if (!started) {
        vqLog().warning(QStringLiteral("#sync #read Already active, skipping"));
        return RoundResult::skipped;
    }
    const qint64 round = ++m_syncRound;
    const bool fresh = freshBuild();
    if (fresh)
        vqLog().info(QStringLiteral("#sync #read Fresh build starting"));

    const std::shared_ptr<VqStorageDocument> library = m_library.lock();
    if (library) {
        if (const std::optional<QUrl> url = library->fileURL())
            resolveConflictsAt(*url);
    }
    resetEntityCaches();

    qint64 appliedChanges = 0;
    TaxValueCache taxValueCache;
    PendingChanges pendingChanges
        = m_status.withLock([](const SyncStatus &status) { return status.pendingChanges; });

    QStringList clients;
    if (library && library->storage()) {
        try {
            clients = vqStorageClientIdList(library->fileURL());
        } catch (const std::exception &) {
            clients.clear();
        }
    }
    bool complete = true;
    for (const QString &clientId : std::as_const(clients)) {
        if (clientId == m_config.localClientId)
            continue;
        if (libraryIsClosing()) {
            vqLog().info(
                QStringLiteral("#sync #read Aborting applyRemoteChanges: library is closing"));
            complete = false;
            break;
        }
        if (!processRemoteClient(clientId, moc, taxValueCache, pendingChanges, appliedChanges))
            complete = false;
    }
    m_status.withLock([&](SyncStatus &status) { status.pendingChanges = pendingChanges; });
    if (!processPendingChanges(moc, taxValueCache, appliedChanges))
        complete = false;
    writeUnwrittenHistories();

    if (appliedChanges >= 1) {
        vqLog().info(QStringLiteral("#sync #read Applied %1 remote changes").arg(appliedChanges));
        vqLog().user(QStringLiteral("Applied %1 remote changes.").arg(appliedChanges));
    }
    if (fresh) {
        // The initial sync counts as complete only once the caller has saved a complete
        // round (applyRemoteChangesAndSave), never here.
        vqLog().info(QStringLiteral("#sync #read Fresh build complete"));
        setFreshBuild(false);
    }
    if (round <= 1) {
        if (VqDuplicateFiles *duplicates = duplicatesCache()) {
            duplicates->duplicatesFillCache(moc);
            vqLog().info(
                QStringLiteral("#sync #read Duplicates cache filled after initial sync round"));
        }
    }
    if (QCoreApplication::instance()) {
        const std::weak_ptr<VqStorageDocument> weak = m_library;
        platform::ThreadMailbox::mainThread().post([weak] {
            if (const auto document = weak.lock())
                document->clearEditedMark();
        });
    }
    m_syncActive.withLock([](bool &active) { active = false; });
    return complete ? RoundResult::complete : RoundResult::interrupted;
}

bool VqSyncManager::processPendingChanges(platform::ManagedObjectContext &moc,
                                          TaxValueCache &taxValueCache, qint64 &appliedChanges)
{
    PendingChanges pending
        = m_status.withLock([](const SyncStatus &status) { return status.pendingChanges; });
    const auto closing = [&] {
        if (!libraryIsClosing())
            return false;
        vqLog().info(
            QStringLiteral("#sync #read Aborting processPendingChanges: library is closing"));
        return true;
    };
    bool interrupted = !pending.isEmpty() && closing();
    while (!interrupted && !pending.isEmpty()) {
        PendingChanges remaining;
        bool appliedSomething = false;
        for (auto list = pending.cbegin(); list != pending.cend(); ++list) {
            const QString &uid = list.key();
            if (!cachedEntity(uid, moc)) {
                remaining.insert(uid, *list);
                continue;
            }
            for (const PendingChangeData &entry : *list) {
                QVariantMap change;
                for (auto value = entry.change.cbegin(); value != entry.change.cend(); ++value)
                    change.insert(value.key(), value->value());
                QSet<QString> affectedKeys;
                if (!applySingleChange(change, uid, entry.vtRemote, entry.transactionTimestamp,
                                       entry.remoteClientId, moc, taxValueCache, affectedKeys))
                    continue;
                ++appliedChanges;
                appliedSomething = true;
                if (entry.transactionIndex) {
                    m_status.withLock([&](SyncStatus &status) {
                        status.addTransaction(uid, entry.remoteClientId, *entry.transactionIndex);
                    });
                }
            }
        }
        pending = remaining;
        if (pending.isEmpty() || !appliedSomething)
            break;
        interrupted = closing();
    }
    m_status.withLock([&](SyncStatus &status) { status.pendingChanges = pending; });
    if (!pending.isEmpty()) {
        qsizetype waiting = 0;
        for (const QList<PendingChangeData> &list : std::as_const(pending))
            waiting += list.size();
        vqLog().userWarn(
            QStringLiteral("Sync: %1 pending changes could not be processed.").arg(waiting));
    }
    return !interrupted;
}

std::shared_ptr<platform::ManagedObjectContext>
VqSyncManager::storeRoundContext(const std::shared_ptr<platform::ManagedObjectContext> &moc)
{
    const std::shared_ptr<platform::ManagedObjectContext> parent = moc->parentContext();
    const std::shared_ptr<platform::PersistentStoreCoordinator> coordinator
        = moc->persistentStoreCoordinator();
    if (!parent || parent->parentContext() || !coordinator
        || coordinator->persistentStores().empty() || moc->hasChanges() || parent->hasChanges())
        return nullptr;
    // Only into an empty store: a record already stored may be held, and later saved, by the
    // main context, which must then see this round's change of it.
    try {
        for (const auto &store : coordinator->persistentStores()) {
            const auto sqlite = std::dynamic_pointer_cast<platform::SqliteStore>(store);
            if (!sqlite)
                return nullptr;
            for (const platform::EntityDescription *entity :
                 coordinator->managedObjectModel().entities()) {
                if (!entity->superentity() && sqlite->count({.entity = entity}) != 0)
                    return nullptr;
            }
        }
    } catch (const std::exception &) {
        return nullptr;
    }
    auto round = platform::ManagedObjectContext::create(
        platform::ManagedObjectContext::ConcurrencyType::privateQueue);
    round->setName(QStringLiteral("sync fresh build"));
    round->setOrigin(moc->origin());
    round->setMergePolicy(moc->mergePolicy());
    // The records look up the library's workspace through their context.
    for (const auto &context : {parent, moc}) {
        for (const QString &key : context->userInfoKeys())
            round->setUserInfoValue(key, context->userInfoValue(key));
    }
    round->setPersistentStoreCoordinator(coordinator);
    return round;
}

bool VqSyncManager::applyRemoteChangesAndSave(
    const std::shared_ptr<platform::ManagedObjectContext> &moc)
{
    const bool fresh = freshBuild();
    const qint64 roundBefore = syncRound();
    const SyncStatus before = m_status.value();
    // A fresh build into a library that holds nothing unsaved writes its records straight into
    // the store, in one transaction: passing them through the main context would hold the
    // whole library twice and copy every record once more. The main context learns of them
    // from the store's save, as of any other context's.
    const std::shared_ptr<platform::ManagedObjectContext> direct
        = fresh ? storeRoundContext(moc) : nullptr;
    const std::shared_ptr<platform::ManagedObjectContext> &context = direct ? direct : moc;
    const RoundResult result = applyRemoteChanges(*context);
    if (result == RoundResult::skipped)
        return false;
    // What the round read counts only once it is in the store: a round that is dropped or
    // not saved leaves the reading progress as it was, so the next round (or the next
    // opening) reads those transactions again instead of skipping them for good.
    const auto dropRound = [&] {
        m_status.withLock([&](SyncStatus &status) { restoreRemoteProgress(status, before); });
        m_historyCache.clear();
        resetEntityCaches();
        setFreshBuild(fresh);
        setSyncRound(roundBefore);
        context->performAndWait([&] { context->reset(); });
    };
    if (libraryIsClosing()) {
        vqLog().info(QStringLiteral("#sync #read The library is closing: the round is dropped"));
        dropRound();
        return false;
    }
    try {
        context->performAndWait([&] { context->save(); });
        if (direct) {
            // Its records are the store's now; the round's context is not kept.
            direct->performAndWait([&] { direct->reset(); });
            releaseEntityCaches();
        } else if (const auto parent = moc->parentContext()) {
            parent->performAndWait([&] { parent->save(); });
        }
    } catch (const std::exception &error) {
        vqLog().error(QStringLiteral("#sync #read Saving the remote changes failed: ")
                      + QString::fromUtf8(error.what()));
        dropRound();
        return false;
    }
    if (fresh && result == RoundResult::complete)
        m_status.withLock([](SyncStatus &status) { status.initialSyncComplete = true; });
    return true;
}

void VqSyncManager::restoreRemoteProgress(SyncStatus &status, const SyncStatus &before)
{
    status.remoteClientIndex = before.remoteClientIndex;
    status.remoteClientHash = before.remoteClientHash;
    status.pendingChanges = before.pendingChanges;
    status.skippedTransactions = before.skippedTransactions;
    status.entryTransactionHistory = before.entryTransactionHistory;
    status.clientToDeviceId = before.clientToDeviceId;
}
