// Reading one remote client's chain of transactions from where the last round stopped.
#include "Database/Storage/numbered-file-path.h"
#include "Database/Storage/storage-document.h"
#include "Database/Storage/storage.h"
#include "Database/Sync/sync-manager.h"
#include "Database/Sync/transaction-chain-end.h"
#include "Database/Sync/transaction-file.h"
#include "Database/Sync/transaction-read-ahead.h"
#include "Libs/Extensions/help-link.h"
#include "Libs/Extensions/json-value.h"
#include "Libs/Extensions/vq-loading-status.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Files/cloud-provider.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <exception>

namespace {

// A change that holds text under this key can be applied to a record not yet known here; without
// it the change has to wait for its record (see applyTransactionChanges()).
const QString typeKey = QStringLiteral("_type");

// Only a value that already is a string passes. toString() alone would also turn a number into
// text, and a numeric _id would then count as a valid one.
std::optional<QString> textValue(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    return std::nullopt;
}

// Client "ab" and index 12 give "ab.12". Besides naming the transaction in the log, this is the
// key into m_unreadableSkipped, so both methods that use that map must build it here.
QString place(const QString &clientId, qint64 index)
{
    return clientId + QLatin1Char('.') + QString::number(index);
}

// The changes of a transaction that has parsed, or nothing (logged) when a line is no change
// object.
std::optional<QVariantList> transactionChanges(const SyncTransactionDescription &transaction)
{
    QVariantList changes;
    for (const QVariant &line : transaction.lines) {
        // One bad line rejects the whole transaction, so that no caller applies half of it.
        if (vqJSONKindOf(line) != VqJSONKind::object)
            return std::nullopt;
        changes.append(line);
    }
    return changes;
}

} // namespace

// Goes once through the numbers on the client's skipped list. Each one is either applied or
// collected in `remaining`, which then replaces the list. The chain's own position and expected
// hash are not touched, so a late transaction is applied without a check of its previous hash.
void VqSyncManager::retrySkippedTransactions(const QString &clientId,
                                             platform::ManagedObjectContext &moc,
                                             TaxValueCache &taxValueCache,
                                             PendingChanges &pendingChanges, qint64 &appliedChanges)
{
    // The list is copied out, so the lock is not held while files are read and parsed.
    // applyTransactionChanges() takes the same lock itself.
    const QList<qint64> skipped = m_status.withLock([&](const SyncStatus &status) {
        return status.skippedTransactions ? status.skippedTransactions->value(clientId)
                                          : QList<qint64>();
    });
    if (skipped.isEmpty())
        return;
    const std::shared_ptr<VqStorageDocument> library = m_library.lock();
    const std::shared_ptr<VqStorage> storage = library ? library->storage() : nullptr;
    QList<qint64> remaining;
    for (qint64 index : skipped) {
        std::optional<VqStorage::StoredTransaction> stored;
        try {
            stored = storage ? storage->readTransaction(clientId, index) : std::nullopt;
        } catch (const std::exception &) {
            // A read that throws is handled like an absent file: its download is requested and the
            // number stays on the list.
            stored.reset();
        }
        if (!stored) {
            startDownloading(true, clientId, index);
            remaining.append(index);
            continue;
        }
        // A file that a sync tool writes in place may still be half written: it stays skipped
        // until it reads whole.
        const QString where = place(clientId, index);
        // The same bytes failed before, here or in the chain loop of processRemoteClient(), so
        // parsing them again would only repeat the warning. A changed checksum lets the file
        // through to another attempt.
        if (m_unreadableSkipped.value(where) == stored->checksum) {
            remaining.append(index);
            continue;
        }
        std::optional<QVariantList> changes;
        std::optional<qint64> timestamp;
        try {
            const SyncTransactionDescription transaction = transactionParse(stored->content);
            changes = transactionChanges(transaction);
            timestamp = transaction.header.t;
        } catch (const std::exception &) {
            changes.reset();
        }
        // Reached both when parsing threw and when the file parsed but held a line that is no
        // change object.
        if (!changes) {
            vqLog().userWarn(QStringLiteral("Sync: Failed to process sync data for %1.").arg(where),
                             vqHelpLink(u"repair"));
            m_unreadableSkipped.insert(where, stored->checksum);
            remaining.append(index);
            continue;
        }
        m_unreadableSkipped.remove(where);
        vqLog().info(QStringLiteral("#sync #read Transaction %1 arrived late").arg(where));
        // `timestamp` is set whenever `changes` is: both come from the same parse, and an
        // exception clears `changes`.
        applyTransactionChanges(clientId, index, *timestamp, *changes, moc, taxValueCache,
                                pendingChanges, appliedChanges);
    }
    // With 3, 5 and 8 skipped and only 5 readable now, the list becomes 3, 8. When nothing remains
    // the client's entry goes, and with the last client the whole map, so the status holds no
    // empty leftovers.
    m_status.withLock([&](SyncStatus &status) {
        if (remaining.isEmpty() && status.skippedTransactions)
            status.skippedTransactions->remove(clientId);
        else if (!remaining.isEmpty())
            (*status.skippedTransactions)[clientId] = remaining;
        if (status.skippedTransactions && status.skippedTransactions->isEmpty())
            status.skippedTransactions.reset();
    });
}

