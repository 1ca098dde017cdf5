#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <optional>

namespace platform {

// Whole-file reading with the system's reasons for failure. Every function throws FileError
// (readFailed, attributesFailed, or linkRefused for a confined read) with the errno value; a
// descriptor that was opened is always closed. Safe on any thread.
//
// Only regular files are read: the file is opened without blocking and its type checked before
// a byte is read, so that a pipe (which would block its reader for ever), a device (/dev/zero
// never ends) or a socket is refused with readFailed, as is a folder.

// Files above this are not read whole into memory unless the reader states a larger size.
inline constexpr qint64 defaultMaximumReadSize = qint64(1) << 30;

struct ReadOptions
{
    // When set, the path must lie below this folder and nothing between them, the file
    // included, may be a symbolic link (FileError::linkRefused names it).
    QString confinedTo {};
    // A file of more bytes is refused (readFailed with EFBIG); one that grows while it is read
    // is never read beyond one byte past this.
    qint64 maximumSize = defaultMaximumReadSize;
};

// The bytes of the file; a folder, a missing file or a read error throws readFailed.
QByteArray readFile(const QString &path, const ReadOptions &options = {});

// Feeds the file to `consume` in pieces of at most `chunkSize` bytes, in order, so that a file
// of any size is never held in memory as a whole (the size limit of the options is not
// applied). An exception of `consume` passes through.
void readFileInChunks(const QString &path, qsizetype chunkSize,
                      const std::function<void(QByteArrayView chunk)> &consume,
                      const ReadOptions &options = {});

// The size in bytes of the item at the path (links followed); attributesFailed when it cannot
// be read.
qint64 fileSize(const QString &path);

// What tells one state of a file (or folder) apart from another, as far as the file system
// records it: its device and inode, and for files also size and modification time. A file
// replaced by a rename gets a new inode; one written in place a new modification time.
struct FileIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    bool isFolder = false;
    qint64 size = 0; // 0 for folders, whose size says nothing about their content
    qint64 modifiedNanoseconds = 0; // 0 for folders, which change whenever an entry does

    bool operator==(const FileIdentity &) const = default;
};

// The identity of the item at the path now (links followed), or none when there is none.
std::optional<FileIdentity> fileIdentity(const QString &path);
// The identity of an open file.
std::optional<FileIdentity> fileIdentity(int descriptor);

} // namespace platform
