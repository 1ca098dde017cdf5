/*
 * Reads the bytes of a document's asset and, for a lazy caller, starts an iCloud download instead
 * of blocking on a file that is not local yet. vqAssetToData tries the cache and then the storage;
 * in lazy mode checkAndStartICloudDownload may step in, mark the asset as loading and start a
 * watcher. The watcher calls checkDownloadComplete, which clears the state and posts a change of
 * "asset", so that observers ask for the data again. The loading state lives in VqAssetLoading
 * under the asset URL, not in the record.
 */
#include "Database/Assets/asset-cache.h"
#include "Database/Assets/asset-file-path.h"
#include "Database/Assets/asset-url.h"
#include "Database/Schema/document-schema.h"
#include "Database/Storage/storage-document.h"
#include "Database/Storage/storage.h"
#include "Libs/Extensions/checksum-text.h"
#include "Libs/Extensions/display-path.h"
#include "Libs/Extensions/help-link.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Files/cloud-provider.h"

// Nothing as the answer can mean a missing or damaged asset or, with lazy set, a download in
// progress; vqAssetLoadingState tells the loading case apart. Without lazy the storage is read
// directly and no download is started here.
std::optional<QByteArray> DocumentSchema::vqAssetToData(const std::optional<QString> &assetUrl,
                                                        bool lazy)
{
    if (!assetUrl || assetUrl->isEmpty())
        return std::nullopt;
    const std::shared_ptr<VqStorageDocument> library = vqLibrary();
    if (!library)
        return std::nullopt;
    // A cache hit returns before the URL is parsed, so neither the storage nor the checksum check
    // is involved.
    if (VqAssetCache *cache = library->assetCache()) {
        if (std::optional<QByteArray> cached = cache->data(*assetUrl))
            return cached;
    }
    const std::optional<AssetInfo> info = assetInfoFromAssetUrl(assetUrl);
    if (!info) {
        vqLog().userWarn(QStringLiteral("Invalid asset info for asset: ") + *assetUrl);
        return std::nullopt;
    }
    const QString notFound = QStringLiteral("Error reading asset data for asset: ") + *assetUrl;
    const std::shared_ptr<VqStorage> storage = library->storage();
    const std::optional<QStringList> path
        = vqAssetFilePath(storage.get(), info->clientId, info->index);
    if (!path) {
        vqLog().userWarn(notFound, vqHelpLink(u"errnotfound"));
        return std::nullopt;
    }
    if (lazy) {
        std::optional<QUrl> fileUrl;
        // A storage that cannot give a file URL is no error here: the download check is skipped
        // and the normal read below decides.
        try {
            fileUrl = storage->fileUrl(*path);
        } catch (const std::exception &) { }
        if (fileUrl && checkAndStartICloudDownload(*fileUrl, *assetUrl))
            return std::nullopt;
    }
    std::optional<QByteArray> data;
    try {
        data = storage->read(*path, false, true);
    } catch (const std::exception &error) {
        vqLog().userWarn(QStringLiteral("Error reading data for asset: %1, error: %2.")
                             .arg(*assetUrl, QString::fromUtf8(error.what())),
                         vqHelpLink(u"errnotfound"));
        return std::nullopt;
    }
    if (!data) {
        vqLog().userWarn(notFound, vqHelpLink(u"errnotfound"));
        return std::nullopt;
    }
    if (!verifyChecksum(*data, info->checksum)) {
        vqLog().userWarn(QStringLiteral("Checksum mismatch for asset: ") + *assetUrl,
                         vqHelpLink(u"errchecksum"));
        return std::nullopt;
    }
    // Clears a state left by an earlier download. The check keeps the read of an asset without a
    // recorded state from posting change notifications.
    if (VqAssetLoading::hasState(*assetUrl))
        setVqAssetLoadingState(VqAssetLoadingState::none);
    return data;
}

VqAssetLoadingState DocumentSchema::vqAssetLoadingState() const
{
    const std::optional<QString> url = asset();
    if (!url || url->isEmpty())
        return VqAssetLoadingState::none;
    return VqAssetLoading::state(*url);
}

