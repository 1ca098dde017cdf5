#include "Database/Assets/asset-cache.h"
#include "Database/Assets/asset-url.h"
#include "Database/Assets/checksum-text.h"
#include "Database/Schema/document-schema.h"
#include "Database/Storage/numbered-file-path.h"
#include "Database/Storage/storage-document.h"
#include "Database/Storage/storage.h"
#include "Libs/LoggingCommon/logger.h"

namespace {

// The help pages that the user warnings point to, as their userInfo.
QString helpLink(const char *anchor)
{
    return QStringLiteral("https://folvara.app/help#") + QLatin1String(anchor);
}

} // namespace

std::optional<QByteArray> DocumentSchema::vqAssetToData(const std::optional<QString> &assetUrl,
                                                        bool lazy) const
{
    (void)lazy;
    if (!assetUrl || assetUrl->isEmpty())
        return std::nullopt;
    const std::shared_ptr<VqStorageDocument> library = vqLibrary();
    if (!library)
        return std::nullopt;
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
    const std::optional<QStringList> path = storage
        ? vqNumberedFilePath(QStringLiteral("assets"), info->clientId, info->index,
                             storage->fileExtension())
        : std::nullopt;
    if (!path) {
        vqLog().userWarn(notFound, helpLink("errnotfound"));
        return std::nullopt;
    }
    std::optional<QByteArray> data;
    try {
        data = storage->read(*path, false, true);
    } catch (const std::exception &error) {
        vqLog().userWarn(QStringLiteral("Error reading data for asset: %1, error: %2.")
                             .arg(*assetUrl, QString::fromUtf8(error.what())),
                         helpLink("errnotfound"));
        return std::nullopt;
    }
    if (!data) {
        vqLog().userWarn(notFound, helpLink("errnotfound"));
        return std::nullopt;
    }
    if (!verifyChecksum(*data, info->checksum)) {
        vqLog().userWarn(QStringLiteral("Checksum mismatch for asset: ") + *assetUrl,
                         helpLink("errchecksum"));
        return std::nullopt;
    }
    return data;
}
