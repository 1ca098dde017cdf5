#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class VqStorage;

// The path of asset file `index` of a client in the library's storage: the numbered "assets"
// series with the storage's file extension. None without a storage, or for an index that names
// no file.
std::optional<QStringList> vqAssetFilePath(const VqStorage *storage, const QString &clientId,
                                           qint64 index);
