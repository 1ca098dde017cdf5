#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The relative path of file `index` of a client in a numbered series ("transactions" or
// "assets"): the folder, the client id, then the distributed path of the number with 1000
// entries per folder, the extension appended to the last component. Asset 0 of client C is
// assets/C/1/0.dat. None for a negative index, which names no file.
std::optional<QStringList> vqNumberedFilePath(const QString &folder, const QString &clientId,
                                              qint64 index, const QString &extension);
