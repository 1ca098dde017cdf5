/*
 * Joins folder, client id and distributed number into path components, or gives none when the
 * number has no path.
 */
#include "Database/Storage/numbered-file-path.h"

#include "Database/Storage/storage.h"
#include "Libs/Extensions/files.h"

std::optional<QStringList> vqNumberedFilePath(const QString &folder, const QString &clientId,
                                              qint64 index, const QString &extension)
{
    if (index < 0)
        return std::nullopt;
    QStringList components = vqDistributedFilePath(index, VqStorage::entriesPerFolder);
    if (components.isEmpty())
        return std::nullopt;
    // Only the file itself gets the extension; the folders made from the number stay bare.
    components.last() += extension;
    return QStringList {folder, clientId} + components;
}
