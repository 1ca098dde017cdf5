#pragma once

#include <QFlags>
#include <QString>
#include <functional>

namespace platform {

// Creates the folder and every missing parent with default permissions; an existing folder
// is left alone. Each folder this call made is handed to `created` (which may be empty), top
// down. Throws FileError::folderCreationFailed (with the system's reason) when that is not
// possible, for example when a file lies at the path or at a parent.
void createDirectories(const QString &path,
                       const std::function<void(const QString &created)> &created = {});

// One item met by enumerateDirectory. Symbolic links are reported as links, never followed.
struct DirectoryEntry
{
    enum class Type { regularFile, folder, symbolicLink, other };

    QString path;
    QString name;
    Type type = Type::other; // other also when the type could not be read
    bool isPackage = false; // a folder with a package extension
};

// Why an item could not be enumerated.
struct DirectoryEnumerationError
{
    enum class Kind {
        access, // a folder (the start folder included) could not be opened or read
        attributes, // an item's type could not be read
    };

    Kind kind;
    QString path;
    QString reason;
};

enum class DirectoryEnumerationOption {
    skipsHiddenFiles = 0x1, // names starting with "." are not visited nor entered
    skipsPackageDescendants = 0x2, // packages are visited but not entered
    skipsSubdirectoryDescendants = 0x4, // only the start folder's own entries are visited
};
Q_DECLARE_FLAGS(DirectoryEnumerationOptions, DirectoryEnumerationOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(DirectoryEnumerationOptions)

// Visits every item below `folder` depth-first, a folder before its contents, the entries of
// each folder in the order of their names. The start folder itself is not visited. Errors are
// handed to `onError` (which may be empty) and the walk goes on. Answers false when the start
// folder could not be opened at all.
bool enumerateDirectory(const QString &folder, DirectoryEnumerationOptions options,
                        const std::function<void(const DirectoryEntry &)> &visit,
                        const std::function<void(const DirectoryEnumerationError &)> &onError);

} // namespace platform
