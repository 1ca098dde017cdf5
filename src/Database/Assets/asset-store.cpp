/*
 * Stores assets as numbered files in a library's storage, reads them back, and lays out plain
 * copies in a temporary folder for other programs to open. An asset is known by its URL text,
 * which carries the client, number, size, type, checksum and name, so reading needs nothing but
 * that text and the storage. Storing takes a number, writes the file, and only then builds the URL
 * and fills the cache. A local copy goes through the temporary folder functions first and reads
 * the asset only when no copy exists yet. Failures are reported as an empty result, mostly with a
 * log warning, and not as exceptions.
 */
#include "Database/Assets/asset-store.h"

#include "Database/Assets/asset-cache.h"
#include "Database/Assets/asset-content.h"
#include "Database/Assets/asset-file-path.h"
#include "Database/Assets/asset-url.h"
#include "Database/Storage/storage-error.h"
#include "Database/Storage/storage.h"
#include "Database/Sync/sync-engine.h"
#include "Database/Sync/sync-state-files.h"
#include "Libs/Extensions/checksum-text.h"
#include "Libs/Extensions/files.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Files/atomic-write.h"
#include "Platform/QebKit/qeb-types.h"

#include <QFile>
#include <QMimeDatabase>

namespace {

// How many used numbers one store walks over before it gives up; far more than a lost status
// file can leave behind between two saves of the status.
constexpr int maximumSkippedNumbers = 10'000;

// Reads and advances the counter in one step under the status lock, so two threads cannot get the
// same number: with the counter at 7, the caller gets 7 and 8 is left. A number is not given back
// when the store fails, so the series may have gaps.
qint64 takeAssetNumber(VqSyncEngine &sync)
{
    return sync.statusStorage().withLock(
        [](SyncStatus &status) { return status.localAssetIndex++; });
}

QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

} // namespace

// Goes from MIME type to type identifier to extension; none when either step finds nothing.
std::optional<QString> vqFileExtensionForMimeType(const QString &mimeType)
{
    const std::optional<QString> uti = platform::Qeb::utiForMIME(mimeType);
    if (!uti)
        return std::nullopt;
    return platform::Qeb::filenameExtensionForUTI(*uti);
}

// Picks the extension for a copy that the desktop may open, with "bin" for whatever could be run.
// The type is tested first, then the extension, and both tests must pass. A type without a known
// extension gets "bin" as well, so the result is never empty.
QString vqSafeFileExtensionForMimeType(const QString &mimeType)
{
    static const QStringList runnableTypes {
        QStringLiteral("application/x-desktop"),
        QStringLiteral("application/x-executable"),
        QStringLiteral("application/x-sharedlib"),
        QStringLiteral("application/x-shellscript"),
        QStringLiteral("application/x-ms-dos-executable"),
        QStringLiteral("application/x-msi"),
        QStringLiteral("application/x-java-archive"),
        QStringLiteral("application/java-archive"),
        QStringLiteral("application/javascript"),
        QStringLiteral("text/javascript"),
        QStringLiteral("application/x-perl"),
        QStringLiteral("text/x-python"),
        QStringLiteral("text/x-python3"),
        QStringLiteral("application/x-ruby"),
        QStringLiteral("application/x-appimage"),
        QStringLiteral("application/vnd.appimage"),
        QStringLiteral("application/x-deb"),
        QStringLiteral("application/vnd.debian.binary-package"),
        QStringLiteral("application/x-rpm"),
        QStringLiteral("application/x-bat"),
    };
    // The extensions as well: a type unknown to the desktop's database can still carry one
    // that its file manager would run.
    static const QStringList runnableExtensions {
        QStringLiteral("desktop"), QStringLiteral("sh"),       QStringLiteral("bash"),
        QStringLiteral("zsh"),     QStringLiteral("csh"),      QStringLiteral("ksh"),
        QStringLiteral("py"),      QStringLiteral("pl"),       QStringLiteral("rb"),
        QStringLiteral("js"),      QStringLiteral("jar"),      QStringLiteral("exe"),
        QStringLiteral("com"),     QStringLiteral("bat"),      QStringLiteral("cmd"),
        QStringLiteral("msi"),     QStringLiteral("vbs"),      QStringLiteral("ps1"),
        QStringLiteral("run"),     QStringLiteral("appimage"), QStringLiteral("deb"),
        QStringLiteral("rpm"),     QStringLiteral("so"),       QStringLiteral("elf"),
        QStringLiteral("command"), QStringLiteral("app"),      QStringLiteral("scr"),
    };
    const QString bin = QStringLiteral("bin");
    // An unknown name gives an invalid type, and then the extension test alone decides.
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType);
    if (type.isValid()) {
        for (const QString &runnable : runnableTypes) {
            // True for the listed type itself and for types derived from it, so a script type that
            // descends from a listed one is caught without an entry of its own.
            if (type.inherits(runnable))
                return bin;
        }
    }
    const std::optional<QString> extension = vqFileExtensionForMimeType(mimeType);
    // The list is in lower case, so the extension is lowered for the comparison: "SH" is caught
    // like "sh". The extension returned below keeps its own case.
    if (!extension || extension->isEmpty() || runnableExtensions.contains(extension->toLower()))
        return bin;
    return *extension;
}

