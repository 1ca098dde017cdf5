#pragma once

#include "Platform/Files/file-error.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace platform {

// An open file descriptor, closed with its holder.
class Descriptor
{
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : m_fd(fd) { }
    ~Descriptor() { reset(); }
    Descriptor(Descriptor &&other) noexcept : m_fd(other.release()) { }
    Descriptor &operator=(Descriptor &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = other.release();
        }
        return *this;
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset();

private:
    int m_fd = -1;
};

// The folder that holds a file, open, and the file's name in it: what an open, a rename or a
// link below it is done relative to, so that no path is looked up twice.
struct ParentFolder
{
    Descriptor folder;
    QString folderPath;
    QByteArray name; // the last component of the path, in the file system's encoding
};

// Opens the folder that holds `path`.
//
// With a `root`, `path` must lie below it, and every folder between the root and the file is
// opened one at a time, relative to the one before, without following a symbolic link: a
// folder that someone replaced by a link (to a place outside the root) is refused with
// FileError::linkRefused naming it, before anything is read or written through it. The root
// itself may be reached through links (the user chose it as it is). Without a root the folder
// is opened as the system finds it, links followed.
//
// With `create`, missing folders (the root included) are made, each handed to `created` (which
// may be empty), top down; otherwise a missing one fails. Other failures throw FileError with
// `failure` as code and the system's reason. Safe on any thread.
ParentFolder openParentFolder(const QString &path, const QString &root, bool create,
                              FileError::Code failure,
                              const std::function<void(const QString &created)> &created = {});

// Throws FileError::linkRefused when the item `name` in the open folder is a symbolic link;
// `path` names it in the message.
void refuseLink(const ParentFolder &parent, const QString &path);

// Whether an open of `name` in the folder that failed with `error` failed because the item is a
// symbolic link (opened with O_NOFOLLOW).
bool failedOnLink(int folder, const QByteArray &name, int error);

// The refusal of a link below a root.
[[noreturn]] void throwLinkRefused(const QString &path);

} // namespace platform
