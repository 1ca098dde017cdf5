/*
 * Splits numbered files over folders, normalises and takes apart paths, tests and creates folders,
 * walks directory trees, and turns loosely typed values or bookmark bytes into file URLs. The work
 * on disk goes mostly to the platform layer; the helpers here add checks, log texts and the choice
 * between an empty answer and an exception. The functions share no state of their own, but
 * relative paths depend on the process's current folder at the time of the call.
 */
#include "Libs/Extensions/files.h"

#include "Libs/LoggingCommon/logger.h"
#include "Libs/LoggingCommon/vq-throw-exception.h"
#include "Platform/Files/bookmark.h"
#include "Platform/Files/directories.h"
#include "Platform/Files/file-error.h"
#include "Platform/Files/package-types.h"
#include "Platform/QebKit/qeb-file-manager.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <array>

namespace {

QString urlText(const QString &path)
{
    return QUrl::fromLocalFile(path).toString();
}

// The logging error handler of the counting and listing walks, in the caller's name.
std::function<void(const platform::DirectoryEnumerationError &)>
enumerationLogger(QString accessPrefix, QString attributesPrefix,
                  std::source_location at = std::source_location::current())
{
    // As a default argument, the source location is taken where enumerationLogger is called, so
    // the warning names the function that walks. Everything is captured by copy because the
    // handler is used after this call has returned.
    return [=](const platform::DirectoryEnumerationError &error) {
        const bool access = error.kind == platform::DirectoryEnumerationError::Kind::access;
        vqLog().log(VqLogLevel_warning,
                    (access ? accessPrefix : attributesPrefix) + urlText(error.path)
                        + QStringLiteral(": ") + error.reason,
                    {}, at);
    };
}

// The part of the path that exists has its links resolved; the rest stays as written, as
// the platform's link resolution does.
QString resolvingSymlinks(const QString &absolutePath)
{
    // Walks down from the root to the first part that does not exist. A dangling link counts as
    // not existing, since the test follows links, and so stays as written.
    const QStringList parts = absolutePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString existing = QStringLiteral("/");
    qsizetype present = 0;
    for (; present < parts.size(); ++present) {
        const QString candidate
            = (existing.endsWith(QLatin1Char('/')) ? existing : existing + QLatin1Char('/'))
            + parts[present];
        if (!QFileInfo::exists(candidate))
            break;
        existing = candidate;
    }
    // An empty answer means the path could not be resolved, for instance because it vanished after
    // the test above; the unresolved text is used then.
    QString resolved = QFileInfo(existing).canonicalFilePath();
    if (resolved.isEmpty())
        resolved = existing;
    const QString rest = parts.mid(present).join(QLatin1Char('/'));
    return rest.isEmpty() ? resolved : resolved + QLatin1Char('/') + rest;
}

// Callers pass their own location so that the log entry points to them. The check has to come
// before toLocalFile(), which gives an empty path for other schemes.
void requireFileUrl(const QUrl &url, const std::source_location &at)
{
    if (url.isLocalFile())
        return;
    const QString message = url.toString() + QStringLiteral(" is not a file URL");
    vqLog().log(VqLogLevel_error, message, {}, at);
    throw VqThrowException(message);
}

void createFolderUnlessPresent(const QString &path)
{
    if (!QFileInfo::exists(path))
        platform::createDirectories(path);
}

bool isSystemFileName(const QString &name)
{
    static const std::array<QString, 2> exactNames {QStringLiteral("Thumbs.db"),
                                                    QStringLiteral("desktop.ini")};
    return name.startsWith(QLatin1Char('.')) || name.endsWith(QLatin1String(".tmp"))
        || std::find(exactNames.begin(), exactNames.end(), name) != exactNames.end();
}

// Keeps log lines short: 40 bytes are shown as their length, the first 32 bytes in hex and "...";
// up to 32 bytes are shown whole.
QString describeBytes(const QByteArray &bytes)
{
    constexpr qsizetype shown = 32;
    return QStringLiteral("{length = %1, bytes = 0x%2%3}")
        .arg(bytes.size())
        .arg(QString::fromLatin1(bytes.left(shown).toHex()))
        .arg(bytes.size() > shown ? QStringLiteral("...") : QString());
}

} // namespace