// Writes the data under a fresh number and returns its asset URL. Without a value the reason is in
// `failure`, if the caller passed one; on success `failure` is left untouched.
std::optional<QString> vqAssetStoreInLibrary(VqStorageDocument &library, const QByteArray &data,
                                             const std::optional<QString> &name,
                                             const std::optional<QString> &type,
                                             const std::optional<QString> &currentAssetUrl,
                                             QString *failure)
{
    const auto fail = [failure](const QString &reason) -> std::optional<QString> {
        if (failure)
            *failure = reason;
        return std::nullopt;
    };
    const std::shared_ptr<VqSyncEngine> sync = library.sync();
    if (!sync) {
        vqLog().warning(QStringLiteral("Error storing"));
        return fail(QStringLiteral("The library is not open for changes."));
    }
    const QString clientId = sync->config().localClientId;
    const AssetContent content = assetContentForData(data, name, type);
    if (currentAssetUrl) {
        const std::optional<AssetInfo> current = assetInfoFromAssetUrl(currentAssetUrl);
        // Equal bytes keep the present file and URL, and no number is used up. The checksum alone
        // decides: a different name or type with the same bytes still returns the old URL.
        if (current && current->checksum == content.checksum)
            return currentAssetUrl;
    }

    qint64 number = takeAssetNumber(*sync);
    const std::shared_ptr<VqStorage> storage = library.storage();
    if (!storage)
        return fail(QStringLiteral("The library's folder is not open."));
    // Each round tries one number and ends in one of three ways: written, failed, or on to the
    // next number because this one is taken. If 7, 8 and 9 are on disk and the counter stands at
    // 7, three rounds fail and the data is written as 10.
    for (int skipped = 0;; ++skipped) {
        const std::optional<QStringList> path = vqAssetFilePath(storage.get(), clientId, number);
        try {
            // Thrown into the handler below so that it is logged and reported like a storage
            // error; its code is not fileExists, so no further number is tried.
            if (!path)
                throw VqStorageError(VqStorageError::Code::pathEmpty,
                                     QStringLiteral("Asset number %1 names no file").arg(number));
            // Must stay createNew: an occupied number has to show up as fileExists, since
            // overwriting would destroy the asset that another URL already points to.
            storage->write(data, *path, VqStorage::WriteMode::createNew);
            break;
        } catch (const VqStorageError &error) {
            // Only an occupied number is worth another try; a full disk or a missing right would
            // fail again. The count starts at 0, so 10,000 numbers are passed over and the
            // 10,001st occupied one ends the store.
            if (error.code() != VqStorageError::Code::fileExists
                || skipped >= maximumSkippedNumbers) {
                vqLog().warning(QStringLiteral("Error storing asset ") + errorText(error));
                return fail(errorText(error));
            }
            vqLog().warning(QStringLiteral("Asset number %1 of %2 is already used on disk")
                                .arg(number)
                                .arg(clientId));
            // This also moves the shared counter, so the next store starts behind the numbers
            // passed over here.
            number = takeAssetNumber(*sync);
        } catch (const std::exception &error) {
            vqLog().warning(QStringLiteral("Error storing asset ") + errorText(error));
            return fail(errorText(error));
        }
    }

    // Built only now, because the number may have changed in the loop and the URL must name the
    // file that was written.
    const QString assetUrl = assetUrlFromAssetContent(content, clientId, number);
    // Filled after the write, so the cache never offers data whose store failed.
    if (VqAssetCache *cache = library.assetCache())
        cache->setData(assetUrl, data);
    return assetUrl;
}

