/*
 * Checks a library by reading its transaction and asset files and collecting the findings in one
 * LibraryVerificationResult that the steps pass along. The transactions come first, because they
 * yield the asset references and checksums that the asset files are then compared with; the two
 * key sets are subtracted from each other last. Leftover assets are removed between the check and
 * the report, so the verdict describes the library after the removal. Damage to a single file is
 * counted and logged while the run goes on; an exception that escapes a step ends the run without
 * a report.
 */
#include "Database/Verify/library-verify.h"

#include "Database/Assets/asset-url.h"
#include "Database/Storage/numbered-file-path.h"
#include "Database/Storage/sealed-file.h"
#include "Database/Storage/storage.h"
#include "Database/Sync/transaction-file.h"
#include "Libs/Extensions/checksum-text.h"
#include "Libs/LoggingCommon/logger.h"

#include <QFile>
#include <QFileInfo>
#include <QVariantMap>
#include <algorithm>

namespace {

// Numbers are probed upward; this many absent in a row end a client's series.
constexpr int maximumConsecutiveMisses = 1000;

// The same form serves as the key of the asset maps and as the name of a transaction in the log,
// so client C's number 17 reads "C.17" in both.
QString assetKey(const QString &clientId, qint64 index)
{
    return clientId + QLatin1Char('.') + QString::number(index);
}

QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

struct StoredFile
{
    // The bytes as they lie in the storage; the hash chain is computed over these.
    QByteArray stored;
    QByteArray content; // opened in an encrypted library
};

// The file at the path: none when absent; a file that exists but cannot be read or opened is
// logged and counted, and also answered as none with `unreadable` set.
std::optional<StoredFile> readStoredFile(VqStorage &storage, const QStringList &path,
                                         LibraryVerificationResult &result, bool &unreadable)
{
    unreadable = false;
    try {
        const std::optional<QByteArray> stored = storage.readRaw(path, true, false);
        if (!stored)
            return std::nullopt;
        // Without an encryption key both members hold the same bytes. With one, content is
        // replaced by the decrypted data, which is what gets parsed and what asset checksums
        // cover.
        StoredFile file {*stored, *stored};
        if (storage.encryptionKey())
            file.content = decryptData(*stored, *storage.encryptionKey());
        return file;
    } catch (const std::exception &error) {
        // Sets apart a file that exists but fails from one that is absent: both return nothing,
        // yet only the failing one is counted, and the callers must not take it for a gap in the
        // numbers.
        unreadable = true;
        ++result.unreadableFiles;
        vqLog().userWarn(QStringLiteral("Verify: Failed to read %1: %2")
                             .arg(path.join(QLatin1Char('/')), errorText(error)));
        return std::nullopt;
    }
}

QString toleratedText(const SyncTransactionDescription &description)
{
    QStringList parts;
    // Both parts can apply at once and are then joined by a comma; a description with neither
    // gives an empty text.
    if (description.tolerated)
        parts.append(SyncTransactionError::codeName(*description.tolerated));
    if (description.skippedLines > 0)
        parts.append(QStringLiteral("%1 unreadable change line(s)").arg(description.skippedLines));
    return parts.join(QStringLiteral(", "));
}

void reportKeys(const QSet<QString> &keys, const QString &heading, const QString &linePrefix)
{
    // Limits the log for a badly damaged library: 25 keys give 20 lines and then "... and 5 more",
    // while the heading still names the full 25.
    constexpr qsizetype listed = 20;
    vqLog().userWarn(heading.arg(keys.size()));
    QStringList sorted(keys.begin(), keys.end());
    // A QSet has no stable order, so sorting makes repeated reports comparable. The order is that
    // of text, not of numbers: "C.10" comes before "C.9".
    std::sort(sorted.begin(), sorted.end());
    for (qsizetype i = 0; i < std::min(listed, sorted.size()); ++i)
        vqLog().userWarn(linePrefix + sorted.at(i));
    if (sorted.size() > listed)
        vqLog().userWarn(QStringLiteral("  ... and %1 more").arg(sorted.size() - listed));
}

} // namespace

