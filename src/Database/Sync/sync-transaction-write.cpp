// Transaction writing: this client's numbered, hash-chained transaction files.
#include "Database/Storage/numbered-file-path.h"
#include "Database/Storage/storage-document.h"
#include "Database/Storage/storage.h"
#include "Database/Sync/sync-manager.h"
#include "Database/Sync/transaction-file.h"
#include "Libs/Extensions/alerts.h"
#include "Libs/Extensions/checksum-text.h"
#include "Libs/Extensions/localization.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/QebKit/qeb-queue.h"
#include "Settings/UserDefaults/device-id.h"

#include <exception>
#include <utility>

// Turns saved change sets into this client's numbered files, each carrying the checksum text of
// the one before. A batch is offered to the journal and queued under one lock, and an operation on
// the write queue then stores it. It leaves the queue only after its file exists and the status
// has moved to the next number. A failed write therefore holds back every batch behind it. Batches
// left over at closing go into the status and re-enter the same queue through requeueUnwritten;
// those of an ended session come from its journal.
void VqSyncManager::queueTransaction(QVariantList changes, qint64 timestamp)
{
    queueBatches({{std::move(changes), timestamp}});
}

void VqSyncManager::queueBatches(const QList<Batch> &batches)
{
    {
        // One lock spans both steps, so two callers cannot put their batches into the journal in
        // one order and into the queue in the other. The journal stores only a first number, so a
        // batch's place in it decides its number.
        const QMutexLocker locker(&m_journalLock);
        keepInJournal(batches);
        m_unwritten.withLock([&](QList<Batch> &queued) { queued += batches; });
    }
    // The operation holds only a weak pointer, so waiting work does not keep the manager alive.
    std::weak_ptr<VqSyncManager> weak = weak_from_this();
    m_writeQueue.addOperation([weak] {
        if (const auto self = weak.lock())
            self->writeQueuedTransactions();
    });
}

void VqSyncManager::keepInJournal(const QList<Batch> &batches)
{
    if (!m_journal)
        return;
    bool kept = false;
    const bool idle
        = m_unwritten.withLock([](const QList<Batch> &queued) { return queued.isEmpty(); });
    if (idle) {
        // Every earlier batch is stored (a batch leaves the queue only after its number has
        // advanced), so the file starts again at the next number.
        const qint64 next
            = m_status.withLock([](const SyncStatus &status) { return status.localIndex; });
        // With localIndex 7 and two batches, the file starts at 7 and its batches stand for
        // numbers 7 and 8.
        kept = m_journal->start(m_config.localClientId, next, batches);
    } else if (!m_savesWaitForWrites.load()) {
        kept = m_journal->append(batches);
    }
    // A batch missing from the file would shift the numbers of those after it: the file
    // stays unused until the queue has drained.
    if (m_savesWaitForWrites.exchange(!kept) != !kept)
        vqLog().warning(kept ? QStringLiteral("#sync Saves no longer wait for their transactions")
                             : QStringLiteral("#sync Saves wait for their transactions while the "
                                              "unwritten changes cannot be kept"));
}

void VqSyncManager::discardJournal()
{
    // Keeps the removal from falling between the journal entry and the queue entry of a batch in
    // queueBatches. stopObservers comes here only after the status, which then carries the
    // unwritten batches, has been stored.
    const QMutexLocker locker(&m_journalLock);
    if (m_journal)
        m_journal->remove();
}

void VqSyncManager::noteWriteFailure(const QString &reason)
{
    // One alert per run of failures: the flag stays set until storeTransaction succeeds. Three
    // failures, a success and another failure show two alerts.
    if (m_writeFailureShown.exchange(true))
        return;
    const QString message
        = vqLocalized(QStringLiteral("Your changes could not be written to the library"));
    const QString information = reason + QStringLiteral("\n\n")
        + vqLocalized(QStringLiteral(
            "They are kept and written as soon as the library's folder takes them again."));
    vqLog().userWarn(message + QStringLiteral(": ") + reason);
    // Not waited for: the main thread may be waiting for this very queue.
    platform::QebQueue::main([message, information] { vqShowAlert(message, information); }, true);
}