// The state is no stored attribute, so the change calls are made by hand around the write; without
// them observers of this key would not hear of it. A document without an asset URL has no key for
// a state and is left alone.
void DocumentSchema::setVqAssetLoadingState(VqAssetLoadingState state)
{
    const std::optional<QString> url = asset();
    if (!url || url->isEmpty())
        return;
    willChangeValue(u"vqAssetLoadingState");
    VqAssetLoading::setState(*url, state);
    didChangeValue(u"vqAssetLoadingState");
}

// True means that the caller should give up for now and wait for the change of "asset". False
// means that it should read the file itself: the file is current, has no download status, or the
// status query or the start of the download failed.
bool DocumentSchema::checkAndStartICloudDownload(const QUrl &fileUrl, const QString &assetUrl)
{
    const std::shared_ptr<platform::CloudProvider> cloud = platform::CloudProvider::shared();
    platform::CloudItemStatus status;
    try {
        status = cloud->downloadStatus(fileUrl);
    } catch (const std::exception &error) {
        vqLog().debug(QStringLiteral("Not an iCloud file or error checking status: ")
                      + QString::fromUtf8(error.what()));
        return false;
    }
    if (!status.status || *status.status == platform::CloudDownloadStatus::current)
        return false;
    vqLog().info(QStringLiteral("Asset needs iCloud download: ") + assetUrl);
    // A download that is already running is not started again, but the loading state and the
    // watcher below are still set up for it.
    if (status.downloading != true) {
        try {
            cloud->startDownloading(fileUrl);
        } catch (const std::exception &error) {
            vqLog().debug(QStringLiteral("Not an iCloud file or error checking status: ")
                          + QString::fromUtf8(error.what()));
            return false;
        }
        vqLog().user(QStringLiteral("Started iCloud download for: ")
                     + vqDisplayPath(fileUrl.toLocalFile()));
    }
    // Set before the watcher starts, so that a "none" or "failed" from one of its callbacks cannot
    // be overwritten by this "loading".
    setVqAssetLoadingState(VqAssetLoadingState::loading);
    startDownloadWatcher(fileUrl, assetUrl);
    return true;
}

void DocumentSchema::startDownloadWatcher(const QUrl &fileUrl, const QString &assetUrl)
{
    // The callbacks hold the record weakly: a download can outlast the record, and then they have
    // nothing to update. weak_from_this gives the base type, hence the casts.
    const std::weak_ptr<platform::ManagedObject> weak = weak_from_this();
    const bool watching = VqAssetLoading::startWatch(
        assetUrl, fileUrl,
        [weak, fileUrl, assetUrl] {
            if (auto document = std::dynamic_pointer_cast<DocumentSchema>(weak.lock()))
                document->checkDownloadComplete(fileUrl, assetUrl);
        },
        [weak, assetUrl] {
            vqLog().warning(QStringLiteral("iCloud download timeout for asset: ") + assetUrl);
            if (auto document = std::dynamic_pointer_cast<DocumentSchema>(weak.lock()))
                document->setVqAssetLoadingState(VqAssetLoadingState::failed);
        });
    if (!watching)
        vqLog().warning(QStringLiteral("Could not open file descriptor for iCloud monitoring: ")
                        + fileUrl.toLocalFile());
}

// Runs from the watcher's callback, possibly while the download is still going on. An error or a
// status other than current returns early and leaves watch and state as they are, so a later call
// can still finish the job.
void DocumentSchema::checkDownloadComplete(const QUrl &fileUrl, const QString &assetUrl)
{
    platform::CloudItemStatus status;
    try {
        status = platform::CloudProvider::shared()->downloadStatus(fileUrl);
    } catch (const std::exception &error) {
        vqLog().warning(QStringLiteral("Error checking download status: ")
                        + QString::fromUtf8(error.what()));
        return;
    }
    if (status.status != platform::CloudDownloadStatus::current)
        return;
    vqLog().info(QStringLiteral("iCloud download complete for: ") + assetUrl);
    // The watch ends before the state is cleared, and the change of "asset" comes last, so
    // observers that react to it find the state already at none.
    VqAssetLoading::stopWatch(assetUrl);
    setVqAssetLoadingState(VqAssetLoadingState::none);
    // The attribute keeps its value. The pair of calls only tells observers to read the asset
    // again, now that its file is local.
    willChangeValue(u"asset");
    didChangeValue(u"asset");
}
