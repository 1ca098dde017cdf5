#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <optional>

namespace platform {

// Whole-file reading with the system's reasons for failure. Every function throws FileError
// (readFailed or attributesFailed) with the errno value; a descriptor that was opened is
// always closed. Safe on any thread.

// The bytes of the file; a folder, a missing file or a read error throws readFailed.
QByteArray readFile(const QString &path);

// Feeds the file to `consume` in pieces of at most `chunkSize` bytes, in order, so that a file
// of any size is never held in memory as a whole. An exception of `consume` passes through.
void readFileInChunks(const QString &path, qsizetype chunkSize,
                      const std::function<void(QByteArrayView chunk)> &consume);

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
