/*
 * Shortens a path for display, falling back to the text as given when it cannot be normalised.
 */
#include "Libs/Extensions/display-path.h"

#include "Libs/Extensions/files.h"

#include <QDir>

QString vqDisplayPath(const QString &path)
{
    const QString normalized = vqGetNormalizedPath(path).value_or(path);
    const QString cloudFolder = QStringLiteral("com~apple~CloudDocs");
    // Tested before the home folder, which usually contains the cloud folder:
    // "/Users/x/Library/Mobile Documents/com~apple~CloudDocs/a.txt" gives "iCloud Drive/a.txt",
    // not a "~" path.
    if (const qsizetype at = normalized.indexOf(cloudFolder); at >= 0)
        return QStringLiteral("iCloud Drive") + normalized.mid(at + cloudFolder.size());
    const QString home = QDir::homePath();
    if (!home.isEmpty() && normalized.startsWith(home)
        && (normalized.size() == home.size() || normalized.at(home.size()) == QLatin1Char('/')))
        return QLatin1Char('~') + normalized.mid(home.size());
    return normalized;
}