QStringList vqDistributedFilePath(qint64 index, qint64 maxEntriesPerFolder)
{
    if (index < 0) {
        vqLog().error(QStringLiteral("Only numbers >= 0 supported"));
        return {};
    }
    // With a size of 1 the division below would never shrink the index and the loop would not end;
    // 0 would divide by zero.
    if (maxEntriesPerFolder < 2) {
        vqLog().error(
            QStringLiteral("Only folder sizes >= 2 supported, not %1").arg(maxEntriesPerFolder));
        return {};
    }
    QStringList components;
    // Takes the digits from the least significant end, so each goes in front: 305 with size 10
    // gives 5, then 0, then 3, that is 3/0/5. The body runs once even for index 0, which needs the
    // digit "0".
    do {
        components.prepend(QString::number(index % maxEntriesPerFolder));
        index /= maxEntriesPerFolder;
    } while (index > 0);
    // The leading digit count keeps series of different length apart. Without it, with size 1000,
    // file 1 would be "1" and file 1000 "1/0", so the same name would have to be a file and a
    // folder.
    components.prepend(QString::number(components.size()));
    return components;
}

std::optional<QString> vqGetNormalizedPath(const std::optional<QString> &path)
{
    if (!path || path->trimmed().isEmpty())
        return std::nullopt;
    // Links are resolved before ".." is folded. If "/a/link" points to "/b/c", then "/a/link/../x"
    // means "/b/x"; folding the text first would give "/a/x".
    const QString normalized
        = QDir::cleanPath(resolvingSymlinks(QDir::current().absoluteFilePath(*path)));
    if (normalized.trimmed().isEmpty()) {
        vqLog().warning(QStringLiteral("vqNormalizePath resulted in empty path for input '") + *path
                        + QLatin1Char('\''));
        return std::nullopt;
    }
    if (!normalized.startsWith(QLatin1Char('/'))) {
        vqLog().warning(QStringLiteral("vqNormalizePath resulted in relative path for input '")
                        + *path + QStringLiteral("': ") + normalized);
        return std::nullopt;
    }
    return normalized;
}

std::optional<QString> vqGetLastPathComponent(const std::optional<QString> &path)
{
    if (!path || path->isEmpty()) {
        vqLog().warning(QStringLiteral("vqLastPathComponent received nil or empty path"));
        return std::nullopt;
    }
    // Trailing slashes are skipped first. For "/a/b/" end becomes 4, the slash before it is at 2,
    // so start is 3 and the result "b". A path made only of slashes leaves end at 0.
    qsizetype end = path->size();
    while (end > 0 && path->at(end - 1) == QLatin1Char('/'))
        --end;
    if (end == 0)
        return QStringLiteral("/");
    // Without a slash lastIndexOf gives -1, so start is 0 and the whole name is returned.
    const qsizetype start = path->lastIndexOf(QLatin1Char('/'), end - 1) + 1;
    return path->mid(start, end - start);
}

bool vqIsExistingFile(const QUrl &url)
{
    return platform::QebFileManager::defaultManager().qkIsFile(url);
}

bool vqIsReadableFile(const QUrl &url)
{
    // The first test also keeps out folders, which can be readable too, and URLs of other schemes.
    return vqIsExistingFile(url) && QFileInfo(url.toLocalFile()).isReadable();
}

bool vqIsExistingFolder(const QUrl &url)
{
    return platform::QebFileManager::defaultManager().qkIsDir(url);
}

bool vqIsPackage(const QUrl &url)
{
    return url.isLocalFile() && platform::isPackageFolder(url.toLocalFile());
}