// Returns the bytes of an asset from the cache, or from storage once they match the checksum in
// the URL. Bytes read from storage are not put into the cache, which is filled by storing alone.
std::optional<QByteArray> vqAssetDataForUrl(VqStorageDocument &library, const QString &assetUrl)
{
    if (VqAssetCache *cache = library.assetCache()) {
        if (std::optional<QByteArray> cached = cache->data(assetUrl))
            return cached;
    }
    const std::optional<AssetInfo> info = assetInfoFromAssetUrl(assetUrl);
    if (!info) {
        vqLog().warning(QStringLiteral("vqAssetDataForUrl: Invalid asset URL: ") + assetUrl);
        return std::nullopt;
    }
    const QString readError
        = QStringLiteral("vqAssetDataForUrl: Error reading asset data for: ") + assetUrl;
    const std::shared_ptr<VqStorage> storage = library.storage();
    // A closed storage gives no path, so the check below also protects the use of `storage`
    // further down.
    const std::optional<QStringList> path
        = vqAssetFilePath(storage.get(), info->clientId, info->index);
    if (!path) {
        vqLog().warning(readError);
        return std::nullopt;
    }
    std::optional<QByteArray> content;
    // Exceptions are dropped here because the empty `content` leads to the same warning and result
    // as a read that found nothing.
    try {
        // Never more than the URL says: a file that a peer made larger (or replaced by
        // something without end) must not be read whole.
        content = storage->read(*path, false, true, info->size);
    } catch (const std::exception &) { }
    if (!content) {
        vqLog().warning(readError);
        return std::nullopt;
    }
    // The limit above can cut a file short and a synced file may have changed, so the bytes count
    // only when they match the URL's checksum.
    if (!verifyChecksum(*content, info->checksum)) {
        vqLog().warning(QStringLiteral("vqAssetDataForUrl: Checksum mismatch for: ") + assetUrl);
        return std::nullopt;
    }
    return content;
}

// Works out the library's temporary folder without creating it. The name is a hash of workspace id
// and library location, so two copies of a library in different places are told apart.
std::optional<QUrl> computeTmpFolderUrl(VqStorageDocument &library)
{
    const std::shared_ptr<VqSyncEngine> sync = library.sync();
    if (!sync)
        return std::nullopt;
    const std::optional<QUrl> libraryUrl = library.fileURL();
    if (!libraryUrl)
        return std::nullopt;
    try {
        const QString hash = localWorkspaceHash(sync->config().workspaceId, *libraryUrl);
        // The slash at the end marks a folder; tmpAssetFolderUrl appends its name straight to this
        // path and depends on it.
        return localTmpFolderUrl().resolved(QUrl(hash + QLatin1Char('/')));
    } catch (const std::exception &error) {
        vqLog().warning(QStringLiteral("computeTmpFolderUrl: Error computing tmp folder URL ")
                        + errorText(error));
        return std::nullopt;
    }
}