SyncStatus VqSyncManager::statusForDisk() const
{
    // Works on a copy, so the live status never gains the list. Status and queue are read under
    // separate locks and fit together only if no write finishes in between, which is why
    // stopObservers calls this on the write queue.
    SyncStatus status = m_status.value();
    const QList<Batch> unwritten = m_unwritten.value();
    status.unwrittenTransactions.reset();
    if (!unwritten.isEmpty())
        status.unwrittenTransactions = unwritten;
    return status;
}

void VqSyncManager::requeueUnwritten()
{
    // Taking the list and clearing it are one step under the lock, so a second call finds nothing
    // and cannot queue the same batches twice.
    const std::optional<QList<Batch>> kept = m_status.withLock([](SyncStatus &status) {
        return std::exchange(status.unwrittenTransactions, std::nullopt);
    });
    if (!kept || kept->isEmpty())
        return;
    vqLog().user(QStringLiteral("Writing %1 saved change set(s) that could not be written before")
                     .arg(kept->size()));
    // queueBatches writes files and applies nothing to the database. After a fresh build this flag
    // makes stopObservers clear initialSyncComplete, so that the next opening rebuilds.
    if (m_freshBuild.load())
        m_rebuildNextOpening.store(true);
    queueBatches(*kept);
}

qsizetype VqSyncManager::unwrittenBatchCount() const
{
    return m_unwritten.value().size();
}

void VqSyncManager::writeQueuedTransactions()
{
    // Only writeQueue writes, so the front batch stays the front until it is stored.
    for (;;) {
        // Copies the front batch out instead of holding the lock during the write, so queueBatches
        // can add more meanwhile.
        const std::optional<Batch> batch
            = m_unwritten.withLock([](const QList<Batch> &batches) -> std::optional<Batch> {
                  if (batches.isEmpty())
                      return std::nullopt;
                  return batches.front();
              });
        // Stops at the first failure and leaves that batch in front. Going on would give its
        // number to the next batch. A later operation starts again with the same one.
        if (!batch || !writeTransaction(*batch))
            return;
        m_unwritten.withLock([](QList<Batch> &batches) { batches.removeFirst(); });
    }
}

// Returns the bytes as the storage wrote them, from which the callers compute the next link of the
// chain. Any failure gives nullopt, but only an exception reaches the user as an alert; a missing
// storage or path is just logged.
std::optional<QByteArray>
VqSyncManager::storeTransaction(const Batch &batch, const QString &clientId, qint64 index,
                                const std::optional<QString> &previousHash)
{
    // Only a client's first transaction names its device.
    const std::optional<QString> deviceId = index == 0 ? std::optional(vqDeviceId()) : std::nullopt;
    QByteArray stored;
    try {
        const QByteArray data
            = transactionData(batch.changes, batch.timestamp, previousHash, deviceId);
        const std::shared_ptr<VqStorageDocument> library = m_library.lock();
        const std::shared_ptr<VqStorage> storage = library ? library->storage() : nullptr;
        if (!storage) {
            vqLog().error(QStringLiteral("Error writing transaction: the library has no storage"));
            return std::nullopt;
        }
        const std::optional<QStringList> path = vqNumberedFilePath(
            QStringLiteral("transactions"), clientId, index, storage->fileExtension());
        if (!path) {
            vqLog().error(
                QStringLiteral("Error writing transaction: no path for number %1").arg(index));
            return std::nullopt;
        }
        stored = storage->write(data, *path);
    } catch (const std::exception &error) {
        const QString reason = QString::fromUtf8(error.what());
        vqLog().warning(QStringLiteral("Error writing transaction: ") + reason);
        noteWriteFailure(reason);
        return std::nullopt;
    }
    // The next failure may alert again.
    m_writeFailureShown.store(false);
    return stored;
}

