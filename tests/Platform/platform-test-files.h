#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace platformtest {

// Writes the bytes to folder/name and answers the file's URL.
QUrl writeFile(const QString &folder, const QString &name, const QByteArray &bytes);

} // namespace platformtest
