/*
 * Makes chains of folders and walks folder trees with plain POSIX calls. createDirectories goes
 * down from the top of the path and names to the caller just the folders its own mkdir made.
 * enumerateDirectory hands its callbacks to a Walker, which reads one folder to the end, closes
 * it, sorts the entries, then visits them in turn and recurses where the options allow. Failures
 * during the walk go to the error callback instead of being thrown, so an unreadable folder does
 * not end it.
 */
#include "Platform/Files/directories.h"

#include "Platform/Files/file-error.h"
#include "Platform/Files/package-types.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <vector>

namespace platform {

void createDirectories(const QString &path, const std::function<void(const QString &)> &created)
{
    const auto fail = [&](int error) {
        throw FileError(FileError::Code::folderCreationFailed,
                        QStringLiteral("Could not create the folder ") + path + QStringLiteral(": ")
                            + QString::fromLocal8Bit(std::strerror(error)),
                        error);
    };
    // Normalizing folds ".." by text, so "/a/./b/../c" is made as "/a/c" and "b" is neither made
    // nor looked up. A trailing slash leaves an empty last part, which the loop skips.
    const std::filesystem::path native
        = std::filesystem::path(QFile::encodeName(path).toStdString()).lexically_normal();
    // The folders from the top down; each missing one is made in turn, so that every folder
    // this call made can be named to the caller.
    std::filesystem::path current;
    for (const std::filesystem::path &part : native) {
        if (part.empty())
            continue;
        current /= part;
        struct stat status;
        // stat follows links, so a link to a folder counts as an existing folder.
        if (::stat(current.c_str(), &status) == 0) {
            if (!S_ISDIR(status.st_mode))
                fail(ENOTDIR);
            continue;
        }
        if (errno != ENOENT)
            fail(errno);
        if (::mkdir(current.c_str(), 0777) != 0) {
            // Another thread or process may have made it in the meantime.
            const int error = errno;
            // After EEXIST a folder is accepted, though not handed to `created`, since another
            // made it; a file, or a link that leads nowhere, is reported as ENOTDIR.
            if (error != EEXIST || ::stat(current.c_str(), &status) != 0
                || !S_ISDIR(status.st_mode))
                fail(error == EEXIST ? ENOTDIR : error);
            continue;
        }
        if (created)
            created(QFile::decodeName(QByteArray::fromStdString(current.string())));
    }
}

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Holds the callbacks by reference, so a Walker must not outlive them; enumerateDirectory uses it
// as a temporary within one call.
class Walker
{
public:
    Walker(DirectoryEnumerationOptions options,
           const std::function<void(const DirectoryEntry &)> &visit,
           const std::function<void(const DirectoryEnumerationError &)> &onError)
        : m_options(options), m_visit(visit), m_onError(onError)
    { }

    bool walk(const QString &folder)
    {
        DIR *dir = ::opendir(QFile::encodeName(folder).constData());
        if (!dir) {
            report(DirectoryEnumerationError::Kind::access, folder, errno);
            return false;
        }
        // Names are read and the folder closed before descending, so the depth of the tree
        // never costs more than one open descriptor.
        std::vector<DirectoryEntry> entries;
        // readdir answers null both at the end and on an error, and only errno tells the two
        // apart; it is cleared again after each entry because the calls in the loop may set it.
        errno = 0;
        while (const dirent *item = ::readdir(dir)) {
            const char *name = item->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                continue;
            if (m_options.testFlag(DirectoryEnumerationOption::skipsHiddenFiles) && name[0] == '.')
                continue;
            DirectoryEntry entry;
            entry.name = QFile::decodeName(name);
            entry.path = folder.endsWith(QLatin1Char('/')) ? folder + entry.name
                                                           : folder + QLatin1Char('/') + entry.name;
            struct stat status;
            // Looks at the item itself, so a link to a folder gets the type symbolicLink and is
            // not entered, which keeps circular links from trapping the walk.
            if (::fstatat(::dirfd(dir), name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
                report(DirectoryEnumerationError::Kind::attributes, entry.path, errno);
            } else {
                entry.type = typeOf(status.st_mode);
                entry.isPackage
                    = entry.type == DirectoryEntry::Type::folder && hasPackageExtension(entry.name);
            }
            // An entry whose attributes could not be read is kept with the type other: it is still
            // visited, but not entered.
            entries.push_back(std::move(entry));
            errno = 0;
        }
        // When reading breaks off midway, the entries gathered so far are still visited and the
        // answer stays true.
        if (errno != 0)
            report(DirectoryEnumerationError::Kind::access, folder, errno);
        ::closedir(dir);

        // QString's < compares code units, so "B" comes before "a" whatever the locale.
        std::sort(entries.begin(), entries.end(),
                  [](const DirectoryEntry &a, const DirectoryEntry &b) { return a.name < b.name; });
        for (const DirectoryEntry &entry : entries) {
            m_visit(entry);
            if (entry.type != DirectoryEntry::Type::folder)
                continue;
            if (entry.isPackage
                && m_options.testFlag(DirectoryEnumerationOption::skipsPackageDescendants))
                continue;
            if (m_options.testFlag(DirectoryEnumerationOption::skipsSubdirectoryDescendants))
                continue;
            // The answer can be dropped, because a subfolder that could not be opened has already
            // been reported.
            walk(entry.path);
        }
        return true;
    }

private:
    static DirectoryEntry::Type typeOf(mode_t mode)
    {
        if (S_ISREG(mode))
            return DirectoryEntry::Type::regularFile;
        if (S_ISDIR(mode))
            return DirectoryEntry::Type::folder;
        if (S_ISLNK(mode))
            return DirectoryEntry::Type::symbolicLink;
        return DirectoryEntry::Type::other;
    }

    void report(DirectoryEnumerationError::Kind kind, const QString &path, int error) const
    {
        if (m_onError)
            m_onError({kind, path, systemReason(error)});
    }

    DirectoryEnumerationOptions m_options;
    const std::function<void(const DirectoryEntry &)> &m_visit;
    const std::function<void(const DirectoryEnumerationError &)> &m_onError;
};

} // namespace

bool enumerateDirectory(const QString &folder, DirectoryEnumerationOptions options,
                        const std::function<void(const DirectoryEntry &)> &visit,
                        const std::function<void(const DirectoryEnumerationError &)> &onError)
{
    return Walker(options, visit, onError).walk(folder);
}

} // namespace platform
