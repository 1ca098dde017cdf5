/*
 * Reads files whole or in pieces, and takes a file's size and identity. Both readers go through
 * ReadDescriptor, whose constructor opens the parent folder, opens the file relative to it and
 * checks the open descriptor before a reader gets any byte. The descriptor closes with that
 * object, also when a consumer throws. The size and identity functions rely on stat or fstat alone
 * and open nothing.
 */
#include "Platform/Files/file-io.h"

#include "Platform/Files/confined-open.h"
#include "Platform/Files/file-error.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

[[noreturn]] void fail(FileError::Code code, const char *what, const QString &path, int error)
{
    throw FileError(
        code,
        QStringLiteral("Could not %1 %2: %3")
            .arg(QLatin1String(what), path, QString::fromLocal8Bit(std::strerror(error))),
        error);
}

// A regular file opened for reading: never blocks on a pipe, never follows a link below the
// confining folder.
class ReadDescriptor
{
public:
    ReadDescriptor(const QString &path, const ReadOptions &options) : m_path(path)
    {
        const ParentFolder parent
            = openParentFolder(path, options.confinedTo, false, FileError::Code::readFailed);
        const int noFollow = options.confinedTo.isEmpty() ? 0 : O_NOFOLLOW;
        int fd;
        do {
            // O_NONBLOCK lets the open of a pipe without a writer return at once, and O_NOCTTY
            // keeps a terminal from becoming the controlling one; the type check below then
            // refuses both.
            fd = ::openat(parent.folder.get(), parent.name.constData(),
                          O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | noFollow);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            const int error = errno;
            if (noFollow && failedOnLink(parent.folder.get(), parent.name, error))
                throwLinkRefused(path);
            fail(FileError::Code::readFailed, "open", path, error);
        }
        // Taken over before the checks, so that the member closes the descriptor when one of them
        // throws.
        m_fd = Descriptor(fd);
        struct stat status;
        // Asks the open descriptor, not the path, so the item checked is the one read even if the
        // path is replaced meanwhile.
        if (::fstat(fd, &status) != 0)
            fail(FileError::Code::readFailed, "open", path, errno);
        if (!S_ISREG(status.st_mode)) {
            throw FileError(FileError::Code::readFailed,
                            QStringLiteral("Could not read %1: it is not a regular file").arg(path),
                            S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
        }
        m_size = qint64(status.st_size);
        // Reads of a regular file wait for the disk as they always do.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
            fail(FileError::Code::readFailed, "open", path, errno);
    }

    // Up to `size` bytes; 0 at the end of the file.
    qsizetype read(char *buffer, qsizetype size)
    {
        // An interrupted read is started again; a short count is passed on as it is, so callers
        // loop until they get 0.
        for (;;) {
            const ssize_t got = ::read(m_fd.get(), buffer, size_t(size));
            if (got >= 0)
                return qsizetype(got);
            if (errno != EINTR)
                fail(FileError::Code::readFailed, "read", m_path, errno);
        }
    }

    // The size when the file was opened.
    qint64 size() const { return m_size; }

    [[noreturn]] void tooLarge(qint64 maximum) const
    {
        throw FileError(FileError::Code::readFailed,
                        QStringLiteral("Could not read %1: it holds more than %2 bytes")
                            .arg(m_path)
                            .arg(maximum),
                        EFBIG);
    }

private:
    QString m_path;
    Descriptor m_fd;
    qint64 m_size = 0;
};

FileIdentity identityOf(const struct stat &status)
{
    FileIdentity identity;
    identity.device = quint64(status.st_dev);
    identity.inode = quint64(status.st_ino);
    identity.isFolder = S_ISDIR(status.st_mode);
    // A folder keeps 0 in both fields, so a new entry in it does not make its identities unequal.
    // For a file, 2 s and 5 ns become 2'000'000'005.
    if (!identity.isFolder) {
        identity.size = qint64(status.st_size);
        identity.modifiedNanoseconds
            = qint64(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
    }
    return identity;
}

} // namespace

QByteArray readFile(const QString &path, const ReadOptions &options)
{
    ReadDescriptor file(path, options);
    // A negative maximum counts as 0, which lets only an empty file through.
    const qint64 maximum = std::max<qint64>(options.maximumSize, 0);
    if (file.size() > maximum)
        file.tooLarge(maximum);
    // One byte beyond the expected size shows the end without a second buffer growth; the
    // buffer never grows past one byte beyond the maximum, which tells a file that grew.
    const qint64 limit = maximum + 1;
    QByteArray data(qsizetype(file.size() + 1), Qt::Uninitialized);
    qsizetype used = 0;
    for (;;) {
        if (used == data.size()) {
            // With a maximum of 4 the limit is 5: a fifth byte proves that the file grew too
            // large, and nothing more is read.
            if (used >= limit)
                file.tooLarge(maximum);
            // A file that reports size 0 but has content, as many under /proc do, goes from a
            // buffer of 1 byte to 4098, or to the limit if that is lower.
            data.resize(qsizetype(std::min<qint64>(qint64(data.size()) * 2 + 4096, limit)));
        }
        const qsizetype got = file.read(data.data() + used, data.size() - used);
        if (got == 0)
            break;
        used += got;
    }
    if (used > maximum)
        file.tooLarge(maximum);
    data.truncate(used);
    return data;
}

void readFileInChunks(const QString &path, qsizetype chunkSize,
                      const std::function<void(QByteArrayView chunk)> &consume,
                      const ReadOptions &options)
{
    ReadDescriptor file(path, options);
    // At least one byte, because a read into an empty buffer returns 0 and would pass for the end
    // of the file.
    QByteArray buffer(qMax<qsizetype>(chunkSize, 1), Qt::Uninitialized);
    for (;;) {
        const qsizetype got = file.read(buffer.data(), buffer.size());
        if (got == 0)
            return;
        // The view points into the buffer that the next read overwrites, so a consumer that keeps
        // the bytes must copy them.
        consume(QByteArrayView(buffer.constData(), got));
    }
}

qint64 fileSize(const QString &path)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        fail(FileError::Code::attributesFailed, "read the attributes of", path, errno);
    return qint64(status.st_size);
}

std::optional<FileIdentity> fileIdentity(const QString &path)
{
    struct stat status;
    // Any failure of stat gives none, such as a folder that may not be searched, not just a
    // missing item.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return identityOf(status);
}

std::optional<FileIdentity> fileIdentity(int descriptor)
{
    struct stat status;
    if (::fstat(descriptor, &status) != 0)
        return std::nullopt;
    return identityOf(status);
}

} // namespace platform
