#include "Library/library-open-lock.h"

#include "Libs/LoggingCommon/logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

QString LibraryOpenLock::pathForLocation(const QString &locationFolder)
{
    return QDir::cleanPath(locationFolder) + QStringLiteral(".lock");
}

LibraryOpenLock::LibraryOpenLock(QString path) : m_path(std::move(path)) { }

LibraryOpenLock::~LibraryOpenLock()
{
    unlock();
}

LibraryOpenLock::Attempt LibraryOpenLock::tryLock()
{
    if (m_fd >= 0)
        return Attempt::locked;
    const QByteArray file = QFile::encodeName(path());
    const auto fail = [&](const char *step) {
        vqLog().warning(
            QStringLiteral("#lib open lock %1 failed for %2: %3")
                .arg(QLatin1String(step), path(), QString::fromLocal8Bit(std::strerror(errno))));
        return Attempt::unavailable;
    };
    if (!QDir().mkpath(QFileInfo(m_path).path()))
        return fail("mkdir");
    const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail("open");
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return error == EWOULDBLOCK ? Attempt::heldElsewhere : fail("flock");
    }
    // The lock is on the file we opened; it counts only while that file is still the one at
    // the path (a removed folder leaves the old file locked by nobody who matters).
    struct stat opened
    {
    };
    struct stat current
    {
    };
    if (::fstat(fd, &opened) != 0 || ::stat(file.constData(), &current) != 0
        || opened.st_dev != current.st_dev || opened.st_ino != current.st_ino) {
        ::close(fd);
        return Attempt::heldElsewhere; // the next attempt opens the file that is there now
    }
    m_fd = fd;
    return Attempt::locked;
}

void LibraryOpenLock::unlock()
{
    if (m_fd < 0)
        return;
    ::close(m_fd); // closing the only descriptor releases the lock
    m_fd = -1;
}
