/*
 * Finds where an asset file lies in a library's storage.
 */
#include "Database/Assets/asset-file-path.h"

#include "Database/Storage/numbered-file-path.h"
#include "Database/Storage/storage.h"

std::optional<QStringList> vqAssetFilePath(const VqStorage *storage, const QString &clientId,
                                           qint64 index)
{
    // Callers may pass an unopened storage and test only the path they get back.
    if (!storage)
        return std::nullopt;
    return vqNumberedFilePath(QStringLiteral("assets"), clientId, index, storage->fileExtension());
}
