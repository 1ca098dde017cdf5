/*
 * Copies a library in two walks over each client's chain, then wraps that work as a job with
 * alerts and a retry. The first walk gathers asset references and the uids of watched folders; the
 * assets are then written under new numbers, and the second walk writes the rewritten
 * transactions. Two things tie the parts together: the asset map from old key to new URL, and the
 * checksum of the new info file, fixed before the first transaction and checked again at the end.
 * On failure createFullCopy can offer a rerun, which vqCopyRetryInRepairMode queues as another
 * createFullCopy.
 */
#include "Database/Create/full-copy.h"

#include "Database/Assets/asset-content.h"
#include "Database/Assets/asset-info.h"
#include "Database/Assets/asset-url.h"
#include "Database/Create/library-copy-error.h"
#include "Database/Storage/encrypted-workspaces.h"
#include "Database/Storage/numbered-file-path.h"
#include "Database/Storage/storage-error.h"
#include "Database/Storage/storage-system.h"
#include "Database/Storage/storage.h"
#include "Database/Sync/sync-manager.h"
#include "Database/Sync/transaction-chain-end.h"
#include "Database/Sync/transaction-file.h"
#include "Import/library-opener.h"
#include "Import/qk-import.h"
#include "Library/library-errors.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/checksum-text.h"
#include "Libs/Extensions/files.h"
#include "Libs/Extensions/help-link.h"
#include "Libs/Extensions/localization.h"
#include "Libs/Extensions/uid.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Files/trash.h"
#include "Platform/QebKit/qeb-queue.h"
#include "Platform/QebKit/qk-alert.h"
#include "Settings/UserDefaults/device-id.h"

#include <QSet>
#include <functional>

namespace {

const QString assetKey = QStringLiteral("asset");
const QString assetOriginalKey = QStringLiteral("assetOriginal");
const QString idKey = QStringLiteral("_id");
const QString typeKey = QStringLiteral("_type");

// Builds the key that both the collected references and the asset map use. Keys sort as text, so
// "c.10" comes before "c.2": with these two references, file 10 becomes number 0 of the copy and
// file 2 becomes number 1.
QString referenceKey(const QString &clientId, qint64 index)
{
    return clientId + QLatin1Char('.') + QString::number(index);
}

// The reference of a change's value: an asset URL text that names a client.
std::optional<AssetInfo> referenceOf(const QVariant &value)
{
    // toString() would also turn numbers and other values into text, so the type is checked first.
    // An absent key gives an invalid value and ends here too.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    std::optional<AssetInfo> info = assetInfoFromAssetUrl(value.toString());
    // Without a client id there is no folder to read from and no key to build. Such a value is
    // neither collected nor rewritten.
    if (!info || info->clientId.isEmpty())
        return std::nullopt;
    return info;
}

// Counts by listing the folder, without reading a transaction. A storage that is no local folder
// answers 0, which leaves walkChain no files to report as unreached.
qint64 transactionFileCount(VqStorage &storage, const QString &clientId)
{
    const std::optional<QUrl> folder = storage.url();
    if (!folder || !folder->isLocalFile())
        return 0;
    return vqListClientFolder(folder->toLocalFile() + QStringLiteral("/transactions/") + clientId,
                              storage.fileExtension(), true)
        .transactions;
}

// One client's chain as the copy reads it. `present` gets each transaction; `gap` each run
// of missing numbers before a transaction (`leading` for the run before the first one).
struct ChainVisitor
{
    // The index is the number in the source; the copy keeps a count of its own.
    std::function<void(qint64 index, const VqStorage::StoredTransaction &stored)> present;
    std::function<void(qint64 first, qint64 last, bool leading)> gap;
};

// Answers how many transaction files of the client lie beyond the end the walk found: files
// after a run of missing numbers too long to read past.
qint64 walkChain(VqStorage &source, const QString &clientId, const ChainVisitor &visitor)
{
    // The files are counted once, before the walk; transactions that arrive during it can be met
    // without being in this count.
    const VqTransactionChainEnd end(transactionFileCount(source, clientId));
    qint64 met = 0;
    qint64 missesInRow = 0;
    // The loop has no upper bound of its own: a miss that VqTransactionChainEnd takes for the end
    // is its only regular way out.
    for (qint64 index = 0;; ++index) {
        const std::optional<VqStorage::StoredTransaction> stored
            = source.readTransaction(clientId, index);
        if (!stored) {
            // At this point missesInRow holds the misses before this one; the current miss is
            // added only when the walk goes on.
            if (end.endsAtMiss(met, missesInRow))
                break;
            ++missesInRow;
            continue;
        }
        // A gap is known only once a later transaction turns up, so the misses after the last one
        // are not reported here. With 0, 1 and 4 present and the walk reading on past 2 and 3,
        // index 4 gives gap(2, 3, false) and then present(4).
        if (missesInRow > 0)
            visitor.gap(index - missesInRow, index - 1, met == 0);
        missesInRow = 0;
        ++met;
        visitor.present(index, *stored);
    }
    // With 10 files counted and 7 met, 3 are unreached. The lower bound of 0 covers a count that
    // is smaller than what was met.
    return std::max<qint64>(0, end.fileCount() - met);
}

// Both ends are inclusive: a single missing number 5 reads as "5-5".
[[noreturn]] void throwGap(const QString &clientId, qint64 first, qint64 last)
{
    throw VqLibraryCopyError(VqLibraryCopyError::Code::transactionMissing,
                             QStringLiteral("Transaction(s) %1-%2 of client %3 are missing")
                                 .arg(first)
                                 .arg(last)
                                 .arg(clientId));
}

// Uses the same code as throwGap, so a caller can tell the two cases apart only by the message.
[[noreturn]] void throwUnreached(const QString &clientId, qint64 count)
{
    throw VqLibraryCopyError(VqLibraryCopyError::Code::transactionMissing,
                             QStringLiteral("%1 transaction(s) of client %2 lie beyond %3 missing "
                                            "numbers in a row")
                                 .arg(count)
                                 .arg(clientId)
                                 .arg(VqTransactionChainEnd::missLimit));
}

// The uids of this device's watched folders among the change lines.
void collectOwnWatchedFolders(const QVariantList &lines, const QString &deviceId,
                              QSet<QString> &into)
{
    // A line that is no map becomes an empty map here and fails the type test, so it needs no
    // check of its own.
    for (const QVariant &line : lines) {
        const QVariantMap change = line.toMap();
        if (change.value(typeKey) == QLatin1String("source")
            && change.value(QStringLiteral("did")) == deviceId)
            into.insert(change.value(idKey).toString());
    }
}

} // namespace

