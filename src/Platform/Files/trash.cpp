/*
 * Moves items to the trash through QFile. trashItem() does the work and reports failures as
 * FileError; moveToTrash() wraps it and turns that exception into false.
 */
#include "Platform/Files/trash.h"

#include "Platform/Files/file-error.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>

namespace platform {

QUrl trashItem(const QUrl &url)
{
    // Throws in each case; the QUrl return type lets the checks below write "return fail(...)".
    const auto fail = [&](const QString &reason, int systemError) -> QUrl {
        throw FileError(FileError::Code::trashFailed,
                        QStringLiteral("Could not move %1 to the trash: %2")
                            .arg(url.toDisplayString(QUrl::PreferLocalFile), reason),
                        systemError);
    };
    if (!url.isLocalFile() || url.toLocalFile().isEmpty())
        return fail(QStringLiteral("it is not a file"), 0);
    const QString path = url.toLocalFile();
    // A dangling link is still an item that can be trashed; exists() would follow it.
    if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink())
        return fail(QStringLiteral("no such file or folder"), ENOENT);
    QFile item(path);
    if (!item.moveToTrash())
        return fail(item.errorString(), 0);
    // After a successful move QFile names the item's new place, so this is the path in the trash.
    return QUrl::fromLocalFile(item.fileName());
}

bool moveToTrash(const QString &path)
{
    if (path.isEmpty())
        return false;
    try {
        trashItem(QUrl::fromLocalFile(path));
        return true;
    } catch (const FileError &) {
        return false;
    }
}

} // namespace platform
