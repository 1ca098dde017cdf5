#include "Libs/Extensions/display-path.h"

#include "Libs/Extensions/files.h"

#include <QDir>

QString vqDisplayPath(const QString &path)
{
    const QString normalized = vqGetNormalizedPath(path).value_or(path);
    const QString cloudFolder = QStringLiteral("com~apple~CloudDocs");
    if (const qsizetype at = normalized.indexOf(cloudFolder); at >= 0)
        return QStringLiteral("iCloud Drive") + normalized.mid(at + cloudFolder.size());
    const QString home = QDir::homePath();
    if (normalized.startsWith(home))
        return QChar(0x02DC) + normalized.mid(home.size());
    return normalized;
}