void vqCopyCollectAssetReferences(const QVariantList &lines, VqCopyAssetReferences &into)
{
    for (const QVariant &line : lines) {
        // Lines of other types hold no keys to look at; the copy passes them through unchanged.
        if (line.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap change = line.toMap();
        for (const QString &key : {assetKey, assetOriginalKey}) {
            // The key leaves out size and checksum, so URLs of one file that differ only in these
            // count once, and the one read last is compared with the bytes.
            if (const std::optional<AssetInfo> info = referenceOf(change.value(key)))
                into.insert(referenceKey(info->clientId, info->index), *info);
        }
    }
}

QVariantMap vqCopyRewriteAssetReferences(QVariantMap change, const QMap<QString, QString> &assetMap)
{
    for (const char *key : {"assetExtraction", "busy", "net"})
        change.remove(QLatin1String(key));
    for (const QString &key : {assetKey, assetOriginalKey}) {
        const std::optional<AssetInfo> info = referenceOf(change.value(key));
        if (!info)
            continue;
        // If file 7 of client c was copied as number 3, each URL that names c.7 becomes the same
        // new text, whatever size and checksum it carried before.
        const auto copied = assetMap.constFind(referenceKey(info->clientId, info->index));
        // The old URL must not stay: files are renumbered, so its number may belong to a different
        // file in the copy.
        if (copied == assetMap.cend())
            change.remove(key);
        else
            change.insert(key, *copied);
    }
    return change;
}

FullCopyCounts vqWriteFullCopy(VqStorage &source, const QUrl &at, bool repairMode,
                               std::optional<QString> password)
{
    const SyncInfoFile sourceInfo = source.readStorageInfoFile();
    // This machine ties a workspace to being encrypted once it has met it so: a copy that
    // changes that under the same workspace id would lock out the source, or itself.
    const bool sourceEncrypted
        = sourceInfo.encryption || vqIsKnownEncryptedWorkspace(sourceInfo.workspaceId);
    // Only whether there is encryption is compared, not the key: an encrypted source copied under
    // another password keeps its workspace id, while a plain one copied with a password gives true
    // == false and gets a new id.
    const bool sameWorkspace = password.has_value() == sourceEncrypted;
    vqEnsureFolder(at);
    VqStorageSystem target(at);
    // Set before the first numbered file, because the paths below are built with
    // target.fileExtension(). Reading uses the source's extension, which may differ.
    target.setFileExtension(VqStorage::defaultFileExtension.toString());
    target.writeReadme();

    SyncInfoFile info;
    info.apiVersion = 5;
    info.createClientId = sourceInfo.createClientId;
    info.createDate = sourceInfo.createDate;
    info.createDeviceId = sourceInfo.createDeviceId;
    // Has to come before the checksum below, since the encryption record is part of the info. The
    // password text is moved out here, so nothing after this may read it.
    if (password)
        info.encryption = target.createEncryptionInfo(std::move(*password));
    info.workspaceId = sameWorkspace ? sourceInfo.workspaceId : vqUUID();
    info.workspaceType = sourceInfo.workspaceType;
    // The chains start from the checksum of these bytes; the file itself is written last.
    const QString infoChecksum = dataChecksumText(syncInfoFileBytes(info));

    FullCopyCounts counts;
    const QStringList clients = vqStorageClientIdList(source.url());
    const QString deviceId = vqDeviceId();

    // The references, and this device's watched folders, from every transaction.
    VqCopyAssetReferences references;
    QSet<QString> ownWatchedFolders;
    // Every client is read before anything is rewritten, because a watched folder or a file may be
    // named in the chain of one client and used in that of another. The walk's count of unreached
    // files is left to the second walk.
    for (const QString &clientId : clients) {
        walkChain(source, clientId,
                  {.present =
                       [&](qint64, const VqStorage::StoredTransaction &stored) {
                           SyncTransactionDescription transaction;
                           try {
                               transaction = transactionParse(stored.content);
                           } catch (const std::exception &) {
                               if (repairMode)
                                   return; // skipped and reported by the copy below
                               // Outside repair mode a damaged transaction or a gap ends the copy
                               // in this walk, before the first asset is written.
                               throw;
                           }
                           vqCopyCollectAssetReferences(transaction.lines, references);
                           collectOwnWatchedFolders(transaction.lines, deviceId, ownWatchedFolders);
                       },
                   .gap =
                       [&](qint64 first, qint64 last, bool) {
                           // Without repair mode a leading gap stops the copy as well. In repair
                           // mode nothing is logged here, as the second walk meets the same gap
                           // and would report it twice.
                           if (!repairMode)
                               throwGap(clientId, first, last);
                       }});
    }
    counts.referencedAssets = references.size();
    vqLog().user(
        QStringLiteral("Copy library: Found %1 referenced asset(s).").arg(counts.referencedAssets));

    // The files, in key order, numbered anew per client.
    QMap<QString, QString> assetMap;
    QMap<QString, qint64> nextAssetNumber;
    for (auto reference = references.cbegin(); reference != references.cend(); ++reference) {
        const AssetInfo &old = reference.value();
        // A reference for which no path can be built is treated like a missing file.
        const std::optional<QStringList> path = vqNumberedFilePath(
            QStringLiteral("assets"), old.clientId, old.index, source.fileExtension());
        const std::optional<QByteArray> bytes
            = path ? source.read(*path, true, true) : std::nullopt;
        // Only the absence of a value counts as missing; an empty array would still be copied.
        if (!bytes) {
            vqLog().userWarn(QStringLiteral("Copy library: Referenced asset %1 not found, "
                                            "skipping.")
                                 .arg(reference.key()),
                             vqHelpLink(u"errnotfound"));
            ++counts.skippedAssets;
            // Leaves before a number is taken, so a missing file makes no hole in the new
            // numbering, and without an entry in the map its references are removed later.
            continue;
        }
        AssetInfo copied = old;
        const AssetContent content = assetContentForData(*bytes);
        // The bytes decide, not the URL: if the URL says 10 bytes and the file has 12, the file is
        // copied as it is and the new URL says 12.
        if (content.size != old.size || content.checksum != old.checksum) {
            vqLog().userWarn(QStringLiteral("Copy library: Asset checksum mismatch at %1, "
                                            "correcting checksum.")
                                 .arg(reference.key()),
                             vqHelpLink(u"errchecksum"));
            ++counts.correctedAssets;
            copied.size = content.size;
            copied.checksum = content.checksum;
        }
        // Counts per client from 0. Old files 4, 7 and 9 with 7 missing become 0 and 1, still
        // under the same client id.
        copied.index = nextAssetNumber.value(old.clientId, 0);
        nextAssetNumber.insert(old.clientId, copied.index + 1);
        target.write(*bytes,
                     *vqNumberedFilePath(QStringLiteral("assets"), copied.clientId, copied.index,
                                         target.fileExtension()),
                     VqStorage::WriteMode::createNew);
        // Entered only after the write has returned, so no reference is rewritten to a file that
        // did not reach the copy.
        assetMap.insert(reference.key(), assetUrlFromAssetInfo(copied));
    }
    // Copied and skipped add up to the referenced files: 5 referenced with 1 missing gives 4 and
    // 1. Corrected files are among the copied ones.
    counts.copiedAssets = assetMap.size();
    if (counts.correctedAssets > 0)
        vqLog().userWarn(QStringLiteral("Copy library: %1 asset(s) had checksum mismatches that "
                                        "were corrected.")
                             .arg(counts.correctedAssets),
                         vqHelpLink(u"errchecksum"));
    vqLog().user(QStringLiteral("Copy library: Copied %1 asset(s), skipped %2.")
                     .arg(counts.copiedAssets)
                     .arg(counts.skippedAssets));

    // The transactions, re-chained per client from the new info file.
    for (const QString &clientId : clients) {
        // The next number in the copy, apart from the source's index: source transactions 0, 1 and
        // 3 are written as 0, 1 and 2 in repair mode.
        qint64 written = 0;
        // Starts over for each client, since every chain begins at the info file and not at the
        // previous client's last transaction.
        QString previousHash = infoChecksum;
        // Keeps the log line and the count together; this count later decides whether the user
        // gets an alert.
        const auto skip = [&](qint64 count, const QString &what) {
            vqLog().userWarn(what, vqHelpLink(u"repair"));
            counts.skippedTransactions += count;
        };
        const qint64 unreached = walkChain(
            source, clientId,
            {.present =
                 [&](qint64 index, const VqStorage::StoredTransaction &stored) {
                     SyncTransactionDescription transaction;
                     try {
                         // Parsed a second time, as the first walk kept only references and uids
                         // and not the transactions.
                         transaction = transactionParse(stored.content);
                     } catch (const std::exception &error) {
                         if (!repairMode)
                             throw;
                         skip(1,
                              QStringLiteral("Copy library: Skipped damaged transaction %1 "
                                             "for client %2: %3")
                                  .arg(index)
                                  .arg(clientId, QString::fromUtf8(error.what())));
                         // Neither `written` nor `previousHash` has moved, so the next good
                         // transaction takes this place and links to the last one written.
                         return;
                     }
                     QVariantList lines;
                     lines.reserve(transaction.lines.size());
                     for (const QVariant &line : std::as_const(transaction.lines)) {
                         if (line.typeId() != QMetaType::QVariantMap) {
                             lines.append(line);
                             continue;
                         }
                         QVariantMap change = line.toMap();
                         // Compares the id alone, so later changes to a watched folder that carry
                         // no type or device id are dropped with it.
                         if (ownWatchedFolders.contains(change.value(idKey).toString()))
                             continue;
                         lines.append(vqCopyRewriteAssetReferences(std::move(change), assetMap));
                     }
                     // Written even if every line was left out, with the time of the original. The
                     // device id goes with the first transaction written, which need not be number
                     // 0 of the source.
                     const QByteArray data
                         = transactionData(lines, transaction.header.t, previousHash,
                                           written == 0 ? transaction.header.did : std::nullopt);
                     const QByteArray storedBytes = target.write(
                         data,
                         *vqNumberedFilePath(QStringLiteral("transactions"), clientId, written,
                                             target.fileExtension()),
                         VqStorage::WriteMode::createNew);
                     // The hash is taken from the bytes that write() answers, not from `data`, so
                     // it can only be made after the write. It links the next transaction to this
                     // one.
                     previousHash = dataChecksumText(storedBytes);
                     ++written;
                 },
             .gap =
                 [&](qint64 first, qint64 last, bool leading) {
                     // The first walk has already stopped at gaps it saw; this catches a file that
                     // went missing between the two walks.
                     if (!repairMode)
                         throwGap(clientId, first, last);
                     // Leading gaps are not counted as skipped: a chain that starts at 40 is
                     // written from 0 and raises no alert for the 40 numbers before it.
                     if (leading)
                         return; // a chain read from its first transaction on
                     // Both ends belong to the gap: 2 to 4 makes 4 - 2 + 1 = 3 transactions.
                     skip(last - first + 1,
                          QStringLiteral("Copy library: Skipped %1 missing transaction(s) at "
                                         "index %2-%3 for client %4")
                              .arg(last - first + 1)
                              .arg(first)
                              .arg(last)
                              .arg(clientId));
                 }});
        // Comes after the walk because only its end shows how many files were left; what was met
        // so far is already written.
        if (unreached > 0) {
            if (!repairMode)
                throwUnreached(clientId, unreached);
            skip(unreached,
                 QStringLiteral("Copy library: Skipped %1 transaction(s) for client %2 beyond "
                                "%3 missing numbers in a row")
                     .arg(unreached)
                     .arg(clientId)
                     .arg(VqTransactionChainEnd::missLimit));
        }
        counts.writtenTransactions.insert(clientId, written);
        vqLog().info(QStringLiteral("Copy library: Successfully copied %1 transactions for "
                                    "clientID=%2.")
                         .arg(written)
                         .arg(clientId));
    }

    // The first transaction of each client was chained from infoChecksum, so other bytes in the
    // file would break every chain at its start.
    if (target.writeInfoFile(info) != infoChecksum)
        throw VqStorageError(VqStorageError::Code::writeFailed,
                             QStringLiteral("The info file changed while it was written"));
    return counts;
}

void createFullCopy(const std::weak_ptr<QKFolvaraLibrary> &weakLibrary, const QUrl &at,
                    bool openAfter, bool repairMode, const std::optional<QString> &password)
{
    // The shared pointer keeps the library alive until the copy has ended, even if it is closed
    // elsewhere meanwhile.
    const std::shared_ptr<QKFolvaraLibrary> library = weakLibrary.lock();
    if (!library)
        return;
    const std::shared_ptr<VqStorage> storage = library->storage();
    if (!storage) {
        vqLog().warning(QStringLiteral("Storage is nil, cannot create full copy"));
        return;
    }
    // Saves return before their transaction files are written: the copy waits for the edits
    // saved so far, so that none of them stays behind.
    if (const auto sync = library->syncManager())
        sync->waitForWrites();
    FullCopyCounts counts;
    try {
        // The password is passed by value: the callee moves from its own copy, and the retry below
        // still has the text.
        counts = vqWriteFullCopy(*storage, at, repairMode, password);
    } catch (const std::exception &error) {
        vqLog().error(QStringLiteral("Failed to create full copy at ") + at.toLocalFile()
                      + QStringLiteral(": ") + QString::fromUtf8(error.what()));
        // A failure in repair mode offers no further retry, so the user is asked at most once per
        // copy.
        if (repairMode) {
            vqPresentError(std::current_exception());
            return;
        }
        // Waits for the user's answer; the import queue is the copy's own thread.
        if (platform::QKAlert::alertWithTitle(
                vqLocalized(QStringLiteral("library.copy.error.title")),
                vqLocalized(QStringLiteral("library.copy.error.message")), true)) {
            // Held weakly, so a library that closes before the block runs is not kept open by it,
            // and the retry is dropped.
            const std::weak_ptr<QKFolvaraLibrary> retry = library;
            platform::QebQueue::main(
                [retry, at, openAfter, password] {
                    if (const std::shared_ptr<QKFolvaraLibrary> again = retry.lock())
                        vqCopyRetryInRepairMode(at, again, openAfter, password);
                },
                true);
        }
        return;
    }
    if (openAfter)
        vqOpenLibraryLater(at);
    // Corrected assets raise no alert, only items left out do: 2 transactions and 1 asset show as
    // 3.
    if (counts.skipped() >= 1) {
        vqLog().userWarn(QStringLiteral("Copy library: %1 transaction(s) and %2 asset(s) were "
                                        "skipped.")
                             .arg(counts.skippedTransactions)
                             .arg(counts.skippedAssets),
                         vqHelpLink(u"repair"));
        const qint64 total = counts.skipped();
        platform::QebQueue::main([total] { vqCopyShowSkippedAlert(total); }, true);
    }
}

void vqCopyShowSkippedAlert(qint64 count)
{
    platform::QKAlert::show(
        vqLocalized(QStringLiteral("library.copy.skipped.title")),
        vqLocalizedFormat(QStringLiteral("library.copy.skipped.message"), {count}));
}

void vqCopyRetryInRepairMode(const QUrl &at, const std::shared_ptr<QKFolvaraLibrary> &library,
                             bool openAfter, const std::optional<QString> &password)
{
    // Has to happen before the copy is queued: the failed run may have left files under the same
    // numbers that the new run writes.
    platform::moveToTrash(at.toLocalFile());
    const std::shared_ptr<QKImport> import = library ? library->importModule() : nullptr;
    if (!import)
        return;
    // The queued job holds no strong reference; createFullCopy locks the pointer again and returns
    // if the library has gone by then.
    const std::weak_ptr<QKFolvaraLibrary> weak = library;
    import->importQueue().addOperation(
        [weak, at, openAfter, password] { createFullCopy(weak, at, openAfter, true, password);
});
}
