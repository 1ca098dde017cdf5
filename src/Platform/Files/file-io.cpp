#include "Platform/Files/file-io.h"

#include "Platform/Files/file-error.h"

#include <QFile>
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

class ReadDescriptor
{
public:
    explicit ReadDescriptor(const QString &path) : m_path(path)
    {
        do {
            m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        } while (m_fd < 0 && errno == EINTR);
        if (m_fd < 0)
            fail(FileError::Code::readFailed, "open", path, errno);
    }
    ~ReadDescriptor() { ::close(m_fd); }
    ReadDescriptor(const ReadDescriptor &) = delete;
    ReadDescriptor &operator=(const ReadDescriptor &) = delete;

    // Up to `size` bytes; 0 at the end of the file.
    qsizetype read(char *buffer, qsizetype size)
    {
        for (;;) {
            const ssize_t got = ::read(m_fd, buffer, size_t(size));
            if (got >= 0)
                return qsizetype(got);
            if (errno != EINTR)
                fail(FileError::Code::readFailed, "read", m_path, errno);
        }
    }

    qint64 sizeHint() const
    {
        struct stat status;
        return ::fstat(m_fd, &status) == 0 && S_ISREG(status.st_mode) ? qint64(status.st_size) : 0;
    }

private:
    QString m_path;
    int m_fd = -1;
};

FileIdentity identityOf(const struct stat &status)
{
    FileIdentity identity;
    identity.device = quint64(status.st_dev);
    identity.inode = quint64(status.st_ino);
    identity.isFolder = S_ISDIR(status.st_mode);
    if (!identity.isFolder) {
        identity.size = qint64(status.st_size);
        identity.modifiedNanoseconds
            = qint64(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
    }
    return identity;
}

} // namespace

QByteArray readFile(const QString &path)
{
    ReadDescriptor file(path);
    // One byte beyond the expected size shows the end without a second buffer growth.
    QByteArray data(qsizetype(file.sizeHint()) + 1, Qt::Uninitialized);
    qsizetype used = 0;
    for (;;) {
        if (used == data.size())
            data.resize(data.size() * 2 + 4096);
        const qsizetype got = file.read(data.data() + used, data.size() - used);
        if (got == 0)
            break;
        used += got;
    }
    data.truncate(used);
    return data;
}

void readFileInChunks(const QString &path, qsizetype chunkSize,
                      const std::function<void(QByteArrayView chunk)> &consume)
{
    ReadDescriptor file(path);
    QByteArray buffer(qMax<qsizetype>(chunkSize, 1), Qt::Uninitialized);
    for (;;) {
        const qsizetype got = file.read(buffer.data(), buffer.size());
        if (got == 0)
            return;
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
