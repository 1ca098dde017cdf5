/*
 * Finds and removes the conflict copies that sync clients leave beside an item, recognised by name
 * alone, and holds the shared provider. A caller lists an item's copies, marks those it has dealt
 * with through setResolved(), and then has the marked ones deleted by removeOtherVersionsOfItem().
 * The marks sit in m_resolved under m_lock; an unmarked copy is never deleted.
 */
#include "Platform/Files/cloud-provider.h"

#include "Platform/Files/file-error.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace platform {

namespace {

std::mutex sharedLock;
std::shared_ptr<CloudProvider> sharedProvider;

// The stem and the extension (with its dot) as the sync clients split a name: at the last dot,
// unless that dot starts the name.
std::pair<QString, QString> splitName(const QString &name)
{
    // "a.tar.gz" gives "a.tar" and ".gz"; ".profile" is all stem.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return {name, QString()};
    return {name.left(dot), name.mid(dot)};
}

QString localPath(const QUrl &url)
{
    QString path = url.toLocalFile();
    // With a slash left at the end, QFileInfo would report an empty file name for a folder.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QRegularExpression conflictCopyPattern(const QString &name)
{
    const auto [stem, extension] = splitName(name);
    // For "notes.txt" this accepts "notes.sync-conflict-12345678-123456-ABCDEFG.txt" and "notes
    // (my conflicted copy 2).txt": the mark stands between stem and extension.
    static const QString marks = QStringLiteral(R"((?:\.sync-conflict-\d{8}-\d{6}-[A-Z0-9]{7}|)"
                                                R"( \((?:[^()]* )?conflicted copy(?: [^()]*)?\)))");
    // Escaping keeps dots and brackets in the item's own name literal.
    return QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(stem) + marks
                              + QRegularExpression::escape(extension) + QStringLiteral("$"));
}

} // namespace

std::shared_ptr<CloudProvider> CloudProvider::shared()
{
    std::lock_guard guard(sharedLock);
    // Made on first use, and again after setShared() was given null.
    if (!sharedProvider)
        sharedProvider = std::make_shared<LinuxCloudProvider>();
    return sharedProvider;
}

void CloudProvider::setShared(std::shared_ptr<CloudProvider> provider)
{
    std::lock_guard guard(sharedLock);
    sharedProvider = std::move(provider);
}

CloudItemStatus LinuxCloudProvider::downloadStatus(const QUrl &) const
{
    return {};
}

void LinuxCloudProvider::startDownloading(const QUrl &) { }

std::optional<QUrl> LinuxCloudProvider::currentVersionOfItem(const QUrl &url) const
{
    if (!url.isLocalFile() || !QFileInfo::exists(localPath(url)))
        return std::nullopt;
    return url;
}

bool LinuxCloudProvider::isConflictCopyName(const QString &candidate, const QString &name)
{
    return conflictCopyPattern(name).match(candidate).hasMatch();
}

std::optional<QList<QUrl>>
LinuxCloudProvider::unresolvedConflictVersionsOfItem(const QUrl &url) const
{
    if (!url.isLocalFile())
        return std::nullopt;
    const QFileInfo item(localPath(url));
    const QDir folder = item.dir();
    // No folder gives nullopt; a folder without copies gives an empty list.
    if (!folder.exists())
        return std::nullopt;
    // The item's folder may hold many thousands of other files: only the names that begin
    // like the item are matched and looked at further, with the pattern made once.
    const QString itemName = item.fileName();
    const QString stem = splitName(itemName).first;
    const QRegularExpression pattern = conflictCopyPattern(itemName);
    QFileInfoList copies;
    // Hidden is needed for copies of dot files, System for links whose target is gone.
    const QStringList names = folder.entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString &name : names) {
        if (name.startsWith(stem) && pattern.match(name).hasMatch())
            copies.append(QFileInfo(folder, name));
    }
    // Oldest first; equal times by name, last first (as a reversed listing by time gives).
    std::sort(copies.begin(), copies.end(), [](const QFileInfo &a, const QFileInfo &b) {
        const QDateTime timeA = a.lastModified();
        const QDateTime timeB = b.lastModified();
        if (timeA != timeB)
            return timeA < timeB;
        return a.fileName() > b.fileName();
    });
    QList<QUrl> versions;
    // Locked only now, so the folder listing and sorting do not hold up other threads.
    std::lock_guard guard(m_lock);
    for (const QFileInfo &entry : std::as_const(copies)) {
        const QUrl version = QUrl::fromLocalFile(entry.absoluteFilePath());
        // A mark hides a copy only when its URL equals the absolute one built here.
        if (!m_resolved.contains(version))
            versions.append(version);
    }
    return versions;
}

void LinuxCloudProvider::setResolved(const QUrl &version)
{
    std::lock_guard guard(m_lock);
    if (!m_resolved.contains(version))
        m_resolved.append(version);
}

void LinuxCloudProvider::removeOtherVersionsOfItem(const QUrl &url)
{
    const QString name = QFileInfo(localPath(url)).fileName();
    QList<QUrl> resolved;
    {
        std::lock_guard guard(m_lock);
        // Works on a snapshot, so the lock is not held during slow removals; a mark added
        // meanwhile waits for the next call.
        resolved = m_resolved;
    }
    QStringList failed;
    for (const QUrl &version : resolved) {
        const QString path = localPath(version);
        // Marks of other items, or of a same-named item in another folder, are passed over and
        // kept.
        if (!isConflictCopyName(QFileInfo(path).fileName(), name)
            || QFileInfo(path).dir() != QFileInfo(localPath(url)).dir())
            continue;
        const QFileInfo info(path);
        // A copy already gone counts as removed. A link to a folder goes to QFile::remove(), which
        // deletes the link and not the folder's contents.
        const bool removed = !info.exists()
            || (info.isDir() && !info.isSymLink() ? QDir(path).removeRecursively()
                                                  : QFile::remove(path));
        if (!removed) {
            // The mark stays, so a later call tries this copy again; the error is thrown only
            // after the others have had their turn.
            failed.append(path);
            continue;
        }
        std::lock_guard guard(m_lock);
        m_resolved.removeAll(version);
    }
    if (!failed.isEmpty())
        throw FileError(
            FileError::Code::writeFailed,
            QStringLiteral("Could not remove %1").arg(failed.join(QStringLiteral(", "))));
}

} // namespace platform