// Works out the numbered file's place in the storage and asks the cloud provider to fetch it. True
// means that the request was made, not that the file has arrived. No open storage, no path for the
// number or an exception gives false; the callers here ignore the result because they try the file
// again in a later round.
bool VqSyncManager::startDownloading(bool isTransaction, const QString &clientId, qint64 index)
{
    const std::shared_ptr<VqStorageDocument> library = m_library.lock();
    const std::shared_ptr<VqStorage> storage = library ? library->storage() : nullptr;
    if (!storage)
        return false;
    try {
        const std::optional<QStringList> path = vqNumberedFilePath(
            isTransaction ? QStringLiteral("transactions") : QStringLiteral("assets"), clientId,
            index, storage->fileExtension());
        if (!path)
            return false;
        platform::CloudProvider::shared()->startDownloading(storage->fileUrl(*path));
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// Each name is logged once for as long as its key stays in the set, although the folder is listed
// again every round. The client id is part of the key, so the same name under two clients is
// reported for both.
void VqSyncManager::reportForeignFiles(const QString &clientId, const QStringList &names)
{
    for (const QString &name : names) {
        const QString key = clientId + QLatin1Char('/') + name;
        if (m_reportedForeignFiles.contains(key))
            continue;
        m_reportedForeignFiles.insert(key);
        vqLog().userWarn(QStringLiteral("Sync: Ignoring %1 in the transactions of %2: not a "
                                        "transaction file (a conflict copy?)")
                             .arg(name, clientId),
                         vqHelpLink(u"sync"));
    }
}

// Gives processRemoteClient() the number of files a fresh build may expect, and reports foreign
// files found on the way. Zero can also mean that the files could not be counted, because no
// storage is open or it is not a local folder.
qint64 VqSyncManager::countTransactionFiles(const QString &clientId)
{
    const std::shared_ptr<VqStorageDocument> library = m_library.lock();
    const std::shared_ptr<VqStorage> storage = library ? library->storage() : nullptr;
    const std::optional<QUrl> folder = storage ? storage->url() : std::nullopt;
    if (!folder || !folder->isLocalFile())
        return 0;
    const VqClientFolderListing listing
        = vqListClientFolder(folder->toLocalFile() + QStringLiteral("/transactions/") + clientId,
                             storage->fileExtension(), true);
    reportForeignFiles(clientId, listing.foreign);
    return listing.transactions;
}

// Sorts the lines, then sends each one of three ways: without an _id it is logged and dropped,
// without a type and a known record it is parked in pendingChanges, otherwise it goes to
// applySingleChange(). Returns the lines in the order used, so that the caller can hand the list
// back to the read-ahead.
QVariantList VqSyncManager::applyTransactionChanges(const QString &clientId, qint64 index,
                                                    qint64 timestamp, QVariantList changes,
                                                    platform::ManagedObjectContext &moc,
                                                    TaxValueCache &taxValueCache,
                                                    PendingChanges &pendingChanges,
                                                    qint64 &appliedChanges)
{
    const QString where = place(clientId, index);
    // Records before the documents that name them, each in the order of the transaction.
    QVariantList ordered;
    QVariantList documents;
    ordered.reserve(changes.size());
    // Lines doc A, record R, doc B, record S end up as R, S, A, B. The lines are moved out, so
    // `changes` must not be read after this loop.
    for (QVariant &line : changes) {
        // A line that is a QVariantMap is looked into in place; the cast is valid only because the
        // type was checked first. Any other kind goes through toMap().
        const QVariant kind = line.typeId() == QMetaType::QVariantMap
            ? static_cast<const QVariantMap *>(line.constData())->value(typeKey)
            : line.toMap().value(typeKey);
        const bool isDocument = kind == QLatin1String("doc");
        (isDocument ? documents : ordered).append(std::move(line));
    }
    ordered.append(std::move(documents));
    QStringList appliedUids; // in order, recorded in the status at once
    appliedUids.reserve(ordered.size());
    QSet<QString> affectedKeys;
    for (const QVariant &line : std::as_const(ordered)) {
        const QVariantMap change = line.toMap();
        const std::optional<QString> uid = textValue(change.value(QStringLiteral("_id")));
        if (!uid) {
            vqLog().warning(QStringLiteral("Invalid change missing _id for ") + where);
            continue;
        }
        // A version that yields no integer counts as 0, so the change is still tried.
        const qint64 version = vqJSONInt64Value(change.value(QStringLiteral("_v"))).value_or(0);
        const bool hasType = textValue(change.value(typeKey)).has_value();
        // Such a change does not say what kind of record to make, so it cannot create one. It is
        // kept under its uid with its version, timestamp, client and index, which could not be
        // recovered later from the change alone. It is neither counted nor recorded as applied
        // here.
        if (!hasType && !cachedEntity(*uid, moc)) {
            PendingChangeData pending;
            pending.uid = *uid;
            for (auto value = change.cbegin(); value != change.cend(); ++value)
                pending.change.insert(value.key(), VqAnyCodable(value.value()));
            pending.vtRemote = version;
            pending.transactionTimestamp = timestamp;
            pending.remoteClientId = clientId;
            pending.transactionIndex = index;
            pendingChanges[*uid].append(pending);
            continue;
        }
        // Each change has its own affected keys: a field taken by one record of the
        // transaction says nothing about the next. The set is emptied in place, so that its
        // storage is not made anew for every change.
        for (auto key = affectedKeys.cbegin(); key != affectedKeys.cend();)
            key = affectedKeys.erase(key);
        // Only an accepted change is counted and recorded; a refused one leaves no mark in the
        // status.
        if (applySingleChange(change, *uid, version, timestamp, clientId, moc, taxValueCache,
                              affectedKeys)) {
            ++appliedChanges;
            appliedUids.append(*uid);
        }
    }
    // One lock for the whole transaction instead of one for each change; a transaction with
    // nothing accepted records nothing.
    if (!appliedUids.isEmpty()) {
        m_status.withLock([&](SyncStatus &status) {
            status.addTransactions(std::move(appliedUids), clientId, index);
        });
    }
    return ordered;
}

// Reads the client's numbered files upwards from the saved index and applies each one. An ordinary
// round stops at the first number it cannot use, while a fresh build may read past missing or
// damaged files. However the loop ends, the index and hash reached are saved, and the next round
// continues from them. The result is false only when the closing library cut the round short.
bool VqSyncManager::processRemoteClient(const QString &clientId,
                                        platform::ManagedObjectContext &moc,
                                        TaxValueCache &taxValueCache,
                                        PendingChanges &pendingChanges, qint64 &appliedChanges)
{
    const std::shared_ptr<VqStorageDocument> library = m_library.lock();
    const std::shared_ptr<VqStorage> storage = library ? library->storage() : nullptr;
    const bool fresh = freshBuild();

    // The number of the next file to read, not of the last one read: after transaction 7 it is 8.
    qint64 index = remoteIndex(clientId);
    const qint64 fileCount = fresh ? countTransactionFiles(clientId) : 0;
    const VqTransactionChainEnd chainEnd(fileCount);
    // The first transaction has no predecessor, so it is checked against the checksum of
    // info.json. The same stands in when no hash is saved for a later index.
    std::optional<QString> expectedHash = index != 0 ? remoteHash(clientId) : std::nullopt;
    if (!expectedHash && storage)
        expectedHash = storage->checksum({QStringLiteral("info.json")});
    qint64 processed = 0;
    qint64 skipped = 0;
    // Counts only the misses directly before the current index, whereas `skipped` counts over the
    // whole round and includes damaged files.
    qint64 missesInRow = 0;
    bool report = false;
    bool aborted = false;
    QList<qint64> gaps; // numbers this fresh build reads past while they are missing or damaged
    // Late files are applied before newer ones. The retry rewrites the client's skipped list, to
    // which the gaps of this round are appended at the end.
    retrySkippedTransactions(clientId, moc, taxValueCache, pendingChanges, appliedChanges);
    // Started once the round has met a file of the chain itself, so that a round with nothing
    // new starts no thread; dropped with whatever it read ahead when the chain stops here.
    std::optional<VqTransactionReadAhead> readAhead;

    for (;;) {
        // Checked between transactions, so one that has been started is applied to its end and the
        // saved index stays true.
        if (libraryIsClosing()) {
            vqLog().info(
                QStringLiteral("#sync #read Aborting processRemoteClient: library is closing"));
            aborted = true;
            report = fresh;
            break;
        }
        std::optional<VqStorage::StoredTransaction> stored;
        std::optional<SyncTransactionDescription> readAheadTransaction;
        // take() may have nothing for this number; the file is then read directly below.
        if (readAhead) {
            if (std::optional<VqTransactionReadAhead::Read> read = readAhead->take(index)) {
                stored = std::move(read->stored);
                readAheadTransaction = std::move(read->transaction);
            }
        }
        // Kept for later: it decides whether the containers go back to the read-ahead and whether
        // a new read-ahead starts.
        const bool readHere = !stored;
        if (readHere && storage) {
            try {
                stored = storage->readTransaction(clientId, index);
            } catch (const std::exception &error) {
                // The file is there but does not read or open (yet): it is tried again next
                // round rather than skipped for good.
                startDownloading(true, clientId, index);
                vqLog().userWarn(QStringLiteral("Sync: Failed to read transaction %1: %2")
                                     .arg(place(clientId, index), QString::fromUtf8(error.what())),
                                 vqHelpLink(u"repair"));
                report = fresh;
                break;
            }
        }
        // No exception and no content means that the file is absent. An ordinary round leaves the
        // index on it, so the next round asks for the same number first.
        if (!stored) {
            startDownloading(true, clientId, index);
            if (!fresh)
                break;
            // If 10 and 11 were missing and the chain is judged to end at 12, missesInRow is 2:
            // the index goes back to 10, and the two no longer count as skipped.
            if (chainEnd.endsAtMiss(processed, missesInRow)) {
                // The trailing misses may still arrive: the next round starts at the first.
                index -= missesInRow;
                skipped -= missesInRow;
                report = true;
                break;
            }
            ++skipped;
            ++missesInRow;
            ++index;
            continue;
        }

        SyncTransactionDescription transaction;
        // A file whose bytes match its header but which holds a line that is no change object
        // was written as its writer meant it (perhaps in a newer form): it stops the chain
        // until this machine reads it. Only a damaged file may be skipped by a fresh build.
        bool parsed = true;
        bool damaged = false;
        try {
            // A parse already done by the read-ahead is taken over; otherwise the content is
            // parsed here, where a failure can be examined.
            transaction = readAheadTransaction ? std::move(*readAheadTransaction)
                                               : transactionParse(stored->content);
        } catch (const std::exception &) {
            parsed = false;
            try {
                // The lenient parse serves only to tell damage from an unfamiliar form. The file
                // is damaged if this parse had to tolerate something or fails as well; its result
                // is never applied.
                const SyncTransactionDescription lenient
                    = transactionParse(stored->content, SyncTransactionParsing::lenient);
                damaged = lenient.tolerated.has_value();
            } catch (const std::exception &) {
                damaged = true;
            }
        }
        std::optional<QVariantList> lines = parsed ? transactionChanges(transaction) : std::nullopt;
        if (!lines) {
            vqLog().userWarn(QStringLiteral("Sync: Failed to process sync data for %1.")
                                 .arg(place(clientId, index)),
                             vqHelpLink(u"repair"));
            // The number joins the gaps, so retrySkippedTransactions() comes back to it in a later
            // round. In every other case the chain stops with the index on this file.
            if (fresh && damaged) {
                // Perhaps still being written: read again once it has changed.
                m_unreadableSkipped.insert(place(clientId, index), stored->checksum);
                gaps.append(index);
                ++skipped;
                missesInRow = 0;
                ++index;
                continue;
            }
            report = fresh;
            break;
        }

        const SyncTransactionHeader &header = transaction.header;
        // The newest transaction that carries a device id wins, because insert() replaces the
        // client's earlier entry.
        if (header.did) {
            m_status.withLock([&](SyncStatus &status) {
                if (!status.clientToDeviceId)
                    status.clientToDeviceId.emplace();
                status.clientToDeviceId->insert(clientId, *header.did);
            });
        }
        const qint64 apiVersion
            = m_status.withLock([](const SyncStatus &status) { return status.apiVersion; });
        const QString where = place(clientId, index);
        // Below version 5 a previous hash may be absent, and a mismatch is only noted. From 5 on,
        // a missing or different hash is shown to the user. In neither case does the check hold
        // the transaction back: it is applied below.
        if (apiVersion < 5) {
            if (header.p && expectedHash && *header.p != *expectedHash)
                vqLog().info(QStringLiteral("Sync: Previous hash mismatch for %1. This may "
                                            "indicate data corruption.")
                                 .arg(where));
        } else if (!header.p) {
            vqLog().userWarn(QStringLiteral("Sync inconsistency for %1: missing required previous "
                                            "hash.")
                                 .arg(where),
                             vqHelpLink(u"sync"));
        } else if (!expectedHash) {
            vqLog().userWarn(QStringLiteral("Sync inconsistency for %1: missing expected previous "
                                            "hash.")
                                 .arg(where),
                             vqHelpLink(u"sync"));
        } else if (*header.p != *expectedHash) {
            vqLog().warning(
                QStringLiteral("Sync: Previous hash mismatch for %1. Expected %2, got %3.")
                    .arg(where, *expectedHash, *header.p));
            vqLog().userWarn(QStringLiteral("Sync inconsistency for %1: hash mismatch.").arg(where),
                             vqHelpLink(u"sync"));
        }

        QVariantList applied
            = applyTransactionChanges(clientId, index, header.t, std::move(*lines), moc,
                                      taxValueCache, pendingChanges, appliedChanges);
        // Only a transaction whose file the read-ahead supplied goes back to it. `header` refers
        // into `transaction`, so it must not be used after this move.
        if (readAhead && !readHere)
            readAhead->recycle(std::move(transaction), std::move(applied));
        // A usable file after the misses shows that they are holes and not the end of the chain.
        // With index 9 and two misses, 7 and 8 are noted as gaps.
        if (missesInRow > 0) {
            for (qint64 gap = index - missesInRow; gap < index; ++gap)
                gaps.append(gap);
        }
        ++index;
        ++processed;
        missesInRow = 0;
        VqLoadingStatus::shared().incrementTransactionCount();
        // The next transaction has to name this file's checksum as its previous hash.
        expectedHash = stored->checksum;
        // The index has already moved on, so reading ahead starts with the next file. An earlier
        // read-ahead that had nothing for this number is replaced.
        if (readHere && storage)
            readAhead.emplace(storage, clientId, index);
    }

    if (report && fresh) {
        // Missing or damaged numbers take precedence over the plain count. Without them, 10 files
        // of which 7 were processed give a warning about 3; a count of 0 gives none, as the files
        // may not have been countable.
        if (skipped >= 1) {
            vqLog().userWarn(
                QStringLiteral("Sync: Skipped %1 missing or corrupt transaction(s) for "
                               "%2. Consider using 'Repair Library' to fix "
                               "inconsistencies.")
                    .arg(skipped)
                    .arg(clientId),
                vqHelpLink(u"repair"));
        } else if (fileCount >= 1 && fileCount != processed) {
            vqLog().userWarn(QStringLiteral("Sync: %1 files have not been imported for %2. Maybe "
                                            "some files are still downloading from your sync "
                                            "solution?")
                                 .arg(fileCount - processed)
                                 .arg(clientId),
                             vqHelpLink(u"repair"));
        }
    }
    // Index and hash belong together: the hash is that of the last file applied before this index,
    // and the next round checks its first file against it.
    setRemoteIndex(index, clientId);
    m_status.withLock([&](SyncStatus &status) {
        // Appended rather than assigned, because the retry may have left older numbers in the
        // list.
        if (!gaps.isEmpty()) {
            if (!status.skippedTransactions)
                status.skippedTransactions.emplace();
            (*status.skippedTransactions)[clientId].append(gaps);
        }
        if (!status.remoteClientHash)
            status.remoteClientHash.emplace();
        // Without a hash the old entry goes, so that no outdated hash stays beside the new index.
        if (expectedHash)
            status.remoteClientHash->insert(clientId, *expectedHash);
        else
            status.remoteClientHash->remove(clientId);
    });
    // A fresh build has already reported foreign files through countTransactionFiles(). Other
    // rounds list just one folder, which costs less than listing all of the client's files.
    if (!fresh && storage && storage->url() && storage->url()->isLocalFile()) {
        // The folder the chain stopped in is where a copy of a file changed on two machines
        // would appear.
        const std::optional<QStringList> path = vqNumberedFilePath(
            QStringLiteral("transactions"), clientId, index, storage->fileExtension());
        if (path && path->size() > 1) {
            QStringList folderPath = *path;
            folderPath.removeLast();
            // The first two parts of the path are dropped, so p0/p1/p2/p3/file leaves p2/p3. With
            // nothing left the names stand alone, without a leading slash.
            const QString relative = folderPath.mid(2).join(QLatin1Char('/'));
            const VqClientFolderListing listing
                = vqListClientFolder(storage->url()->toLocalFile() + QLatin1Char('/')
                                         + folderPath.join(QLatin1Char('/')),
                                     storage->fileExtension(), false);
            QStringList names;
            for (const QString &name : listing.foreign)
                names.append(relative.isEmpty() ? name : relative + QLatin1Char('/') + name);
            reportForeignFiles(clientId, names);
        }
    }
    return !aborted;
}
