/*
 * Decides whether a new library may be written at a URL, going from cheap checks to the one that
 * touches the disk. Each failed check throws with its own code, so the first failure is the one
 * reported.
 */
#include "Database/Create/library-location.h"

#include "Database/Create/library-create-error.h"
#include "Database/Storage/info-file.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace {

using Code = VqLibraryCreateError::Code;

bool holdsLibrary(const QDir &folder)
{
    // One of the names is enough: a copy that stopped half-way has "transactions" but no info file
    // and still counts.
    for (const QString &name :
         {infoFileName.toString(), hiddenInfoFileName.toString(), QStringLiteral("transactions")}) {
        if (QFileInfo::exists(folder.filePath(name)))
            return true;
    }
    return false;
}

} // namespace

bool vqFolderTakesNewFiles(const QString &folder)
{
    if (!QFileInfo(folder).isDir())
        return false;
    // The X's are replaced by a unique ending, so the probe cannot hit an existing file.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".folvara-probe-XXXXXX")));
    return probe.open(); // removed with the object
}

void vqCheckNewLibraryLocation(const QUrl &url)
{
    if (!url.isLocalFile())
        throw VqLibraryCreateError(Code::notAFileUrl,
                                   url.toString() + QStringLiteral(" is not a file URL"));
    const QString path = QDir::cleanPath(url.toLocalFile());
    const QFileInfo target(path);
    if (target.exists() && !target.isDir())
        throw VqLibraryCreateError(Code::notAFolder,
                                   QStringLiteral("%1 is a file, not a folder").arg(path));
    if (target.isDir() && holdsLibrary(QDir(path)))
        throw VqLibraryCreateError(
            Code::holdsLibrary,
            QStringLiteral("%1 already holds a library, which is kept as it is").arg(path));
    // Climbs to the nearest existing parent: with only /a present, /a/b/c goes to /a/b and then
    // /a. A path that is its own parent ends the loop.
    QString receiving = path;
    while (!QFileInfo(receiving).exists() && receiving != QFileInfo(receiving).path())
        receiving = QFileInfo(receiving).path();
    if (!vqFolderTakesNewFiles(receiving))
        throw VqLibraryCreateError(Code::unwritableFolder,
                                   QStringLiteral("The folder %1 is not writable").arg(receiving));
}
