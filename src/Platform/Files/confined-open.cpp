/*
 * Turns a path into an open folder and a bare file name, so that later system calls can work
 * relative to that descriptor. Without a root the folder is opened by its path in one step. With a
 * root, the root is opened first and the walk goes down one component at a time, each openat
 * relative to the descriptor gained just before. In that walk O_NOFOLLOW does the refusing; the
 * link test after a failed open only decides which error is thrown.
 */
#include "Platform/Files/confined-open.h"

#include "Platform/Files/directories.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

[[noreturn]] void fail(FileError::Code code, const QString &what, int error)
{
    throw FileError(code,
                    QStringLiteral("Could not open the folder of %1: %2")
                        .arg(what, QString::fromLocal8Bit(std::strerror(error))),
                    error);
}

QString folderOf(const QString &path)
{
    // For example "/x/a.txt" gives "/x", "/a.txt" gives "/" and a bare "a.txt" gives ".".
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

int openFolder(const QString &path)
{
    int fd;
    do {
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// One folder below an open one, never through a link; made first when missing and `create`.
Descriptor openBelow(const Descriptor &folder, const QString &name, const QString &path,
                     bool create, FileError::Code failure,
                     const std::function<void(const QString &)> &created)
{
    const QByteArray native = QFile::encodeName(name);
    for (int attempt = 0;; ++attempt) {
        const int fd = ::openat(folder.get(), native.constData(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0)
            return Descriptor(fd);
        // Kept at once, because the fstatat in failedOnLink may overwrite errno before the failure
        // is reported.
        const int error = errno;
        if (error == EINTR)
            continue;
        if (failedOnLink(folder.get(), native, error))
            throwLinkRefused(path);
        // When the folder keeps vanishing again, mkdirat is tried at most three times before
        // ENOENT is reported.
        if (error != ENOENT || !create || attempt > 2)
            fail(failure, path, error);
        // Another writer may make it at the same moment; the next open takes either.
        if (::mkdirat(folder.get(), native.constData(), 0777) == 0) {
            if (created)
                created(path);
        } else if (errno != EEXIST) {
            fail(FileError::Code::folderCreationFailed, path, errno);
        }
    }
}

} // namespace

void Descriptor::reset()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool failedOnLink(int folder, const QByteArray &name, int error)
{
    // O_NOFOLLOW answers ELOOP for a link, and ENOTDIR with O_DIRECTORY.
    if (error != ELOOP && error != ENOTDIR)
        return false;
    // ENOTDIR also comes from a plain file in a folder's place, so the item itself is examined
    // before a link is blamed.
    struct stat status;
    return ::fstatat(folder, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISLNK(status.st_mode);
}

void throwLinkRefused(const QString &path)
{
    throw FileError(FileError::Code::linkRefused,
                    QStringLiteral("Refused the symbolic link %1: nothing inside the folder may "
                                   "lead elsewhere")
                        .arg(path),
                    ELOOP);
}

void refuseLink(const ParentFolder &parent, const QString &path)
{
    struct stat status;
    if (::fstatat(parent.folder.get(), parent.name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISLNK(status.st_mode))
        throwLinkRefused(path);
}

ParentFolder openParentFolder(const QString &path, const QString &root, bool create,
                              FileError::Code failure,
                              const std::function<void(const QString &created)> &created)
{
    ParentFolder parent;
    parent.folderPath = folderOf(path);
    parent.name = QFile::encodeName(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
    if (root.isEmpty()) {
        if (create)
            createDirectories(parent.folderPath, created);
        parent.folder = Descriptor(openFolder(parent.folderPath));
        // errno is still the one from openFolder: a Descriptor holding -1 closes nothing when it
        // is moved or destroyed.
        if (!parent.folder.isOpen())
            fail(failure, path, errno);
        return parent;
    }

    const QString top = QDir::cleanPath(root);
    const QString below = QDir::cleanPath(parent.folderPath);
    const QString prefix = top.endsWith(QLatin1Char('/')) ? top : top + QLatin1Char('/');
    // With the root "/a/b" the folder "/a/bc" fails here, because the prefix "/a/b/" keeps its
    // slash. cleanPath has already folded ".." parts, by text alone.
    if (below != top && !below.startsWith(prefix))
        fail(failure, path, EXDEV);
    // The root itself is the caller's folder: made like any other when it is missing.
    if (create)
        createDirectories(top, created);
    parent.folder = Descriptor(openFolder(top));
    if (!parent.folder.isOpen())
        fail(failure, path, errno);
    QString reached = top;
    // Root "/a" and folder "/a/x/y" leave "/x/y", so "x" and then "y" are opened; a file directly
    // in the root leaves nothing and the root's own descriptor is returned.
    for (const QString &name : below.mid(top.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        reached += QLatin1Char('/') + name;
        // The next folder is opened before the assignment closes the one it was opened relative
        // to.
        parent.folder = openBelow(parent.folder, name, reached, create, failure, created);
    }
    return parent;
}

} // namespace platform