QUrl vqEnsureFolder(const QUrl &url)
{
    requireFileUrl(url, std::source_location::current());
    createFolderUnlessPresent(url.toLocalFile());
    return url;
}

void vqEnsureFolderForFile(const QUrl &url)
{
    requireFileUrl(url, std::source_location::current());
    // The folder is found from the text alone: "/a/b/c.txt" gives "/a/b". With a trailing slash,
    // "/a/b/" also gives "/a/b", so b itself would be created.
    createFolderUnlessPresent(QFileInfo(url.toLocalFile()).absolutePath());
}

qint64 vqCountFilesRecursively(const QUrl &folder, bool ignoringSystemFiles)
{
    if (!folder.isLocalFile())
        return 0;
    qint64 count = 0;
    platform::enumerateDirectory(
        folder.toLocalFile(), platform::DirectoryEnumerationOption::skipsHiddenFiles,
        [&](const platform::DirectoryEntry &entry) {
            // Folders and links are reported to this callback too; only regular files count.
            if (entry.type != platform::DirectoryEntry::Type::regularFile)
                return;
            if (ignoringSystemFiles && isSystemFileName(entry.name))
                return;
            ++count;
        },
        enumerationLogger(QStringLiteral("#sync #count Error accessing "),
                          QStringLiteral("#sync #count Error getting file attributes for ")));
    return count;
}

QList<QUrl> vqListAllVisibleFiles(const QUrl &folder)
{
    // An absent list becomes an empty one, so callers cannot tell an unreadable folder from one
    // without visible files.
    return platform::QebFileManager::defaultManager()
        .qkListAllVisibleFilesInSubFolders(
            folder,
            enumerationLogger(QStringLiteral("#files Error accessing "),
                              QStringLiteral("#files Error getting resource values for ")))
        .value_or(QList<QUrl>());
}

std::optional<QString> vqPathFromAny(const QVariant &value)
{
    // The stored type decides, without conversion: a text is returned as it is, even when it is
    // empty, relative or looks like a URL.
    switch (value.typeId()) {
    case QMetaType::QUrl: {
        const QUrl url = value.toUrl();
        if (url.isLocalFile())
            return url.toLocalFile();
        return std::nullopt;
    }
    case QMetaType::QString:
        return value.toString();
    default:
        return std::nullopt;
    }
}

std::optional<QUrl> vqFileURLFromAny(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QUrl: {
        const QUrl url = value.toUrl();
        if (url.isLocalFile())
            return url;
        return std::nullopt;
    }
    // Raw bytes are taken as bookmark data, never as an encoded path. A failed resolution is an
    // expected outcome, so the exception ends here as a warning.
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        try {
            return platform::urlByResolvingBookmarkData(bytes);
        } catch (const platform::FileError &error) {
            vqLog().warning(QStringLiteral("vqFileURL bookmark extraction for ")
                            + describeBytes(bytes) + QStringLiteral(" failed: ") + error.message());
            return std::nullopt;
        }
    }
    case QMetaType::QString: {
        const QString path = value.toString();
        // An empty text would otherwise name the current folder. Blanks are not empty and count as
        // a file name, unlike in vqGetNormalizedPath.
        if (path.isEmpty())
            return std::nullopt;
        // Links and ".." stay in the path; callers that compare paths need vqGetNormalizedPath as
        // well.
        return QUrl::fromLocalFile(QDir::current().absoluteFilePath(path));
    }
    default:
        return std::nullopt;
    }
}

std::optional<QByteArray> vqFileSecureBookmarkData(const std::optional<QUrl> &url)
{
    if (!url)
        return std::nullopt;
    // Only platform::FileError becomes an absent result; other exceptions pass on to the caller.
    try {
        return platform::bookmarkData(*url);
    } catch (const platform::FileError &error) {
        vqLog().warning(QStringLiteral("vqFileSecureBookmark creation for ") + url->toString()
                        + QStringLiteral(" failed: ") + error.message());
        return std::nullopt;
    }
}