// Continues the chain under the ended session's own client id and numbers, leaving m_status
// untouched. Returns the batches that were not stored, in order, and an empty list when all were.
QList<VqSyncManager::Batch>
VqSyncManager::writeEndedSessionChain(const VqUnwrittenJournal::Contents &ended)
{
    const std::shared_ptr<VqStorageDocument> library = m_library.lock();
    const std::shared_ptr<VqStorage> storage = library ? library->storage() : nullptr;
    std::optional<QString> previousHash;
    if (storage) {
        try {
            // The first file links to the library's info file, a later one to its predecessor:
            // with firstIndex 5, transaction 4 is read for its checksum.
            if (ended.firstIndex == 0)
                previousHash = storage->checksum({QStringLiteral("info.json")});
            else if (const auto last
                     = storage->readTransaction(ended.clientId, ended.firstIndex - 1))
                previousHash = last->checksum;
        } catch (const std::exception &) {
            // Told below: the chain cannot be continued.
        }
    }
    if (!previousHash) {
        vqLog().warning(QStringLiteral("#sync The chain of client %1 ends unreadably before %2")
                            .arg(ended.clientId)
                            .arg(ended.firstIndex));
        return ended.batches;
    }
    qint64 index = ended.firstIndex;
    for (qsizetype k = 0; k < ended.batches.size(); ++k, ++index) {
        const std::optional<QByteArray> stored
            = storeTransaction(ended.batches[k], ended.clientId, index, previousHash);
        // Only the unwritten tail goes back. With three batches from number 5 and a failure at k =
        // 1, number 5 stays stored and the last two batches are returned.
        if (!stored)
            return ended.batches.mid(k);
        previousHash = dataChecksumText(*stored);
    }
    vqLog().user(QStringLiteral("Wrote %1 saved change set(s) that the last session had not "
                                "written")
                     .arg(ended.batches.size()));
    return {};
}

void VqSyncManager::writeEndedSession(const VqUnwrittenJournal::Contents &ended)
{
    if (ended.batches.isEmpty())
        return;
    // Written before the first round reads the chain, which a rebuild reads as another
    // device's; storage writes never run on the main thread, so the writer does it.
    QList<Batch> left;
    // The lambda writes to `left` and reads `ended` by reference, so the wait below must come
    // before either goes out of scope or is read.
    m_writeQueue.addOperation([&] { left = writeEndedSessionChain(ended); });
    m_writeQueue.waitUntilAllOperationsAreFinished();
    if (left.isEmpty())
        return;
    // This client takes over what could not be written there, as it does with a status's.
    if (m_freshBuild.load())
        m_rebuildNextOpening.store(true);
    // These batches lose their old numbers and take the next ones of this client's chain.
    queueBatches(left);
}

bool VqSyncManager::writeTransaction(const Batch &batch)
{
    // Changes without a text "_id" are still written, but the status records no transaction for
    // them.
    QStringList uids;
    for (const QVariant &change : batch.changes) {
        const QVariant id = change.toMap().value(QStringLiteral("_id"));
        if (id.typeId() == QMetaType::QString)
            uids.append(id.toString());
    }
    const QString &clientId = m_config.localClientId;
    // Number and hash are read under one lock so that both belong to the same last transaction.
    const auto [index, previousHash] = m_status.withLock([](const SyncStatus &status) {
        return std::pair {status.localIndex, status.localPreviousHash};
    });
    const std::optional<QByteArray> stored = storeTransaction(batch, clientId, index, previousHash);
    if (!stored)
        return false;

    // The number and the chain advance only now that the file exists.
    const QString checksum = dataChecksumText(*stored);
    // Number, hash and record ids change together, so no reader sees the new number with the old
    // hash. After storing number 7, localIndex is 8.
    m_status.withLock([&](SyncStatus &status) {
        if (index == 0) {
            if (!status.clientToDeviceId)
                status.clientToDeviceId.emplace();
            status.clientToDeviceId->insert(clientId, vqDeviceId());
        }
        status.localIndex = index + 1;
        status.localPreviousHash = checksum;
        for (const QString &uid : uids)
            status.addTransaction(uid, clientId, index);
    });
    const qsizetype count = batch.changes.size();
    vqLog().user(QStringLiteral("Synced %1 change%2").arg(count).arg(count == 1 ? "" : "s"));
    return true;
}
