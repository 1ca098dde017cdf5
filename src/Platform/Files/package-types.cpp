#include "Platform/Files/package-types.h"

#include <QFileInfo>

namespace platform {

const QStringList &packageExtensions()
{
    static const QStringList extensions {QStringLiteral("folvara-space"),
                                         QStringLiteral("folvara-package")};
    return extensions;
}

bool hasPackageExtension(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return false;
    const QStringView extension = QStringView(fileName).mid(dot + 1);
    for (const QString &known : packageExtensions()) {
        if (extension.compare(known, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool isPackageFolder(const QString &path)
{
    const QFileInfo info(path);
    return info.isDir() && hasPackageExtension(info.fileName());
}

} // namespace platform
