#include "Platform/Files/atomic-write.h"

#include "Platform/Files/confined-open.h"
#include "Platform/Files/file-error.h"
#include "Platform/Files/file-io.h"
#include "Platform/Files/own-write-filter.h"

#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

[[noreturn]] void fail(const QString &path, const char *step, int error)
{
    throw FileError(
        FileError::Code::writeFailed,
        QStringLiteral("Could not write %1 (%2): %3")
            .arg(path, QLatin1String(step), QString::fromLocal8Bit(std::strerror(error))),
        error);
}

// Hidden, beside the target (a rename does not cross file systems) and unlikely to meet
// another writer's name; O_EXCL settles the rest.
QString temporaryName(const QString &fileName)
{
    return QStringLiteral(".") + fileName + QStringLiteral(".")
        + QString::number(QRandomGenerator::global()->generate64(), 36) + QStringLiteral(".tmp");
}

void writeAll(int fd, QByteArrayView data, const QString &target)
{
    const char *p = data.data();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, p, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail(target, "write", errno);
        }
        p += written;
        left -= written;
    }
}

void syncFolder(const ParentFolder &parent)
{
    // Some file systems cannot flush a folder; the file itself is on the disk already.
    ::fsync(parent.folder.get());
}

} // namespace

void writeFileAtomically(const QString &path, QByteArrayView data,
                         const AtomicWriteOptions &options)
{
    AtomicFileWriter writer(path, options);
    writer.append(data);
    writer.commit();
}

class AtomicFileWriter::Temporary
{
public:
    Temporary(const ParentFolder &parent, const QString &target, OwnWriteFilter *ownWrites)
        : m_parent(parent)
    {
        const QString fileName = QFile::decodeName(parent.name);
        for (int attempt = 0; m_fd < 0; ++attempt) {
            const QString name = temporaryName(fileName);
            m_name = QFile::encodeName(name);
            m_path = parent.folderPath + QLatin1Char('/') + name;
            if (ownWrites)
                ownWrites->noteTemporary(m_path);
            m_fd = ::openat(parent.folder.get(), m_name.constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (m_fd < 0 && (errno != EEXIST || attempt > 100))
                fail(target, "create a temporary file", errno);
        }
    }
    ~Temporary()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_placed)
            ::unlinkat(m_parent.folder.get(), m_name.constData(), 0);
    }
    Temporary(const Temporary &) = delete;
    Temporary &operator=(const Temporary &) = delete;

    int descriptor() const { return m_fd; }
    const QByteArray &name() const { return m_name; }

    // Closes the file; answers errno, 0 on success (some file systems report write errors only
    // here).
    int close()
    {
        const int result = ::close(m_fd);
        m_fd = -1;
        return result == 0 ? 0 : errno;
    }
    void placed() { m_placed = true; }

private:
    const ParentFolder &m_parent;
    QString m_path;
    QByteArray m_name;
    int m_fd = -1;
    bool m_placed = false;
};

AtomicFileWriter::AtomicFileWriter(const QString &path, const AtomicWriteOptions &options)
    : m_path(path), m_options(options)
{
    const auto noteCreated = [&](const QString &created) {
        if (!options.ownWrites)
            return;
        if (const auto identity = fileIdentity(created))
            options.ownWrites->noteWritten(created, *identity);
    };
    m_parent = std::make_unique<ParentFolder>(
        openParentFolder(path, options.confinedTo, options.createParentFolders,
                         options.createParentFolders ? FileError::Code::folderCreationFailed
                                                     : FileError::Code::writeFailed,
                         noteCreated));
    if (!options.confinedTo.isEmpty())
        refuseLink(*m_parent, path);

    m_temporary = std::make_unique<Temporary>(*m_parent, path, options.ownWrites);
    struct stat existing;
    if (::fstatat(m_parent->folder.get(), m_parent->name.constData(), &existing,
                  AT_SYMLINK_NOFOLLOW)
            == 0
        && S_ISREG(existing.st_mode))
        ::fchmod(m_temporary->descriptor(), existing.st_mode & 07777);
}

AtomicFileWriter::~AtomicFileWriter() = default;

void AtomicFileWriter::append(QByteArrayView data)
{
    if (!m_temporary || m_temporary->descriptor() < 0)
        fail(m_path, "write", EBADF);
    writeAll(m_temporary->descriptor(), data, m_path);
    // Starts putting what is written so far on the disk while the next parts are made, so that
    // the flush of commit() has only the rest to wait for. Only a hint: its failure changes
    // nothing, and commit() still flushes the whole file.
    ::sync_file_range(m_temporary->descriptor(), 0, 0, SYNC_FILE_RANGE_WRITE);
}

void AtomicFileWriter::commit()
{
    if (!m_temporary || m_temporary->descriptor() < 0)
        fail(m_path, "flush", EBADF);
    // Whatever happens below, this writer is done: a failed commit is not tried again.
    const std::unique_ptr<Temporary> temporary = std::move(m_temporary);
    const QString &path = m_path;
    if (::fsync(temporary->descriptor()) != 0)
        fail(path, "flush", errno);
    // A rename keeps inode, size and modification time, so this is the state the target will
    // have once it is in place.
    if (m_options.ownWrites) {
        if (const auto identity = fileIdentity(temporary->descriptor()))
            m_options.ownWrites->noteWritten(path, *identity);
    }
    if (const int error = temporary->close())
        fail(path, "close", error);
    const int folder = m_parent->folder.get();
    const char *from = temporary->name().constData();
    const char *to = m_parent->name.constData();
    if (m_options.replaceExisting) {
        if (::renameat(folder, from, folder, to) != 0)
            fail(path, "replace", errno);
    } else if (::renameat2(folder, from, folder, to, RENAME_NOREPLACE) != 0) {
        int error = errno;
        // File systems without the flag: a hard link is just as exclusive.
        if (error == EINVAL || error == ENOSYS) {
            error = ::linkat(folder, from, folder, to, 0) == 0 ? 0 : errno;
            if (error == 0) {
                ::unlinkat(folder, from, 0);
                temporary->placed();
                syncFolder(*m_parent);
                return;
            }
        }
        fail(path, "create", error);
    }
    temporary->placed();
    syncFolder(*m_parent);
}

} // namespace platform