// Creates the library's temporary folder on first use and remembers it. Without a state object to
// remember it in, the folder is worked out and ensured on each call.
std::optional<QUrl> getTmpFolder(VqStorageDocument &library)
{
    VqTmpFolderState *state = library.tmpFolderState();
    if (state) {
        // The lock covers only the cached URL, not the disk work. Two threads may both get past
        // this point; they then prepare the same folder and store the same URL.
        std::lock_guard guard(state->lock);
        if (state->cachedUrl)
            return state->cachedUrl;
    }
    const std::optional<QUrl> folder = computeTmpFolderUrl(library);
    if (!folder)
        return std::nullopt;
    try {
        vqEnsureFolder(*folder);
    } catch (const std::exception &error) {
        vqLog().warning(QStringLiteral("getTmpFolder: Error creating tmp folder ")
                        + errorText(error));
        return std::nullopt;
    }
    // The copies in it are the documents' files in the clear: for the user's eyes only.
    QFile::setPermissions(folder->toLocalFile(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (state) {
        std::lock_guard guard(state->lock);
        state->cachedUrl = folder;
    }
    return folder;
}

// Names the asset's own folder without creating it: client "c1" and number 7 give "c1-7/" below
// the library's folder. As client and number identify the file, assets with equal names do not
// meet in one folder.
std::optional<QUrl> tmpAssetFolderUrl(VqStorageDocument &library, const QString &clientId,
                                      qint64 index)
{
    const std::optional<QUrl> base = computeTmpFolderUrl(library);
    if (!base)
        return std::nullopt;
    const QString name = clientId + QLatin1Char('-') + QString::number(index);
    return QUrl::fromLocalFile(base->toLocalFile() + name + QLatin1Char('/'));
}

std::optional<QUrl> createTmpAssetFolder(VqStorageDocument &library, const QString &clientId,
                                         qint64 index)
{
    // Called for its effect: the base folder is made and its permissions are set before a
    // subfolder is put in it.
    if (!getTmpFolder(library))
        return std::nullopt;
    const std::optional<QUrl> folder = tmpAssetFolderUrl(library, clientId, index);
    if (!folder)
        return std::nullopt;
    try {
        return vqEnsureFolder(*folder);
    } catch (const std::exception &error) {
        vqLog().warning(QStringLiteral("createTmpAssetFolder: Error creating tmp folder ")
                        + errorText(error));
        return std::nullopt;
    }
}

// Returns a plain local copy of the asset, writing it on the first request. None for a missing or
// unreadable asset URL, or when the folder, the data or the write fails.
std::optional<QUrl> vqAssetLocalFileUrl(VqStorageDocument &library,
                                        const std::optional<QString> &assetUrl)
{
    if (!assetUrl)
        return std::nullopt;
    const std::optional<AssetInfo> info = assetInfoFromAssetUrl(assetUrl);
    if (!info)
        return std::nullopt;
    const std::optional<QUrl> folder = createTmpAssetFolder(library, info->clientId, info->index);
    if (!folder)
        return std::nullopt;
    const QString baseName = assetFileNameStem(*info);
    // The extension follows the stored type and not the name, so a name cannot bring in a runnable
    // one.
    const QString extension = vqSafeFileExtensionForMimeType(info->type);
    const QUrl file
        = QUrl::fromLocalFile(folder->toLocalFile() + baseName + QLatin1Char('.') + extension);
    // A copy already there is returned as it stands, without reading the storage.
    if (vqIsExistingFile(file))
        return file;
    const std::optional<QByteArray> content = vqAssetDataForUrl(library, *assetUrl);
    if (!content)
        return std::nullopt;
    try {
        // The existence test above relies on the atomic write: a plain write cut short would leave
        // a partial file that later calls would hand out as the asset.
        platform::writeFileAtomically(file.toLocalFile(), *content);
    } catch (const std::exception &error) {
        vqLog().warning(QStringLiteral("vqAssetLocalFileUrl: Error writing asset to temp file: ")
                        + errorText(error));
        return std::nullopt;
    }
    return file;
}
