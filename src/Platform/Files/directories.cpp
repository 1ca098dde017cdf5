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
#include <system_error>
#include <vector>

namespace platform {

void createDirectories(const QString &path)
{
    std::error_code error;
    const std::filesystem::path native(QFile::encodeName(path).toStdString());
    std::filesystem::create_directories(native, error);
    if (!error && !std::filesystem::is_directory(native, error))
        error = std::make_error_code(std::errc::not_a_directory);
    if (error) {
        throw FileError(FileError::Code::folderCreationFailed,
                        QStringLiteral("Could not create the folder ") + path + QStringLiteral(": ")
                            + QString::fromLocal8Bit(error.message()),
                        error.value());
    }
}

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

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
            if (::fstatat(::dirfd(dir), name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
                report(DirectoryEnumerationError::Kind::attributes, entry.path, errno);
            } else {
                entry.type = typeOf(status.st_mode);
                entry.isPackage
                    = entry.type == DirectoryEntry::Type::folder && hasPackageExtension(entry.name);
            }
            entries.push_back(std::move(entry));
            errno = 0;
        }
        if (errno != 0)
            report(DirectoryEnumerationError::Kind::access, folder, errno);
        ::closedir(dir);

        std::sort(entries.begin(), entries.end(),
                  [](const DirectoryEntry &a, const DirectoryEntry &b) { return a.name < b.name; });
        for (const DirectoryEntry &entry : entries) {
            m_visit(entry);
            if (entry.type != DirectoryEntry::Type::folder)
                continue;
            if (entry.isPackage
                && m_options.testFlag(DirectoryEnumerationOption::skipsPackageDescendants))
                continue;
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
