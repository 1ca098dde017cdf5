#pragma once

#include "Database/Schema/tax-detail.h"
#include "Database/Storage/sync-presenter.h"
#include "Database/Sync/sync-engine.h"
#include "Database/Sync/sync-history-cache.h"
#include "Database/Sync/unwritten-journal.h"
#include "Libs/Extensions/debouncer.h"
#include "Libs/Extensions/string-mapper.h"
#include "Platform/Foundation/deferred-save-writes.h"
#include "Platform/Foundation/operation-queue.h"
#include "Platform/Store/managed-object-context.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

class BaseSchema;
class VqDuplicateFiles;
class VqStorage;
class VqStorageDocument;
struct ChangeCollectionContext;

// The origin (platform::ManagedObjectContext::origin) of the context on which sync applies the
// changes of other devices. Changes of this origin are never written back as local ones; every
// other origin is this device's own work, written whatever else runs at the time.
inline const QString vqSyncRemoteOrigin = QStringLiteral("sync.remote");

// The sync engine of one open library: the per-machine status (loaded, or fresh when the local
// database must be rebuilt from the transaction logs), the caches of the sync rounds, the
// collection of local changes from the main context and the writing of this client's
// transactions.
//
// Threads. The status lives in its lock box; every access holds the lock only to copy, look up
// or store. Local changes are collected on the main context's queue (the main thread). Writes
// of transactions and of the status file run on writeQueue, one at a time, so this client's
// transactions are numbered and chained in the order of the changes. The entity cache and the
// existing-uid set belong to the sync operation on syncQueue, which runs one at a time, and
// have no lock. The history cache has its own lock.
//
// Transactions. A batch of changes is written as transaction `localIndex`; the number and the
// previous hash advance only once its file is stored, so a failed write leaves no hole in the
// chain (other devices stop reading a client at its first missing number). A batch whose write
// failed stays queued, in order, and is written first by the next try. A batch is queued
// together with its line in the unwritten-changes file (VqUnwrittenJournal), so a save returns
// once its changes are in the database and that file, on this machine's disk, without waiting
// for the library's folder; an edit whose save returned survives a crash, as the next opening
// writes what the file holds beyond the client's stored chain. Where that file cannot be
// written, saves wait for their transactions instead (a save that a private context had made
// for it, vqSaveToParent, waits on that context's thread), until the queue has drained and
// the file starts again.
//
// Ownership. The library owns the manager; the manager holds the library weakly and queued
// work holds the manager weakly, so neither keeps a closed library alive.
class VqSyncManager : public VqSyncEngine,
                      public VqSyncPresenterDelegate,
                      public std::enable_shared_from_this<VqSyncManager>
{
public:
    // Reads the library's info file, loads or creates the status of this library location and
    // decides whether the local database is rebuilt. Throws VqThrowException "Library URL is
    // nil" or "Library does not contain an info file" (both logged as errors), and what the
    // location hash throws.
    static std::shared_ptr<VqSyncManager> create(const std::shared_ptr<VqStorageDocument> &library,
                                                 bool forceRebuild);
    ~VqSyncManager() override;
    VqSyncManager(const VqSyncManager &) = delete;
    VqSyncManager &operator=(const VqSyncManager &) = delete;

    SyncConfig config() const override { return m_config; }
    VqThreadSafe<SyncStatus> &statusStorage() override { return m_status; }
    std::shared_ptr<VqStorageDocument> library() const { return m_library.lock(); }

    // Status loading. The rules, in order: no readable status → delete the database, rebuild;
    // another database format, no database or no completed initial sync → rebuild; a stored
    // previous hash that is not the checksum of this client's last transaction (or of the info
    // file before the first) → rebuild. The status file is deleted in every case: it is on disk
    // only while the library is closed, so a crash makes the next opening rebuild. A rebuild
    // deletes the local folder and answers a fresh status (a new client id) and true. Without
    // a status, the saves of the session that ended without its close whose transactions are
    // not stored come along, with the client and number they were due to be written as.
    struct LoadedStatus
    {
        SyncStatus status;
        bool freshBuild = false;
        std::optional<VqUnwrittenJournal::Contents> endedSession {};
    };
    static LoadedStatus loadOrCreateStatus(const QUrl &statusFileUrl, const QUrl &localStorageUrl,
                                           const QUrl &libraryUrl, const QString &workspaceId,
                                           bool forceRebuild, VqStorage *storage);
    // The status of the file, or nothing (logged) when it is missing or does not decode.
    static std::optional<SyncStatus> readSyncStatus(const QUrl &url);

    // The status accessors of remote change application. Any thread.
    virtual qint64 remoteIndex(const QString &clientId);
    virtual void setRemoteIndex(qint64 index, const QString &clientId);
    virtual std::optional<QString> remoteHash(const QString &clientId);
    // Writes a copy of the status to the status file, after the transactions still waiting
    // for their write. From the main thread the write is queued on writeQueue and this answers
    // true at once; elsewhere it waits for the queue, writes and answers whether the file was
    // written. A failed write is a warning, and the next save writes the whole status again.
    virtual bool saveStatusToDisk();

    // True while the local database is rebuilt from the logs: set by status loading, cleared
    // by the first remote change round. Any thread.
    bool freshBuild() const { return m_freshBuild.load(); }
    void setFreshBuild(bool fresh) { m_freshBuild.store(fresh); }
    qint64 syncRound() const { return m_syncRound.load(); }
    void setSyncRound(qint64 round) { m_syncRound.store(round); }

    // Caches of a sync round, on the sync operation's thread.
    // The record of the uid (deleted ones included), fetched at most once per round and never
    // while the database is built from scratch.
    std::shared_ptr<BaseSchema> cachedEntity(const QString &uid,
                                             platform::ManagedObjectContext &moc);
    void cacheEntity(const QString &uid, const std::shared_ptr<BaseSchema> &record);
    void resetEntityCaches();
    // The same, for records that have left their context (saved, and the context reset): the
    // cache may hold the last references to a whole library of them, which are freed on a
    // thread of their own instead of keeping the round's caller waiting.
    void releaseEntityCaches();
    // Writes the versions of each record a rebuild changed into the record, once per record
    // and round instead of at every change, and hands them to the shared history cache. On
    // the context's queue.
    void writeUnwrittenHistories();
    // Whether the uid was in the database when the round first asked: one fetch per round.
    bool uidExistsInDatabase(const QString &uid, platform::ManagedObjectContext &moc);
    // Every uid of every record kind; empty when the fetch fails. On the context's queue.
    static QSet<QString> loadExistingUids(platform::ManagedObjectContext &moc);

    VqSyncHistoryCache &historyCache() { return m_historyCache; }

    // Record class name ↔ transaction kind, attribute name ↔ transaction key.
    const VQStringMapper &mapKind() const { return m_mapKind; }
    const VQStringMapper &mapFieldRead() const { return m_mapFieldRead; }
    const VQStringMapper &mapFieldWrite() const { return m_mapFieldWrite; }

    // Remote change application: one sync round on `moc`, a private child of the library's
    // main context whose origin is vqSyncRemoteOrigin. Reads every other client's new
    // transactions, applies them field by field, retries the changes that wait for their
    // record, and ends the round. Never saves and never throws. A round that finds another one
    // running logs "#sync #read Already active, skipping" and does nothing.
    enum class RoundResult {
        skipped, // another round was running
        complete, // every client was read
        interrupted, // the library began to close
    };
    RoundResult applyRemoteChanges(platform::ManagedObjectContext &moc);
    // A round, then the save of `moc` into the library's main context and of that into the
    // store. Only a fresh build whose round was complete and whose saves succeeded marks the
    // initial sync complete, so that an opening after an interrupted or unsaved rebuild
    // rebuilds again. A round after which the library is closing is dropped unsaved; a dropped
    // or unsaved round leaves the status's reading progress (indexes, hashes, waiting
    // changes) as it was before the round. Returns whether the changes reached the store. Not on
    // the main thread when the main context is a main-queue context of a running event loop; it
    // waits for it.
    bool applyRemoteChangesAndSave(const std::shared_ptr<platform::ManagedObjectContext> &moc);
    // For a fresh build: a context on the store itself for the round of `moc` when `moc` and
    // its parent (the main context) hold no unsaved changes; otherwise none, and the round
    // goes through `moc` and its parent.
    static std::shared_ptr<platform::ManagedObjectContext>
    storeRoundContext(const std::shared_ptr<platform::ManagedObjectContext> &moc);

    using TaxValueCache = QHash<QString, TaxDetail>;
    using PendingChanges = QMap<QString, QList<PendingChangeData>>;
    // Reads one remote client's chain from where the last round stopped and stores how far it
    // got. False when it stopped because the library is closing.
    bool processRemoteClient(const QString &clientId, platform::ManagedObjectContext &moc,
                             TaxValueCache &taxValueCache, PendingChanges &pendingChanges,
                             qint64 &appliedChanges);
    // Applies the changes whose record has appeared since they were queued. False when it
    // stopped because the library is closing.
    bool processPendingChanges(platform::ManagedObjectContext &moc, TaxValueCache &taxValueCache,
                               qint64 &appliedChanges);
    // Applies one change object of a remote transaction to the records of `moc`. True when
    // some field of it was taken (affectedKeys is not empty). Never throws.
    bool applySingleChange(const QVariantMap &change, const QString &uid, qint64 vtRemote,
                           qint64 transactionTimestamp, const QString &remoteClientId,
                           platform::ManagedObjectContext &moc, TaxValueCache &taxValueCache,
                           QSet<QString> &affectedKeys);
    // Asks the cloud drive to download a transaction (or asset) file of a client. False
    // without storage or on any error.
    bool startDownloading(bool isTransaction, const QString &clientId, qint64 index);
    bool syncActive() const { return m_syncActive.value(); }

    platform::OperationQueue &writeQueue() { return m_writeQueue; }
    platform::OperationQueue &syncQueue() { return m_syncQueue; }

    // Local change collection. Observes the main context's changes and queues their
    // transactions; a save waits for them only while the unwritten-changes file cannot keep
    // them. On the context's queue; attaching again replaces the earlier context.
    void attachChangeObserver(const std::shared_ptr<platform::ManagedObjectContext> &main);
    void detachChangeObserver();
    // One event of the observed context: the uids and view notifications of every change, and,
    // unless the changes came from other devices, one transaction of their change objects.
    void collectLocalChanges(const platform::ObjectsDidChangeEvent &event);

    // Transaction writing. Keeps the batch in the unwritten-changes file and queues it (in
    // order) and a write on writeQueue.
    void queueTransaction(QVariantList changes, qint64 timestamp);
    // Writes the queued batches in order, stopping at the first that fails, which stays
    // queued. On writeQueue.
    void writeQueuedTransactions();
    // Blocks until writeQueue has run everything queued so far; not inside a deferral of the
    // save's writes (platform::DeferredSaveWrites), whose owner waits for writtenSoFar()
    // instead. Not from writeQueue.
    void waitForWrites();
    // The wait until writeQueue has run everything queued so far, to be made later and on
    // any thread but writeQueue's.
    platform::DeferredSaveWrites::Wait writtenSoFar();
    // Batches collected and not yet stored.
    qsizetype unwrittenBatchCount() const;
    // Whether saves wait for their transactions because the unwritten-changes file failed.
    bool savesWaitForWrites() const { return m_savesWaitForWrites.load(); }

    // Sync triggers (sync-triggers.cpp). One operation at a time runs on syncQueue; a request
    // that meets one queued or running is remembered (the latest reason wins) and runs 0.5 s
    // after it ends; with nothing requested the next sync follows 8 s after each operation.
    // The requests come on the main thread; the operations' completions and the presenter's
    // events come on other threads and reach the trigger state only under its lock.
    void triggerSyncExecute(const QString &reason);
    // With no reason: "Immediate".
    void triggerSyncImmediate(const std::optional<QString> &reason = std::nullopt);
    // The folder presenter's events: a changed or new file among another client's
    // transactions asks for a lazy sync; this client's own folder, the assets, the info file
    // and the folder itself do not. Paths are compared by whole components.
    void syncPresenterDidChange(const QString &reason, const QUrl &url) override;
    // Whether `url` names another client's transaction (or folder) of this library.
    bool isRemoteTransactionUrl(const QUrl &url) const;
    // Attaches change collection to the main context (when it has a store) and makes this
    // manager the presenter's delegate, presenting. Main thread.
    void addObservers(const std::shared_ptr<platform::ManagedObjectContext> &main);
    // Detaches for the close: drops the triggers and the presenter, waits (at most
    // `syncWait`) for the sync operation, stops change collection, drains the writes (at most
    // `writeWait`) and writes the status, in that order, so that the status names exactly
    // what the database and the logs hold. Main thread; the waits keep its events running.
    void stopObservers(std::chrono::milliseconds syncWait = std::chrono::seconds(30),
                       std::chrono::milliseconds writeWait = std::chrono::seconds(60));
    bool triggerRequested() const;
    std::optional<QString> triggerRequestedMessage() const;

private:
    using Batch = SyncUnwrittenTransaction;

    explicit VqSyncManager(const std::shared_ptr<VqStorageDocument> &library);

    // The reading progress of `before` put back into `status`; this client's own writing
    // progress (which runs meanwhile) is kept. The caller holds the status lock.
    static void restoreRemoteProgress(SyncStatus &status, const SyncStatus &before);
    // Writes one batch as the next transaction; false (logged) when it could not be stored.
    bool writeTransaction(const Batch &batch);
    // Stores one batch as transaction `index` of the client, chained to `previousHash`, and
    // answers the bytes as stored; nothing (logged, the user told) when it could not.
    std::optional<QByteArray> storeTransaction(const Batch &batch, const QString &clientId,
                                               qint64 index,
                                               const std::optional<QString> &previousHash);
    // Writes the saves of a session that ended without its close where that session would
    // have written them, continuing its client's chain, so that the first round reads them as
    // another device's; waits for it. What could not be written there this client takes over.
    // Not on writeQueue.
    void writeEndedSession(const VqUnwrittenJournal::Contents &ended);
    // writeEndedSession's part on writeQueue: answers the batches it could not write.
    QList<Batch> writeEndedSessionChain(const VqUnwrittenJournal::Contents &ended);
    bool writeStatusCopy(const SyncStatus &status, bool queued);
    // The status as the status file holds it: with the batches not yet stored, so that the
    // next opening writes them.
    SyncStatus statusForDisk() const;
    // Takes the batches that the loaded status holds into the queue and queues their write.
    void requeueUnwritten();
    // Keeps the batches in the unwritten-changes file, appends them to the queue and queues
    // their write.
    void queueBatches(const QList<Batch> &batches);
    // The file's part of queueBatches; the caller holds m_journalLock.
    void keepInJournal(const QList<Batch> &batches);
    // Deletes the unwritten-changes file, once the status holds what it did.
    void discardJournal();
    // Tells the user once that saved changes are not in the library yet; again only after a
    // write has succeeded in between. Any thread; the alert is not waited for.
    void noteWriteFailure(const QString &reason);

    void collectDeletedObjects(const platform::ObjectsDidChangeEvent &event, bool isLocal,
                               ChangeCollectionContext &context);
    void collectChangedObjects(const platform::ObjectsDidChangeEvent &event, bool isLocal,
                               ChangeCollectionContext &context);
    std::optional<QVariantMap> buildChangeRecord(BaseSchema &record, const QString &entityName,
                                                 const QString &uid,
                                                 const QVariantMap &eventChanges,
                                                 const QDateTime &nowDate);
    // The value to write for an attribute, or nothing; `historyKeys` receives the field keys
    // whose versions the change sets.
    std::optional<QVariant> convertValueForSync(const QVariant &value, const QString &intKey,
                                                const QString &extKey, const QVariant &fromValue,
                                                const QString &uid, BaseSchema &record,
                                                QStringList &historyKeys);
    QString recordKind(const QString &entityName) const;
    VqDuplicateFiles *duplicatesCache() const;
    bool libraryIsClosing() const;
    // The record a change names, found or made; null (logged) when it cannot be. `metBefore`
    // tells whether this round's cache already held it.
    std::shared_ptr<BaseSchema> recordForChange(const QVariantMap &change, const QString &uid,
                                                platform::ManagedObjectContext &moc,
                                                QString &className, bool &metBefore);
    // Files in a client's folder that are no transaction of it (copies a sync tool made
    // beside a transaction it saw changed on two machines) are logged once each.
    void reportForeignFiles(const QString &clientId, const QStringList &names);
    qint64 countTransactionFiles(const QString &clientId);
    // The changes of one transaction: records before documents; a change whose record does
    // not exist yet and that names no kind waits in pendingChanges.
    // Answers the lines as it applied them, for the caller to free where they were made.
    QVariantList applyTransactionChanges(const QString &clientId, qint64 index, qint64 timestamp,
                                         QVariantList changes, platform::ManagedObjectContext &moc,
                                         TaxValueCache &taxValueCache,
                                         PendingChanges &pendingChanges, qint64 &appliedChanges);
    // The transactions a rebuild read past while they were missing or damaged, once they are
    // there and whole.
    void retrySkippedTransactions(const QString &clientId, platform::ManagedObjectContext &moc,
                                  TaxValueCache &taxValueCache, PendingChanges &pendingChanges,
                                  qint64 &appliedChanges);

    std::weak_ptr<VqStorageDocument> m_library;
    SyncConfig m_config;
    VqThreadSafe<SyncStatus> m_status;
    VqSyncHistoryCache m_historyCache;
    // In a rebuild, which never fetches, these are the records the round changed, and none
    // of them has its history attribute written yet. A rebuild keeps each record's versions
    // here with it until the end of the round (writeUnwrittenHistories), instead of taking
    // them from the shared history cache and storing them back at every change: no other work
    // races a rebuild.
    struct CachedEntity
    {
        std::shared_ptr<BaseSchema> record;
        std::optional<SyncEntryHistory> history {};
    };
    QHash<QString, CachedEntity> m_entityCache;
    // What each key of a change means for a record kind (its attribute, how sync treats it),
    // worked out once per kind and key in a round instead of by four lookups for each field.
    // Emptied with the record cache: the model's entities are only known to live as long as
    // the round's context.
    struct FieldPlan
    {
        QString attribute; // the key after the read map
        unsigned roles = 0;
        const platform::AttributeDescription *described = nullptr; // the attribute, if any
        int index = -1; // its index in the entity
    };
    QHash<const platform::EntityDescription *, QHash<QString, FieldPlan>> m_fieldPlans;
    std::optional<QSet<QString>> m_existingUidsCache;
    std::atomic<qint64> m_syncRound {0};
    std::atomic<bool> m_freshBuild {false};
    VqThreadSafe<bool> m_syncActive {false};
    QSet<QString> m_reportedForeignFiles;
    // Of each skipped transaction ("client.index") that did not parse, the checksum text of its
    // bytes then: the file is tried again, and reported again, only once it has changed.
    QHash<QString, QString> m_unreadableSkipped;
    const VQStringMapper m_mapKind;
    const VQStringMapper m_mapFieldRead;
    const VQStringMapper m_mapFieldWrite;

    VqThreadSafe<QList<Batch>> m_unwritten;
    // Held across the append to the file and to m_unwritten, so that both keep one order.
    // Lock order: m_journalLock, then the status's or m_unwritten's lock, one at a time.
    QMutex m_journalLock;
    std::optional<VqUnwrittenJournal> m_journal; // guarded by m_journalLock; made by create()
    std::atomic<bool> m_savesWaitForWrites {false};
    std::atomic<bool> m_writeFailureShown {false};
    // Kept batches were written during a fresh build, which never reads this client's own
    // transactions: the database gets them from the next opening, which rebuilds again.
    std::atomic<bool> m_rebuildNextOpening {false};

    // The trigger state: written on the main thread, read by completions on queue threads.
    mutable QMutex m_triggerLock;
    bool m_triggerRequested = false; // guarded by m_triggerLock
    std::optional<QString> m_triggerRequestedMsg; // guarded by m_triggerLock
    VqDebouncer m_lazySyncDebouncer {0.5};
    VqDebouncer m_intervalSyncDebouncer {8.0};
    // Called on a queue thread when an operation has finished.
    void syncOperationDidFinish(const std::optional<QDateTime> &startedAt);

    std::weak_ptr<platform::ManagedObjectContext> m_observed;
    platform::ManagedObjectContext::ObserverId m_changeObserver = 0;
    platform::ManagedObjectContext::ObserverId m_saveObserver = 0;
    // This manager as the writer of the observed context's saves (platform::DeferredSaveWrites).
    std::uint64_t m_writerId = 0;

    // Last, so that they are destroyed (and drained) first, while the fields their work uses
    // still exist.
    platform::OperationQueue m_syncQueue;
    platform::OperationQueue m_writeQueue;
    platform::OperationQueue m_releaseQueue {QStringLiteral("sync release")};
};
