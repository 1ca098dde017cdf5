/*
 * Sorts the files of one client folder by name alone, without opening them, into a count of
 * transactions and a list of strangers.
 */
#include "Database/Sync/transaction-chain-end.h"

#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>

namespace {

bool isSystemFile(const QString &name)
{
    return name.startsWith(QLatin1Char('.')) || name.endsWith(QLatin1String(".tmp"))
        || name == QLatin1String("Thumbs.db") || name == QLatin1String("desktop.ini");
}

} // namespace

VqClientFolderListing vqListClientFolder(const QString &folder, const QString &extension,
                                         bool recursive)
{
    static const QRegularExpression numbered(QStringLiteral("^[0-9]+$"));
    VqClientFolderListing listing;
    // Hidden and system files are listed too, so isSystemFile alone decides what is ignored.
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System,
                       recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString name = files.fileName();
        if (isSystemFile(name))
            continue;
        // The extension is tested first because chopped() needs a name at least that long. With
        // ".abc", "12.abc" counts, while "x12.abc" is foreign.
        if (name.endsWith(extension)
            && numbered.match(QStringView(name).chopped(extension.size())).hasMatch())
            ++listing.transactions;
        else
            listing.foreign.append(QDir(folder).relativeFilePath(path));
    }
    return listing;
}
