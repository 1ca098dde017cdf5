#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <optional>

// Stateless file and path helpers; safe on any thread. Folder creation throws; everything
// else answers an empty or absent result and logs the cases named below.

// The relative path of file number `index` in a numbered series spread over nested folders of
// at most `maxEntriesPerFolder` entries (every caller passes 1000): the number of base-M digit
// groups, then the groups, most significant first. With M = 1000: 5 → 1/5, 1234 → 2/1/234,
// 1000000 → 3/1/0/0. A negative index or a folder size below 2 logs an error and gives an
// empty list, which callers treat as "no path".
QStringList vqDistributedFilePath(qint64 index, qint64 maxEntriesPerFolder);

// The absolute path with symbolic links resolved and "." and ".." folded (a relative input
// is taken relative to the current folder); nothing for an absent or blank input. Blanks at
// the ends of a non-blank input are kept.
std::optional<QString> vqGetNormalizedPath(const std::optional<QString> &path);

// The last path component ("/a/b/" gives "b", "/" gives "/"); nothing, with a warning, for an
// absent or empty input. White space counts as content.
std::optional<QString> vqGetLastPathComponent(const std::optional<QString> &path);

// Predicates on file URLs; false at once for other schemes. Symbolic links are followed.
bool vqIsExistingFile(const QUrl &url); // exists and is not a folder
bool vqIsReadableFile(const QUrl &url); // vqIsExistingFile and readable by the process
bool vqIsExistingFolder(const QUrl &url); // exists and is a folder
bool vqIsPackage(const QUrl &url); // an existing folder that is a package

// Creates the folder with its missing parents unless something (a folder or a file) exists at
// its path; answers the URL. A URL that is not a file URL logs an error "<url> is not a file
// URL" and throws VqThrowException with that message; a failure to create throws
// platform::FileError.
QUrl vqEnsureFolder(const QUrl &url);

// vqEnsureFolder for the folder that contains the file; the file itself is not created.
void vqEnsureFolderForFile(const QUrl &url);

// The regular files below the folder, package contents included, hidden items (and their
// contents) never; with ignoringSystemFiles also not "Thumbs.db", "desktop.ini" and names
// ending in ".tmp" (case-sensitive). Links are not counted. Unreadable items are logged as
// warnings and skipped; a folder that cannot be read counts 0.
qint64 vqCountFilesRecursively(const QUrl &folder, bool ignoringSystemFiles);

// The visible regular files below the folder, depth-first and by name, without hidden items,
// files named "Icon" and the contents of packages. Unreadable items are logged as warnings
// and skipped; a folder that cannot be read lists nothing.
QList<QUrl> vqListAllVisibleFiles(const QUrl &folder);

// A file URL gives its path, a text itself; anything else (absent, another scheme, another
// type) nothing.
std::optional<QString> vqPathFromAny(const QVariant &value);

// A file URL unchanged; bookmark bytes resolved (bytes that are no bookmark give nothing and a
// warning); a non-empty text the file URL of that path, made absolute against the current
// folder, whether or not anything exists there; anything else nothing.
std::optional<QUrl> vqFileURLFromAny(const QVariant &value);

// Bookmark bytes for an existing item, which vqFileURLFromAny turns back into the same file
// URL; nothing for an absent URL, and nothing with a warning when no bookmark can be made.
std::optional<QByteArray> vqFileSecureBookmarkData(const std::optional<QUrl> &url);
