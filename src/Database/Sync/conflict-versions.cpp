/*
 * Folds the files of a folder's conflict versions back into that folder. The work starts from the
 * URL of a local folder: the cloud provider confirms that it is the current version and lists the
 * unresolved ones, and each version is then walked file by file. A version is marked resolved only
 * when its walk reports no failure, and the provider is asked to remove versions after the last
 * walk. Versions are merged in the listed order, so a file copied from one is already in place
 * when the next is compared.
 */
#include "Database/Sync/conflict-versions.h"

#include "Libs/Extensions/display-path.h"
#include "Libs/Extensions/files.h"
#include "Libs/Extensions/help-link.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Files/atomic-write.h"
#include "Platform/Files/cloud-provider.h"
#include "Platform/Files/file-io.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace {

// Strips trailing slashes so that a relative path can be joined with exactly one: "/a/b//" gives
// "/a/b", while the root "/" stays as it is.
QString folderPath(const QUrl &url)
{
    QString path = url.toLocalFile();
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString urlText(const std::optional<QUrl> &url)
{
    return url ? url->toString() : QStringLiteral("nil");
}

// Whether the current folder needs the source's file at the destination.
bool needsCopy(const QFileInfo &source, const QString &destination)
{
    // Links are not followed: a version must not bring in files from outside itself.
    if (source.isSymLink() || !source.isFile() || !source.isReadable())
        return false;
    const QFileInfo target(destination);
    // exists() follows links, so a dangling link looks missing; the isSymLink test keeps it from
    // counting as a plain gap and leaves it to the readability check below.
    if (!target.exists() && !target.isSymLink())
        return true;
    if (target.isDir())
        return true;
    return !vqIsReadableFile(QUrl::fromLocalFile(destination));
}

} // namespace

bool mergeConflictFile(const QUrl &from, const QUrl &to)
{
    const QString source = folderPath(from);
    const QString destination = folderPath(to);
    if (!QFileInfo(source).isDir())
        return false;
    bool complete = true;
    // Hidden and system entries are included so that dot files are merged too. Folders are listed
    // as well, but needsCopy refuses them because they are not files.
    QDirIterator entries(source,
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString sourcePath = entries.next();
        // With source "/v/1" and destination "/lib", the entry "/v/1/a/b.json" goes to
        // "/lib/a/b.json".
        const QString relative = QDir(source).relativeFilePath(sourcePath);
        const QString destinationPath = destination + QLatin1Char('/') + relative;
        if (!needsCopy(entries.fileInfo(), destinationPath))
            continue;
        // Caught per file, so one failure does not stop the remaining copies; it only makes the
        // final result false.
        try {
            const QByteArray bytes = platform::readFile(sourcePath, {.confinedTo = source});
            if (bytes.isEmpty())
                continue;
            vqLog().user(QStringLiteral("iCloud: Writing %1 from conflict version.")
                             .arg(QFileInfo(destinationPath).fileName()));
            platform::writeFileAtomically(destinationPath, bytes, {.confinedTo = destination});
        } catch (const std::exception &error) {
            complete = false;
            vqLog().userWarn(
                QStringLiteral("iCloud: Failed to merge conflict file to %1: %2")
                    .arg(vqDisplayPath(destinationPath), QString::fromUtf8(error.what())),
                vqHelpLink(u"icloud"));
        }
    }
    return complete;
}

void removeOtherVersions(const QUrl &url)
{
    try {
        platform::CloudProvider::shared()->removeOtherVersionsOfItem(url);
    } catch (const std::exception &error) {
        vqLog().error(QStringLiteral("🪢 Failed to remove other versions at %1: %2")
                          .arg(url.toString(), QString::fromUtf8(error.what())));
    }
}

bool resolveConflictsAt(const QUrl &localURL)
{
    const std::shared_ptr<platform::CloudProvider> cloud = platform::CloudProvider::shared();
    const std::optional<QUrl> current = cloud->currentVersionOfItem(localURL);
    // Both sides lose their trailing slash first, because a folder's URL may come with or without
    // one and would otherwise compare as different.
    if (!current
        || current->adjusted(QUrl::StripTrailingSlash)
            != localURL.adjusted(QUrl::StripTrailingSlash)) {
        vqLog().warning(
            QStringLiteral("Not current url %1 vs. %2").arg(localURL.toString(), urlText(current)));
        return false;
    }
    const std::optional<QList<QUrl>> versions = cloud->unresolvedConflictVersionsOfItem(localURL);
    if (!versions || versions->isEmpty())
        return false;
    QStringList names;
    for (const QUrl &version : *versions)
        names.append(version.toString());
    vqLog().user(QStringLiteral("iCloud: Conflicting file version detected: ")
                 + names.join(QStringLiteral(", ")));
    for (const QUrl &version : *versions) {
        if (mergeConflictFile(version, localURL))
            cloud->setResolved(version);
    }
    // Has to come after the loop, since merging reads the files out of the versions themselves.
    removeOtherVersions(localURL);
    return true;
}
