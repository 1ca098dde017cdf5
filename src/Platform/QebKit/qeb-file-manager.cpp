/*
 * Carries out file operations on local file URLs and turns each failure into a log entry plus a
 * false or empty result. Copying runs in two stages: the item is built under a hidden name beside
 * its destination, then renamed into place, so an interrupted copy never sits under the final
 * name. Temporary names come from one folder per manager, made on demand and remembered in a
 * member that a mutex guards. The remaining operations keep no state and ask the file system anew
 * on each call.
 */
#include "Platform/QebKit/qeb-file-manager.h"

#include "Platform/Files/file-error.h"
#include "Platform/Files/package-types.h"
#include "Platform/Foundation/qeb-log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <source_location>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr char fileTagsAttribute[] = "user.xdg.tags";

void logAt(std::uint8_t level, const QString &message, const std::source_location &at)
{
    QebLog::sharedObject().logLevel(level, at.file_name(), at.function_name(), int(at.line()),
                                    std::nullopt, message);
}

// The default argument is evaluated where the function is called, so the log names the line that
// reported the problem and not this helper.
void logWarning(const QString &message, std::source_location at = std::source_location::current())
{
    logAt(3, message, at);
}

void logError(const QString &message, std::source_location at = std::source_location::current())
{
    logAt(1, message, at);
}

// Makes two spellings of one path comparable: "/a/./b/" and "/a/x/../b" both become "/a/b". It
// works on the text alone and does not resolve symbolic links. Losing the trailing slash also
// matters to sideName(), which needs a last path component.
QString absoluteCleanPath(const QUrl &url)
{
    return QDir::cleanPath(QFileInfo(url.toLocalFile()).absoluteFilePath());
}

// QFileInfo::isDir() follows links, so a link to a folder passes it as well. The second test keeps
// such links out; without it, removeItem() would empty the folder that the link points to.
bool isRealFolder(const QFileInfo &info)
{
    return info.isDir() && !info.isSymLink();
}

// Removes a file, a link or a folder tree; links are removed, never followed.
bool removeItem(const QString &path)
{
    const QFileInfo info(path);
    if (isRealFolder(info))
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

// A free hidden name beside `target`, for building a replacement or parking the old item.
QString sideName(const QString &target)
{
    // The name stays in the target's own folder, so the later rename does not cross file systems.
    // "/a/Scan.pdf" gives "/a/.Scan.pdf.", 32 random hex digits and ".partial".
    const QFileInfo info(target);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.')
        + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".partial");
}