bool LibraryVerificationResult::passed() const
{
    // Removed leftovers do not count here. Their keys have left orphanedAssets, so a library whose
    // only trouble was such files passes.
    return missingAssets.isEmpty() && orphanedAssets.isEmpty() && assetChecksumMismatches == 0
        && transactionErrors == 0 && hashMismatches == 0 && unreadableFiles == 0;
}

void collectAssetReferences(const QVariantList &lines, LibraryVerificationResult &result)
{
    for (const QVariant &line : lines) {
        // Lenient parsing may hand over lines of another shape; anything but an object can name no
        // asset and is passed over.
        if (line.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap change = line.toMap();
        // One change can name up to three assets, each under its own key. A value that is no
        // string, or a string that is no asset URL, adds no reference.
        for (const char *key : {"asset", "assetOriginal", "assetExtraction"}) {
            const QVariant value = change.value(QLatin1String(key));
            if (value.typeId() != QMetaType::QString)
                continue;
            if (const std::optional<AssetInfo> info = assetInfoFromAssetUrl(value.toString()))
                result.assetsReferenced.insert(assetKey(info->clientId, info->index),
                                               info->checksum);
        }
    }
}

void verifyTransactions(VqStorage &storage, LibraryVerificationResult &result)
{
    // The start of every client's chain: the first transaction's header is compared with the
    // checksum of info.json, the second's with the checksum of the first file, and so on.
    const std::optional<QString> libraryChecksum = storage.checksum({QStringLiteral("info.json")});
    for (const QString &clientId : storage.clientIds()) {
        // Each client has a chain of its own, so the expected hash starts over from the library's
        // checksum and not from the last file of the client before.
        std::optional<QString> expected = libraryChecksum;
        int misses = 0;
        // Gaps shorter than the limit are bridged. If a client's last file is number 41, the loop
        // still probes 42 to 1041 and ends after those 1000 misses.
        for (qint64 n = 0; misses < maximumConsecutiveMisses; ++n) {
            const std::optional<QStringList> path = vqNumberedFilePath(
                QStringLiteral("transactions"), clientId, n, storage.fileExtension());
            bool unreadable = false;
            const std::optional<StoredFile> file
                = path ? readStoredFile(storage, *path, result, unreadable) : std::nullopt;
            if (!file) {
                // An unreadable file proves that the series reaches this far, so it restarts the
                // count of misses. A number for which no path can be formed counts as a miss.
                misses = unreadable ? 0 : misses + 1;
                continue;
            }
            misses = 0;
            ++result.transactionsChecked;
            const QString name = assetKey(clientId, n);
            SyncTransactionDescription description;
            try {
                // Lenient, so that a damaged file still yields the lines that can be read and the
                // assets they name are not reported as orphaned.
                description = transactionParse(file->content, SyncTransactionParsing::lenient);
            } catch (const std::exception &error) {
                ++result.transactionErrors;
                vqLog().userWarn(QStringLiteral("Verify: Failed to parse transaction %1: %2")
                                     .arg(name, errorText(error)));
                continue;
            }
            // Lenient parsing still answers a damaged file; the check must count it.
            if (!description.isIntact()) {
                ++result.transactionErrors;
                vqLog().userWarn(QStringLiteral("Verify: Transaction %1 is damaged: %2")
                                     .arg(name, toleratedText(description)));
            }
            // Compared only when both sides exist: a library without a checksum for info.json, or
            // a header without a previous hash, is not counted as a mismatch.
            if (expected && description.header.p && *expected != *description.header.p) {
                ++result.hashMismatches;
                vqLog().userWarn(QStringLiteral("Verify: Hash mismatch at ") + name);
            }
            // Taken from the stored bytes and not from the opened content, so in an encrypted
            // library the chain runs over the encrypted files.
            expected = dataChecksumText(file->stored);
            collectAssetReferences(description.lines, result);
        }
    }
}

void enumerateAssetFiles(VqStorage &storage, LibraryVerificationResult &result)
{
    // Needs assetsReferenced to be filled already. Run before verifyTransactions(), it would find
    // every file but compare no checksum.
    for (const QString &clientId : storage.clientIds()) {
        int misses = 0;
        for (qint64 n = 0; misses < maximumConsecutiveMisses; ++n) {
            const std::optional<QStringList> path = vqNumberedFilePath(
                QStringLiteral("assets"), clientId, n, storage.fileExtension());
            bool unreadable = false;
            const std::optional<StoredFile> file
                = path ? readStoredFile(storage, *path, result, unreadable) : std::nullopt;
            const QString key = assetKey(clientId, n);
            if (unreadable)
                result.assetsFound.insert(key); // there, though not checked: not missing
            if (!file) {
                misses = unreadable ? 0 : misses + 1;
                continue;
            }
            misses = 0;
            result.assetsFound.insert(key);
            const auto referenced = result.assetsReferenced.constFind(key);
            // A file that no transaction names has no checksum to be held against. It stays in
            // assetsFound and verifyLibraryStorage() turns it into an orphan.
            if (referenced == result.assetsReferenced.constEnd())
                continue;
            // Unlike the hash chain, this covers the opened content, so the checksum in an asset
            // URL does not depend on the encryption.
            const QString actual = dataChecksumText(file->content);
            if (actual != referenced.value()) {
                ++result.assetChecksumMismatches;
                vqLog().userWarn(QStringLiteral("Verify: Asset checksum mismatch at %1 - expected "
                                                "%2, got %3")
                                     .arg(key, referenced.value(), actual));
            }
        }
    }
}

void removeLeftoverAssets(VqStorage &storage, const VqLeftoverAssets &leftovers,
                          LibraryVerificationResult &result)
{
    // Walks a copy, because the loop removes keys from orphanedAssets as it goes.
    for (const QString &key : QSet<QString>(result.orphanedAssets)) {
        // Client ids hold no ".", so the key's last one ends the client.
        const qsizetype dot = key.lastIndexOf(QLatin1Char('.'));
        const QString clientId = key.left(dot);
        // For "C.17" the dot is at 1, which gives client "C" and number 17. A key without a dot,
        // or of a client not listed in the leftovers, keeps its file.
        if (dot < 0 || !leftovers.clientIds.contains(clientId))
            continue;
        bool ok = false;
        const qint64 number = key.mid(dot + 1).toLongLong(&ok);
        const std::optional<QStringList> path = ok
            ? vqNumberedFilePath(QStringLiteral("assets"), clientId, number,
                                 storage.fileExtension())
            : std::nullopt;
        if (!path)
            continue;
        const QString file = storage.fileUrl(*path).toLocalFile();
        const QDateTime written = QFileInfo(file).lastModified();
        // Only a file last written before openedAt may go; one written at that moment or later can
        // belong to the running session. A missing file or one without a local path has no valid
        // time and is skipped as well.
        if (!written.isValid() || written >= leftovers.openedAt)
            continue;
        // Without the callback nothing can rule out that a local record names the asset, so
        // nothing is removed.
        if (!leftovers.isNamedLocally || leftovers.isNamedLocally(clientId, number))
            continue;
        // A file that cannot be deleted keeps its key among the orphans, so the library then fails
        // the check.
        if (!QFile::remove(file)) {
            vqLog().userWarn(QStringLiteral("Verify: Could not remove the leftover asset ") + key);
            continue;
        }
        vqLog().user(
            QStringLiteral("Verify: Removed leftover asset %1 (named by no record)").arg(key));
        // All three sets change together and only after the deletion: the key stops counting as
        // orphaned and as found, and appears in the report as removed.
        result.orphanedAssets.remove(key);
        result.assetsFound.remove(key);
        result.removedAssets.insert(key);
    }
}

void reportVerificationResults(const LibraryVerificationResult &result)
{
    // The totals are logged on every run, the trouble counters only when they are above zero.
    vqLog().user(QStringLiteral("Verify: Checked %1 transactions").arg(result.transactionsChecked));
    if (result.unreadableFiles > 0)
        vqLog().userWarn(
            QStringLiteral("Verify: %1 file(s) could not be read").arg(result.unreadableFiles));
    if (result.transactionErrors > 0)
        vqLog().userWarn(QStringLiteral("Verify: %1 transaction(s) could not be parsed")
                             .arg(result.transactionErrors));
    if (result.hashMismatches > 0)
        vqLog().userWarn(QStringLiteral("Verify: %1 hash chain mismatch(es) detected")
                             .arg(result.hashMismatches));
    if (result.assetChecksumMismatches > 0)
        vqLog().userWarn(QStringLiteral("Verify: %1 asset checksum mismatch(es) detected")
                             .arg(result.assetChecksumMismatches));
    vqLog().user(QStringLiteral("Verify: Found %1 asset reference(s) in transactions")
                     .arg(result.assetsReferenced.size()));
    vqLog().user(
        QStringLiteral("Verify: Found %1 asset file(s) in storage").arg(result.assetsFound.size()));
    if (!result.removedAssets.isEmpty())
        vqLog().userWarn(QStringLiteral("Verify: Removed %1 asset file(s) that an interrupted "
                                        "import left behind")
                             .arg(result.removedAssets.size()));
    // The key lists appear only on failure, and passed() is false whenever either of them has an
    // entry, so no missing or orphaned key goes unreported.
    if (result.passed()) {
        vqLog().user(
            QStringLiteral("Verify: Library integrity check passed - all assets accounted for"));
    } else {
        vqLog().userWarn(QStringLiteral("Verify: Library integrity check failed"));
        if (!result.missingAssets.isEmpty())
            reportKeys(result.missingAssets, QStringLiteral("Verify: %1 missing asset(s):"),
                       QStringLiteral("  Missing: "));
        if (!result.orphanedAssets.isEmpty())
            reportKeys(result.orphanedAssets,
                       QStringLiteral("Verify: %1 orphaned asset(s) (not referenced in "
                                      "transactions):"),
                       QStringLiteral("  Orphaned: "));
    }
    vqLog().user(QStringLiteral("Verify: Library integrity check completed"));
}

LibraryVerificationResult verifyLibraryStorage(VqStorage &storage)
{
    LibraryVerificationResult result;
    // The order matters, as each step reads what the one before it collected.
    verifyTransactions(storage, result);
    enumerateAssetFiles(storage, result);
    // With C.1 and C.2 referenced and C.2 and C.3 found, C.1 ends up missing here and C.3 orphaned
    // in the loop below.
    for (auto it = result.assetsReferenced.constBegin(); it != result.assetsReferenced.constEnd();
         ++it) {
        if (!result.assetsFound.contains(it.key()))
            result.missingAssets.insert(it.key());
    }
    // Read through a const reference, so that the range loop does not detach the shared set and
    // copy it.
    for (const QString &key : std::as_const(result.assetsFound)) {
        if (!result.assetsReferenced.contains(key))
            result.orphanedAssets.insert(key);
    }
    return result;
}

void verifyLibraryIntegrity(const std::shared_ptr<VqStorageDocument> &library)
{
    if (!library)
        return;
    // The shared pointer keeps the storage alive until the report is written, even if the document
    // lets go of it meanwhile.
    const std::shared_ptr<VqStorage> storage = library->storage();
    if (!storage) {
        vqLog().userWarn(QStringLiteral("Verify: Storage is not available"));
        return;
    }
    vqLog().user(QStringLiteral("Verify: Starting library integrity check..."));
    LibraryVerificationResult result;
    try {
        result = verifyLibraryStorage(*storage);
        // Comes before the report, so that removed files no longer make the check fail. When the
        // document names no leftovers, the orphans stay as they are and nothing is deleted.
        if (const std::optional<VqLeftoverAssets> leftovers = library->leftoverAssets())
            removeLeftoverAssets(*storage, *leftovers, result);
    } catch (const std::exception &error) {
        // The partly filled result is dropped: its counts would look like those of a full run. The
        // log then ends with this warning and has no "completed" line.
        vqLog().userWarn(QStringLiteral("Verify: Failed with error: ") + errorText(error));
        return;
    }
    reportVerificationResults(result);
}
