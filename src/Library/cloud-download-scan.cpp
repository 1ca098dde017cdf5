/*
 * Walks a local folder and lists the files whose cloud status says that the local copy is missing
 * or out of date. The recursive walk() collects into one shared list, and its return value only
 * says whether to go on. Both entry points use it: one for the list, the other for a yes or no
 * that ends at the first hit.
 */
#include "Library/cloud-download-scan.h"

#include "Libs/LoggingCommon/logger.h"
#include "Platform/Files/cloud-provider.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool needsDownload(const platform::CloudProvider &cloud, const QFileInfo &file)
{
    const platform::CloudItemStatus item
        = cloud.downloadStatus(QUrl::fromLocalFile(file.filePath()));
    // No status means there is nothing to wait for, so the file is not listed.
    return item.status && *item.status != platform::CloudDownloadStatus::current;
}

// Depth first, in name order, so the walk is the same on every run.
bool walk(const platform::CloudProvider &cloud, const QString &path, bool stopAtFirst,
          const std::function<bool()> &isCancelled, const QStringList &excluded, QList<QUrl> &found)
{
    // Leaving out symbolic links keeps the walk inside the folder and free of cycles.
    const QFileInfoList entries = QDir(path).entryInfoList(
        QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (isCancelled && isCancelled())
            return false;
        if (entry.isDir()) {
            // Only the folder's name is lowered, not the list: "Assets" matches an entry "assets",
            // but an entry "Assets" would match nothing.
            const QString name = entry.fileName().toLower();
            if (excluded.contains(name)) {
                vqLog().debug(QStringLiteral("#icloud Skipping excluded directory: ") + name);
                continue;
            }
            // False means stop, not failure. It is passed up through each level, so a cancel or a
            // first hit deep down ends the whole walk.
            if (!walk(cloud, entry.filePath(), stopAtFirst, isCancelled, excluded, found))
                return false;
        } else if (entry.isFile() && needsDownload(cloud, entry)) {
            found.append(QUrl::fromLocalFile(entry.filePath()));
            if (stopAtFirst)
                return false;
        }
    }
    return true;
}

} // namespace

QList<QUrl> vqCollectFilesNeedingDownload(const QUrl &folder, bool stopAtFirst,
                                          const std::function<bool()> &isCancelled,
                                          const QStringList &excluded)
{
    QList<QUrl> found;
    const std::shared_ptr<platform::CloudProvider> cloud = platform::CloudProvider::shared();
    // Without a provider, or for a URL that is not a local file, the result is an empty list.
    if (cloud && folder.isLocalFile())
        walk(*cloud, folder.toLocalFile(), stopAtFirst, isCancelled, excluded, found);
    return found;
}

bool vqDirectoryNeedsICloudDownload(const QUrl &folder)
{
    const QList<QUrl> found = vqCollectFilesNeedingDownload(folder, true);
    if (found.isEmpty())
        return false;
    vqLog().info(QStringLiteral("#icloud Found file needing download: ")
                 + QFileInfo(found.first().toLocalFile()).fileName());
    return true;
}