// Recreates the link with its target text unchanged, so a relative link stays relative and a
// broken link can be copied too.
bool copyLink(const QString &link, const QString &destination, QString *failure)
{
    QByteArray target(4096, '\0');
    const ssize_t length
        = ::readlink(QFile::encodeName(link).constData(), target.data(), size_t(target.size()));
    // readlink() cuts a long target off without an error. A completely filled buffer may therefore
    // hold only part of it and counts as a failure.
    if (length < 0 || length >= target.size()) {
        *failure = link + QStringLiteral(": cannot read the link");
        return false;
    }
    // readlink() writes no terminating zero; truncating to the returned length gives symlink() a
    // properly ended string.
    target.truncate(length);
    if (::symlink(target.constData(), QFile::encodeName(destination).constData()) != 0) {
        *failure
            = destination + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

bool copyFile(const QString &source, const QString &destination, QString *failure)
{
    // QFile::copy() refuses an existing destination, so the path must be free. It reads through a
    // link, which is why links inside a folder go to copyLink() instead.
    QFile file(source);
    if (file.copy(destination))
        return true;
    *failure = source + QStringLiteral(": ") + file.errorString();
    return false;
}

bool makeFolder(const QString &path, QString *failure)
{
    // Creates one level only and fails when the parent is missing, so folders have to be made from
    // the top down.
    if (QDir().mkdir(path))
        return true;
    *failure = path + QStringLiteral(": cannot create the folder");
    return false;
}

// Copies `source` (a file, or a folder with everything in it) to the free path `destination`.
bool copyItem(const QString &source, const QString &destination, QString *failure)
{
    // isDir() follows links: a source that is itself a link to a folder is copied as a folder with
    // its contents, while links found below it stay links.
    if (!QFileInfo(source).isDir())
        return copyFile(source, destination, failure);
    if (!makeFolder(destination, failure))
        return false;
    bool ok = true;
    // No skip options are given, so hidden files and the contents of packages are copied too. Each
    // folder must be reported before its contents, since makeFolder() and copyFile() need the
    // parent to exist.
    enumerateDirectory(
        source, {},
        [&](const DirectoryEntry &entry) {
            // The walk goes on after a failure, but the remaining entries are ignored, which keeps
            // the first failure's text for the log.
            if (!ok)
                return;
            // Swaps the source prefix for the destination: with source "/a/b" and destination
            // "/x/c", the entry "/a/b/d/e.txt" becomes "/x/c/d/e.txt".
            const QString copy = destination + entry.path.mid(source.size());
            switch (entry.type) {
            case DirectoryEntry::Type::folder:
                ok = makeFolder(copy, failure);
                break;
            case DirectoryEntry::Type::regularFile:
                ok = copyFile(entry.path, copy, failure);
                break;
            case DirectoryEntry::Type::symbolicLink:
                ok = copyLink(entry.path, copy, failure);
                break;
            case DirectoryEntry::Type::other:
                // Sockets and pipes have no content to copy.
                break;
            }
        },
        [&](const DirectoryEnumerationError &error) {
            // An unreadable item makes the whole copy fail, so an incomplete tree is never put in
            // place. An earlier failure keeps its message.
            if (ok)
                *failure = error.path + QStringLiteral(": ") + error.reason;
            ok = false;
        });
    return ok;
}

// Puts the finished copy in place of `target`. A file or link is replaced in one rename; a
// folder is parked beside the target first and put back when the swap fails.
bool replaceItem(const QString &replacement, const QString &target, QString *failure)
{
    const QFileInfo old(target);
    // exists() is false for a link whose target is missing, yet such a link still occupies the
    // name.
    const bool oldExists = old.exists() || old.isSymLink();
    const auto renamed = [](const QString &from, const QString &to) {
        return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData())
            == 0;
    };
    // rename() swaps a file or link in one step, but it cannot put a folder over a file, or
    // anything over a folder that has contents. Those cases take the longer way through a parked
    // name.
    if (!oldExists || (!isRealFolder(old) && !QFileInfo(replacement).isDir())) {
        if (renamed(replacement, target))
            return true;
        *failure = target + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const QString parked = sideName(target);
    if (!renamed(target, parked)) {
        *failure = target + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (!renamed(replacement, target)) {
        *failure = target + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        // The message is built before this call because another rename may overwrite errno.
        renamed(parked, target);
        return false;
    }
    // The new item is already in place here, so a leftover parked item is only logged and the
    // replacement still counts as done.
    if (!removeItem(parked))
        logWarning(QStringLiteral("Could not remove the replaced item ") + parked);
    return true;
}

} // namespace

QebFileManager &QebFileManager::defaultManager()
{
    static QebFileManager *manager = new QebFileManager(); // lives until exit, like the process
    return *manager;
}

std::optional<QUrl> QebFileManager::qkMakeDirs(const QUrl &folder) const
{
    if (!folder.isLocalFile()) {
        logWarning(folder.toString() + QStringLiteral(" is not a file URL"));
        return std::nullopt;
    }
    try {
        // Failure arrives as a FileError exception and ends here, so callers only have to test the
        // result.
        createDirectories(folder.toLocalFile());
    } catch (const FileError &error) {
        logWarning(error.message());
        return std::nullopt;
    }
    return folder;
}

bool QebFileManager::qkMove(const QUrl &from, const QUrl &to) const
{
    if (!from.isLocalFile() || !to.isLocalFile())
        return false;
    // A QFile object is used rather than the static rename so that errorString() can give the
    // reason. QFile::rename() does not overwrite an existing destination.
    QFile item(from.toLocalFile());
    if (item.rename(to.toLocalFile()))
        return true;
    logWarning(QStringLiteral("Could not move ") + from.toLocalFile() + QStringLiteral(" to ")
               + to.toLocalFile() + QStringLiteral(": ") + item.errorString());
    return false;
}

namespace {

// The value of an extended attribute of the file; none when it has none or the file system
// keeps no attributes.
std::optional<QByteArray> extendedAttribute(const QUrl &file, const char *name)
{
    if (!file.isLocalFile())
        return std::nullopt;
    const QByteArray path = QFile::encodeName(file.toLocalFile());
    // The attribute may change between asking its size and reading it; try again then.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // A null buffer of size 0 asks for the length only. An error and an empty value both end
        // here as none.
        const ssize_t size = ::getxattr(path.constData(), name, nullptr, 0);
        if (size <= 0)
            return std::nullopt;
        QByteArray value(size, '\0');
        const ssize_t read = ::getxattr(path.constData(), name, value.data(), size_t(value.size()));
        // ERANGE means that the value grew after its size was read, so the next attempt asks for
        // the size again. After three such attempts the answer is none.
        if (read < 0 && errno == ERANGE)
            continue;
        if (read < 0)
            return std::nullopt;
        // The value may also have shrunk in between; without this, zero bytes would remain at its
        // end.
        value.truncate(read);
        return value;
    }
    return std::nullopt;
}

} // namespace

QStringList QebFileManager::qkFileTagNames(const QUrl &file) const
{
    QStringList names;
    const std::optional<QByteArray> value = extendedAttribute(file, fileTagsAttribute);
    if (!value)
        return names;
    // Empty parts are dropped: "work, ,home " gives "work" and "home". Order and duplicates stay
    // as stored.
    for (const QString &part : QString::fromUtf8(*value).split(QLatin1Char(','))) {
        const QString name = part.trimmed();
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

std::optional<QString> QebFileManager::qkFileComment(const QUrl &file) const
{
    const std::optional<QByteArray> value = extendedAttribute(file, "user.xdg.comment");
    // An attribute emptied between the two reads arrives as an empty value, which counts as no
    // comment.
    if (!value || value->isEmpty())
        return std::nullopt;
    return QString::fromUtf8(*value);
}

bool QebFileManager::qkIsDir(const QUrl &url) const
{
    return url.isLocalFile() && QFileInfo(url.toLocalFile()).isDir();
}

bool QebFileManager::qkIsFile(const QUrl &url) const
{
    if (!url.isLocalFile())
        return false;
    const QFileInfo info(url.toLocalFile());
    // Both tests follow links, so a link with a missing target is neither a file nor a folder.
    // Sockets and pipes count as files here.
    return info.exists() && !info.isDir();
}

QStringList QebFileManager::qkListDir(const QUrl &folder) const
{
    if (!folder.isLocalFile())
        return {};
    // The System flag adds entries that would otherwise be left out, such as broken links, sockets
    // and pipes.
    return QDir(folder.toLocalFile())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                   QDir::Name);
}

bool QebFileManager::qkForceCopy(const QUrl &from, const QUrl &to) const
{
    if (!from.isLocalFile() || !to.isLocalFile())
        return false;
    const QString source = absoluteCleanPath(from);
    const QString target = absoluteCleanPath(to);
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.exists()) {
        logWarning(QStringLiteral("Nothing to copy at ") + source);
        return false;
    }
    // Otherwise the copy would be built inside the tree being walked. The added slash limits the
    // test to real descendants: "/a/b" refuses "/a/b/c" but allows "/a/bc".
    if (sourceInfo.isDir() && target.startsWith(source + QLatin1Char('/'))) {
        logWarning(QStringLiteral("Cannot copy the folder ") + source
                   + QStringLiteral(" into itself"));
        return false;
    }
    const QString copy = sideName(target);
    QString failure;
    // Order matters: the target is first touched by replaceItem(), which runs only after
    // copyItem() has finished the whole copy.
    if (copyItem(source, copy, &failure) && replaceItem(copy, target, &failure))
        return true;
    // Clears away whatever part of the copy was made. Its result is ignored because nothing may
    // exist there yet.
    removeItem(copy);
    logWarning(QStringLiteral("Could not copy ") + source + QStringLiteral(" to ") + target
               + QStringLiteral(": ") + failure);
    return false;
}

bool QebFileManager::qkIsInsideFilePackage(const QUrl &url) const
{
    if (!url.isLocalFile())
        return false;
    QString current = absoluteCleanPath(url);
    for (;;) {
        const QString parent = QFileInfo(current).absolutePath();
        // The root folder is its own parent, which ends the climb. For "/a/b/c" the folders tested
        // are "/a/b", "/a" and "/".
        if (parent == current)
            return false;
        if (isPackageFolder(parent))
            return true;
        current = parent;
    }
}

std::optional<QList<QUrl>>
QebFileManager::qkListAllVisibleFilesInSubFolders(const QUrl &folder,
                                                  const EnumerationErrorHandler &onError) const
{
    if (!folder.isLocalFile())
        return std::nullopt;
    const EnumerationErrorHandler logUnreadable = [](const DirectoryEnumerationError &error) {
        logWarning(QStringLiteral("#files Cannot read ") + error.path + QStringLiteral(": ")
                   + error.reason);
    };
    QList<QUrl> files;
    const bool opened = enumerateDirectory(
        folder.toLocalFile(),
        DirectoryEnumerationOption::skipsHiddenFiles
            | DirectoryEnumerationOption::skipsPackageDescendants,
        [&](const DirectoryEntry &entry) {
            // "Icon" is the custom-icon file that other systems leave in shared folders.
            if (entry.type == DirectoryEntry::Type::regularFile
                && entry.name != QLatin1String("Icon"))
                files.append(QUrl::fromLocalFile(entry.path));
        },
        onError ? onError : logUnreadable);
    // Only a failure to open the top folder gives none. Errors further down go to the handler, and
    // the files found so far are still returned.
    if (!opened)
        return std::nullopt;
    return files;
}

QUrl QebFileManager::qkLibraryFolder() const
{
    return QUrl::fromLocalFile(
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

QUrl QebFileManager::qkPrivateApplicationSupportFolder() const
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    try {
        createDirectories(path);
    } catch (const FileError &error) {
        // The path is returned even when the folder could not be made, so callers learn of it when
        // they use the path, as newTempFolder() does when it creates "tmp" below it.
        logError(error.message());
    }
    return QUrl::fromLocalFile(path);
}

// A new folder of our own (mode 0700) below "tmp" of the application-support folder, named
// `prefix` and a random part, so that a folder an earlier process left behind is never reused.
std::optional<QString> QebFileManager::newTempFolder(const QString &prefix) const
{
    const QString base = qkPrivateApplicationSupportFolder().toLocalFile() + QStringLiteral("/tmp");
    try {
        createDirectories(base);
    } catch (const FileError &error) {
        logWarning(error.message());
        return std::nullopt;
    }
    // QTemporaryDir replaces the six X characters with random ones and creates the folder in the
    // same step.
    QTemporaryDir folder(base + QLatin1Char('/') + prefix + QStringLiteral("XXXXXX"));
    if (!folder.isValid()) {
        logWarning(QStringLiteral("Could not create a temporary folder in ") + base
                   + QStringLiteral(": ") + folder.errorString());
        return std::nullopt;
    }
    // Without this the destructor would delete the new folder on return, and the caller would get
    // a path to nothing.
    folder.setAutoRemove(false);
    return folder.path();
}

// The caller must hold m_tempLock, since m_tempFolder is read and written here. This method does
// not lock it itself: the mutex is not recursive, and its caller already holds it.
std::optional<QString> QebFileManager::privateTempFolder()
{
    // The folder is checked on each call, so one that was deleted meanwhile is replaced by a new
    // one.
    if (!m_tempFolder.isEmpty() && QFileInfo(m_tempFolder).isDir())
        return m_tempFolder;
    const std::optional<QString> folder
        = newTempFolder(QStringLiteral("process-")
                        + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-'));
    if (!folder)
        return std::nullopt;
    m_tempFolder = *folder;
    return m_tempFolder;
}

// Unlike privateTempFolder(), this makes a new folder on each call and does not remember it. It
// needs no lock, and qkDestroyPrivateTempFolder() leaves the folder in place.
std::optional<QUrl> QebFileManager::qkNewEmptyTempFolder() const
{
    const std::optional<QString> folder = newTempFolder(QStringLiteral("folder-"));
    return folder ? std::optional<QUrl>(QUrl::fromLocalFile(*folder)) : std::nullopt;
}

std::optional<QUrl> QebFileManager::qkUnusedFileName(const QUrl &url) const
{
    if (!url.isLocalFile())
        return std::nullopt;
    const QFileInfo info(url.toLocalFile());
    if (info.fileName().isEmpty())
        return std::nullopt;
    // The link test keeps a broken link's name from being taken as free.
    if (!info.exists() && !info.isSymLink())
        return url;
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot starts a hidden name, not an extension.
    const QString stem = dot > 0 ? name.left(dot) : name;
    // The extension keeps its dot and starts at the last one: "a.tar.gz" becomes "a.tar 2.gz", and
    // ".profile" becomes ".profile 2".
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    for (int number = 2;; ++number) {
        const QString candidate = info.absolutePath() + QLatin1Char('/') + stem + QLatin1Char(' ')
            + QString::number(number) + extension;
        const QFileInfo taken(candidate);
        if (!taken.exists() && !taken.isSymLink())
            return QUrl::fromLocalFile(candidate);
    }
}

bool QebFileManager::qkRemoveFolder(const QUrl &folder) const
{
    if (!folder.isLocalFile())
        return false;
    const QString path = folder.toLocalFile();
    const QFileInfo info(path);
    // An item that is already gone counts as success, so repeating the call does no harm. A file
    // or link at the URL is removed like a folder.
    if (!info.exists() && !info.isSymLink())
        return true;
    if (!removeItem(path)) {
        logWarning(QStringLiteral("Could not remove the folder ") + path);
        return false;
    }
    return true;
}

std::optional<QUrl> QebFileManager::qkPrivateTempFolderFileNameWithSuffix(const QString &suffix)
{
    // A slash would lead out of the private folder, and a zero character would end the path early
    // in system calls.
    if (suffix.contains(QLatin1Char('/')) || suffix.contains(QChar(0))) {
        logWarning(QStringLiteral("Refused the file-name suffix '") + suffix + QLatin1Char('\''));
        return std::nullopt;
    }
    // Held until return, so two threads cannot each create a private folder, and none is destroyed
    // while a name in it is being chosen.
    QMutexLocker locker(&m_tempLock);
    const std::optional<QString> folder = privateTempFolder();
    if (!folder)
        return std::nullopt;
    const QString extension = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
    for (;;) {
        const QString path = *folder + QLatin1Char('/')
            + QUuid::createUuid().toString(QUuid::WithoutBraces) + extension;
        if (!QFileInfo::exists(path))
            return QUrl::fromLocalFile(path);
    }
}

void QebFileManager::qkDestroyPrivateTempFolder()
{
    QMutexLocker locker(&m_tempLock);
    if (m_tempFolder.isEmpty())
        return;
    const QFileInfo info(m_tempFolder);
    if ((info.exists() || info.isSymLink()) && !removeItem(m_tempFolder))
        logWarning(QStringLiteral("Could not remove the temporary folder ") + m_tempFolder);
    // Forgotten even when the removal failed, so the next file name starts in a new folder and not
    // in a half-emptied one.
    m_tempFolder.clear();
}

} // namespace platform
