#pragma once

#include "Platform/Files/directories.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

namespace platform {

// The in-house file-manager operations. Every operation takes file URLs; a URL of another
// scheme is refused (false, none or an empty list). None of them throws: failures are logged
// as warnings and answered with none or false. Safe on any thread.
class QebFileManager
{
public:
    using EnumerationErrorHandler = std::function<void(const DirectoryEnumerationError &)>;

    // The process's file manager.
    static QebFileManager &defaultManager();

    QebFileManager() = default;
    QebFileManager(const QebFileManager &) = delete;
    QebFileManager &operator=(const QebFileManager &) = delete;

    // Creates the folder with its missing parents; the folder, or none when it cannot be made
    // (a file in the way, no permission).
    std::optional<QUrl> qkMakeDirs(const QUrl &folder) const;

    // Moves a file or folder; false when the destination exists or the move fails. A file is
    // copied and removed when the move crosses file systems.
    bool qkMove(const QUrl &from, const QUrl &to) const;

    // The file's tags: the extended attribute "user.xdg.tags", comma-separated, blanks around
    // each name removed; empty when it has none or the file system keeps no attributes.
    QStringList qkFileTagNames(const QUrl &file) const;
    // The file's comment: the extended attribute "user.xdg.comment"; none when it has none.
    std::optional<QString> qkFileComment(const QUrl &file) const;

    // Whether a folder, or something that is not a folder, exists at the URL (links followed).
    bool qkIsDir(const QUrl &url) const;
    bool qkIsFile(const QUrl &url) const;

    // The names of all entries of the folder (hidden ones included), sorted; empty when the
    // folder does not exist.
    QStringList qkListDir(const QUrl &folder) const;

    // Copies a file or folder to `to`, replacing what is there. The copy is made beside the
    // destination first and then put in its place, so a failure leaves the old item intact.
    // Symbolic links inside a copied folder are copied as links. A folder is never copied
    // into itself.
    bool qkForceCopy(const QUrl &from, const QUrl &to) const;

    // Whether a folder above the item (not the item itself) is a package.
    bool qkIsInsideFilePackage(const QUrl &url) const;

    // The regular files of the folder and all its sub-folders, depth-first and by name:
    // hidden items (names starting with ".") and files named "Icon" are left out, packages
    // are not entered, symbolic links are not followed. None when the folder cannot be read.
    // Unreadable items are handed to `onError`, or logged as warnings when it is empty.
    std::optional<QList<QUrl>>
    qkListAllVisibleFilesInSubFolders(const QUrl &folder,
                                      const EnumerationErrorHandler &onError = {}) const;

    // The user's Library folder: the XDG data home.
    QUrl qkLibraryFolder() const;

    // The application's own folder in the user's data home (made when missing); it holds the
    // per-machine state ("data") and temporary files ("tmp").
    QUrl qkPrivateApplicationSupportFolder() const;

    // A new file name with the extension `suffix` (given without a dot; empty for none) in
    // this manager's private temporary folder, which is made on first use as a folder of its
    // own below "tmp" of the private application-support folder. The file is not created.
    // None for a suffix holding "/" or when the folder cannot be made.
    std::optional<QUrl> qkPrivateTempFolderFileNameWithSuffix(const QString &suffix);

    // A new empty folder of its own below "tmp" of the private application-support folder; none
    // when it cannot be made. What the caller leaves in it is removed with the rest of "tmp".
    std::optional<QUrl> qkNewEmptyTempFolder() const;

    // `url` when nothing is at it, else the first free name in the same folder with " 2",
    // " 3" … before the extension ("Scan.pdf" → "Scan 2.pdf"); none for a URL that is not a
    // file URL or has no name.
    std::optional<QUrl> qkUnusedFileName(const QUrl &url) const;

    // Removes the folder and everything in it (links removed, not followed); true when nothing
    // is left at the URL.
    bool qkRemoveFolder(const QUrl &folder) const;

    // Removes this manager's private temporary folder and everything in it, and nothing else:
    // other processes' folders beside it are left alone. The next temporary file name makes a
    // new folder.
    void qkDestroyPrivateTempFolder();

private:
    std::optional<QString> privateTempFolder();
    std::optional<QString> newTempFolder(const QString &prefix) const;

    QMutex m_tempLock;
    QString m_tempFolder; // empty until first use
};

} // namespace platform
