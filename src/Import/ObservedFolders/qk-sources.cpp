#include "Import/ObservedFolders/qk-sources.h"

#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/source-schema.h"
#include "Import/ObservedFolders/directory-observer.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/files.h"
#include "Libs/Extensions/notification-names.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Foundation/notification-center.h"
#include "Platform/QebKit/qeb-localize.h"
#include "Platform/Store/managed-object-context.h"

#include <QSet>

QKSources::QKSources(std::weak_ptr<QKFolvaraLibrary> library) : m_library(std::move(library)) { }

QKSources::~QKSources()
{
    vqLog().debug(QStringLiteral("#deinit"));
}

void QKSources::addTrackedFolder(const QUrl &folder, bool)
{
    const auto library = m_library.lock();
    const auto moc = library ? library->mainContext() : nullptr;
    if (!moc) {
        vqLog().warning(
            QStringLiteral("#source Cannot add tracked folder: library or moc is nil."));
        return;
    }
    const std::optional<QString> path = vqGetNormalizedPath(folder.toLocalFile());
    std::shared_ptr<SourceSchema> source;
    try {
        source = vqInsertRecord<SourceSchema>(*moc);
    } catch (const std::exception &) { }
    if (!source) {
        vqLog().error(QStringLiteral("#source Failed to create new SourceSchema object."));
        return;
    }
    const QString name = vqGetLastPathComponent(path).value_or(QString());
    source->setTitle(name.isEmpty() ? platform::lc(QStringLiteral("source.new")) : name);
    source->setFolderPath(path);
    source->setActive(true);
    if (const auto bookmark = vqFileSecureBookmarkData(folder))
        source->setPattern(QString::fromLatin1(bookmark->toBase64()));
    else
        vqLog().warning(QStringLiteral("#source Failed to create bookmark for path: ")
                        + path.value_or(QString()));
    vqSaveAndHandleError(*moc);
    platform::NotificationCenter::defaultCenter().post(
        NotificationName::vqWillUpdateWatchedFoldersList);
    updateFileObservers();
}

void QKSources::removeTrackedFolders(const std::vector<std::shared_ptr<SourceSchema>> &sources)
{
    const auto library = m_library.lock();
    const auto moc = library ? library->mainContext() : nullptr;
    if (!moc || sources.empty())
        return;
    for (const auto &source : sources) {
        source->setVqIsDeleted(true);
        SourceSchema::removeCachedURL(source->uid());
    }
    vqSaveAndHandleError(*moc);
    platform::NotificationCenter::defaultCenter().post(
        NotificationName::vqWillUpdateWatchedFoldersList);
    updateFileObservers();
}

QStringList QKSources::getSourceFilePaths() const
{
    const auto library = m_library.lock();
    const auto moc = library ? library->mainContext() : nullptr;
    if (!moc) {
        vqLog().debug(
            QStringLiteral("#source Cannot get source file paths: library or moc is nil."));
        return {};
    }
    QStringList paths;
    for (const auto &source : SourceSchema::vqAllActiveWithMoc(*moc)) {
        const std::optional<QUrl> url = source->folderURL();
        const std::optional<QString> path
            = url ? vqGetNormalizedPath(url->toLocalFile()) : std::nullopt;
        if (path && !paths.contains(*path))
            paths.append(*path);
    }
    vqLog().info(QStringLiteral("#source Unique source paths: ")
                 + paths.join(QStringLiteral(", ")));
    return paths;
}

void QKSources::updateFileObservers()
{
    m_folderObserver.reset();
    const QStringList paths = getSourceFilePaths();
    if (paths.isEmpty()) {
        vqLog().info(
            QStringLiteral("#source No source file paths to observe. Skipping observer setup."));
        return;
    }
    m_folderObserver = std::make_unique<DirectoryObserver>(
        [this](const QStringList &files) { filesObserved(files); });
    m_folderObserver->observe(paths);
}

void QKSources::filesObserved(const QStringList &paths)
{
    vqLog().info(QStringLiteral("#source File observer presents ") + QString::number(paths.size())
                 + QStringLiteral(" files."));
}
