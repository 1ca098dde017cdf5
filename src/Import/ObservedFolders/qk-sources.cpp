/*
 * Connects the folders a user tracks with the library's import. The active source records decide
 * which folders are watched, and updateFileObservers rebuilds the observer from them after a
 * start, an addition or a removal. Reported files wait for a pause in filesObserved, are checked
 * for being complete in importSettledFiles, and go to the import module together with the settings
 * of their folder. The library is held weakly and locked again where it is needed, since it may
 * close during a pause or a question. Pauses and postponed questions hang on m_context, so
 * replacing or destroying it cancels them.
 */
#include "Import/ObservedFolders/qk-sources.h"

#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/source-schema.h"
#include "Import/ObservedFolders/directory-observer.h"
#include "Import/import-library.h"
#include "Import/qk-import-session.h"
#include "Import/qk-import.h"
#include "Libs/Extensions/display-path.h"
#include "Libs/Extensions/files.h"
#include "Libs/Extensions/launch-modifiers.h"
#include "Libs/Extensions/notification-names.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Foundation/alert-presenter.h"
#include "Platform/Foundation/notification-center.h"
#include "Platform/Foundation/user-defaults.h"
#include "Platform/QebKit/qeb-localize.h"
#include "Platform/Store/managed-object-context.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>

namespace {

// A path lies in a folder when the folder's components begin it: "/In/a.pdf" is in "/In", not
// in "/Inbox".
bool isInFolder(const QString &path, const QString &folder)
{
    // Equal paths are handled first, so a longer path that starts with the folder has a character
    // at folder.size(). For "/In" that is index 3: "/" in "/In/a.pdf", but "b" in "/Inbox". A
    // folder that ends in "/", such as the root, needs no such test.
    return path == folder
        || (path.startsWith(folder)
            && (folder.endsWith(QLatin1Char('/')) || path.at(folder.size()) == QLatin1Char('/')));
}

// No component of the path begins with ".": hidden files and the contents of hidden folders
// (where delete after import may put imported files) are never imported.
bool isVisiblePath(const QString &path)
{
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return std::none_of(parts.begin(), parts.end(),
                        [](const QString &part) { return part.startsWith(QLatin1Char('.')); });
}

// The returned pointer keeps the library alive while the caller works with it. Null when the
// library is gone, not ready or without a main context.
std::shared_ptr<ImportLibrary> readyLibrary(const std::weak_ptr<ImportLibrary> &weak)
{
    const auto library = weak.lock();
    return library && library->libraryState() == LibraryState::ready && library->mainContext()
        ? library
        : nullptr;
}

} // namespace

QKSources::QKSources(std::weak_ptr<ImportLibrary> library)
    : QKSources(std::move(library), Options {})
{ }

QKSources::QKSources(std::weak_ptr<ImportLibrary> library, Options options)
    : m_shouldObserve(!vqIsShiftKeyMode()), m_options(options), m_library(std::move(library)),
      m_context(std::make_unique<QObject>())
{ }

QKSources::~QKSources()
{
    vqLog().debug(QStringLiteral("#deinit"));
    // The observer's callback holds `this`, so the observer goes before the members it would use.
    dropObserver();
}

bool QKSources::startAll()
{
    if (m_hasStarted) {
        vqLog().info(QStringLiteral("#source Observed folders already started, skipping"));
        return true;
    }
    const auto library = m_library.lock();
    if (!library || library->libraryState() != LibraryState::ready) {
        vqLog().warning(QStringLiteral("#source Cannot start all: library not ready."));
        return false;
    }
    const auto moc = library->mainContext();
    if (!moc) {
        vqLog().warning(QStringLiteral("#source Cannot start all: library or moc is nil."));
        return false;
    }
    // Set only after the library and its context were found, so a start that failed can be tried
    // again. From here on a second call returns early until stopAll clears the flag.
    m_hasStarted = true;
    vqLog().debug(QStringLiteral("#source Start observing all tracked folders."));
    const auto sources = SourceSchema::vqAllActiveWithMoc(*moc);
    if (sources.empty()) {
        // Even without sources the observers are updated, which removes an observer left from
        // before.
        updateFileObservers();
        return true;
    }
    for (const auto &source : sources) {
        const std::optional<QString> path = source->folderPath();
        // Only a source without a stored bookmark, and whose folder exists, is upgraded. The
        // bookmark bytes are kept as base64 because the field holds text. The change is not saved
        // here; updateFileObservers saves the context when it sets up an observer.
        if (source->pattern().value_or(QString()).isEmpty() && path && QFileInfo(*path).isDir()) {
            vqLog().info(QStringLiteral("#source Upgrade source to bookmark: ") + *path);
            if (const auto bookmark = vqFileSecureBookmarkData(QUrl::fromLocalFile(*path)))
                source->setPattern(QString::fromLatin1(bookmark->toBase64()));
            else
                vqLog().warning(QStringLiteral("#source Failed to upgrade source to bookmark: ")
                                + *path);
        }
    }
    updateFileObservers();
    for (const auto &source : sources) {
        // Folders need no access grant here; the set keeps what the log has announced.
        if (const auto url = source->folderURL();
            url && !m_accessedSecurityScopedURLs.contains(*url)) {
            m_accessedSecurityScopedURLs.insert(*url);
            vqLog().user(QStringLiteral("Observing at ") + vqDisplayPath(url->toLocalFile()));
        }
        syncSource(source);
    }
    return true;
}

bool QKSources::stopAll()
{
    vqLog().info(QStringLiteral("#source Stop observing all tracked folders."));
    // Clearing the flag lets startAll run again. The observer object stays but watches nothing,
    // and pauses already running are not cancelled, unlike in shutdown.
    m_hasStarted = false;
    if (m_folderObserver)
        m_folderObserver->observe({});
    stopAccessingFolders();
    return true;
}

bool QKSources::shutdown()
{
    // The observer goes first, so that it can start no new pause after the old context is
    // destroyed. The fresh context leaves the object usable for a later start.
    dropObserver();
    // Pauses still waiting end here: nothing is imported into a closing library.
    m_context = std::make_unique<QObject>();
    stopAccessingFolders();
    // The observer is already gone, so this mainly resets the started flag.
    return stopAll();
}

void QKSources::stopAccessingFolders()
{
    m_accessedSecurityScopedURLs.clear();
}

void QKSources::dropObserver()
{
    if (m_folderObserver)
        m_folderObserver->observe({});
    m_folderObserver.reset();
}

// Builds the settings for an automatic import: the source's ID if it has one, and deletion of the
// originals only if the record says so. An unset deletion flag counts as false, so files are kept
// in doubt.
std::shared_ptr<QKImportSession> QKSources::folderSession(const SourceSchema &source) const
{
    auto session = std::make_shared<QKImportSession>();
    if (const auto id = source.vqObjectID())
        session->setSourceID(*id);
    session->setDeleteAfterImport(source.deleteAfterImport().value_or(false));
    session->setIsManualMode(false);
    return session;
}

// Hands the whole folder to the import module. True means that the folder exists, even when no
// library or module was there to take it; false means that the user will be asked about it.
bool QKSources::syncSource(const std::shared_ptr<SourceSchema> &source)
{
    const std::optional<QUrl> url = source->folderURL();
    if (url && QFileInfo(url->toLocalFile()).isDir()) {
        const auto library = m_library.lock();
        if (const auto module = library ? library->importModule() : nullptr)
            module->addImport(QList<QUrl> {*url}, folderSession(*source));
        return true;
    }
    // The question waits for the next turn of the event loop, so that no dialog opens in the
    // middle of the loop in startAll. The captured pointer keeps the record alive until then.
    QTimer::singleShot(0, m_context.get(), [this, source] { askAboutMissingFolder(source); });
    return false;
}

void QKSources::askAboutMissingFolder(const std::shared_ptr<SourceSchema> &source)
{
    const std::optional<QUrl> url = source->folderURL();
    // Without a usable URL the message shows a localised text in place of the path.
    const QString path
        = url ? url->toLocalFile() : platform::lc(QStringLiteral("source.error.empty_path"));
    const auto presenter = platform::alertPresenter();
    if (!presenter) {
        // Headless: the folder is kept; only the user may give it up.
        vqLog().warning(QStringLiteral("#source Watched folder missing: ") + path);
        return;
    }
    const bool keep
        = presenter->confirm(platform::lc(QStringLiteral("source.error.folder_not_found.title")),
                             platform::lc(QStringLiteral("source.error.folder_not_found.message"))
                                 .replace(QStringLiteral("%@"), path),
                             platform::lc(QStringLiteral("source.continue")),
                             platform::lc(QStringLiteral("source.remove_tracker")));
    if (keep)
        return;
    // The user gave the folder up: its cached URL is dropped, and the record is marked as deleted
    // rather than erased before the library is saved.
    SourceSchema::removeCachedURL(source->uid());
    source->setVqIsDeleted(true);
    if (const auto library = m_library.lock())
        library->saveDocument();
}

void QKSources::offerToWatchFolder(const QUrl &folder)
{
    static const QString reminderOff = QStringLiteral("ObservedFolderReminderOff");
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    // The question is skipped once the user has turned it off, and when there is no library that
    // could take the folder.
    if (defaults.boolValue(reminderOff) || !m_library.lock())
        return;
    const std::shared_ptr<platform::AlertPresenter> presenter = platform::alertPresenter();
    if (!presenter)
        return;
    bool suppressed = false;
    const bool add = presenter->confirmWithSuppression(
        platform::lc(QStringLiteral("Add tracked folder")),
        platform::lc(QStringLiteral("Would you like to automatically import receipts that are "
                                    "added to this folder?\n\n%@"))
            .replace(QStringLiteral("%@"), folder.toLocalFile()),
        platform::lc(QStringLiteral("Add Tracker")), platform::lc(QStringLiteral("Skip")),
        platform::lc(QStringLiteral("Never ask again")), suppressed);
    // The choice is stored whichever button was pressed, so a user can add this folder and still
    // not be asked about the next.
    if (suppressed) {
        defaults.set(reminderOff, true);
        defaults.synchronize();
    }
    // The library is checked again because it may have closed while the question was open.
    if (add && m_library.lock())
        addTrackedFolder(folder, true);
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
    std::shared_ptr<SourceSchema> source;
    // An exception leaves `source` null, so both ways of failing end in the check below.
    try {
        source = vqInsertRecord<SourceSchema>(*moc);
    } catch (const std::exception &) { }
    if (!source) {
        vqLog().error(QStringLiteral("#source Failed to create new SourceSchema object."));
        return;
    }
    // When normalising gives nothing, the path is used as it came. The title is the last
    // component: "Receipts" for "/In/Receipts".
    const QString path = vqGetNormalizedPath(folder.toLocalFile()).value_or(folder.toLocalFile());
    const QString name = vqGetLastPathComponent(path).value_or(path);
    source->setTitle(name.isEmpty() ? platform::lc(QStringLiteral("source.new")) : name);
    source->setFolderPath(path);
    // A missing bookmark is only logged. The source still works by its path, and startAll tries
    // again while the pattern is empty and the folder exists.
    if (const auto bookmark = vqFileSecureBookmarkData(QUrl::fromLocalFile(path)))
        source->setPattern(QString::fromLatin1(bookmark->toBase64()));
    else
        vqLog().warning(QStringLiteral("#source Failed to create bookmark for path: ") + path);
    source->setArchived(false);
    source->setDeleteAfterImport(false);
    source->setActive(true);
    // The new record is saved before updateFileObservers queries the active sources again, and
    // listeners are told only after both.
    vqSaveAndHandleError(*moc);
    syncSource(source);
    updateFileObservers();
    platform::NotificationCenter::defaultCenter().post(
        NotificationName::vqWillUpdateWatchedFoldersList);
}

void QKSources::removeTrackedFolders(const std::vector<std::shared_ptr<SourceSchema>> &sources)
{
    const auto library = m_library.lock();
    const auto moc = library ? library->mainContext() : nullptr;
    if (!moc || sources.empty())
        return;
    // All records are marked first and saved once, so the observers are rebuilt a single time for
    // the whole selection.
    for (const auto &source : sources) {
        source->setVqIsDeleted(true);
        SourceSchema::removeCachedURL(source->uid());
    }
    vqSaveAndHandleError(*moc);
    updateFileObservers();
    platform::NotificationCenter::defaultCenter().post(
        NotificationName::vqWillUpdateWatchedFoldersList);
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
        // Paths are compared in normalised form, so two sources for the same folder give one
        // watched path. A source whose path cannot be normalised is not watched.
        const std::optional<QString> path = vqGetNormalizedPath(source->folderPath());
        if (path && !paths.contains(*path))
            paths.append(*path);
    }
    vqLog().info(QStringLiteral("#source Unique source paths: ")
                 + paths.join(QStringLiteral(", ")));
    return paths;
}

void QKSources::updateFileObservers()
{
    if (!m_shouldObserve) {
        vqLog().info(
            QStringLiteral("#source Skipping file observer callback due to shift key mode."));
        return;
    }
    const QStringList paths = getSourceFilePaths();
    // The old observer is dropped even when no paths remain; otherwise it would go on reporting
    // folders that are no longer tracked.
    dropObserver();
    if (paths.isEmpty()) {
        vqLog().info(
            QStringLiteral("#source No source file paths to observe. Skipping observer setup."));
        return;
    }
    // Capturing `this` works because this object owns the observer and drops it in its destructor.
    m_folderObserver = std::make_unique<DirectoryObserver>(
        [this](const QStringList &files) { filesObserved(files); });
    const auto library = m_library.lock();
    if (const auto moc = library ? library->mainContext() : nullptr) {
        vqSaveAndHandleError(*moc);
        // observe reports the files already present before it returns, so filesObserved runs
        // inside this call. It only starts a pause there and leaves the observer alone.
        m_folderObserver->observe(paths);
    }
}

void QKSources::filesObserved(const QStringList &paths)
{
    if (!readyLibrary(m_library)) {
        vqLog().warning(QStringLiteral("#source Failed to get library or moc in file observer "
                                       "callback, or library not ready."));
        return;
    }
    const QString count = QString::number(paths.size());
    vqLog().user(QStringLiteral("Oberved ") + count + QStringLiteral(" changes, will import in ")
                 + QString::number(m_options.importDelay.count() / 1000)
                 + QStringLiteral(" seconds."));
    vqLog().info(QStringLiteral("#source File observer presents ") + count
                 + QStringLiteral(" files."));
    // Maps each path to the file's identity at the time of the report, against which
    // importSettledFiles compares after the pause. A file that cannot be identified now is stored
    // without a value.
    Identities reported;
    for (const QString &path : paths) {
        if (isVisiblePath(path))
            reported.insert(path, platform::fileIdentity(path));
    }
    if (reported.isEmpty())
        return;
    vqLog().debug(QStringLiteral("#source ### Files: ")
                  + reported.keys().join(QStringLiteral(", ")));
    QTimer::singleShot(m_options.importDelay, m_context.get(),
                       [this, reported] { importSettledFiles(reported); });
}

// Runs after each pause. With identities A at the report, then B and B, the first check finds a
// change and waits again with B, and the second finds the file settled. Files that have settled do
// not wait for those still changing.
void QKSources::importSettledFiles(const Identities &reported)
{
    const auto library = readyLibrary(m_library);
    if (!library)
        return;
    // A file still being written has changed since the report: it waits one more pause.
    Identities moving;
    QStringList settled;
    for (auto it = reported.begin(); it != reported.end(); ++it) {
        const std::optional<platform::FileIdentity> now = platform::fileIdentity(it.key());
        if (!now)
            continue; // gone meanwhile (moved away, or a temporary file)
        if (now == it.value())
            settled.append(it.key());
        else
            moving.insert(it.key(), now);
    }
    if (!moving.isEmpty())
        QTimer::singleShot(m_options.importDelay, m_context.get(),
                           [this, moving] { importSettledFiles(moving); });
    if (settled.isEmpty())
        return;
    platform::NotificationCenter::defaultCenter().post(
        NotificationName::vqWillUpdateWatchedFoldersList, nullptr,
        {{NotificationName::objectKey, settled}});

    // Each file goes to the deepest of this device's folders that holds it.
    const auto sources = SourceSchema::vqAllActiveWithMoc(*library->mainContext());
    // Runs parallel to `sources`: entry n collects the files for source n.
    std::vector<QList<QUrl>> files(sources.size());
    for (const QString &path : std::as_const(settled)) {
        const std::optional<QString> normalized = vqGetNormalizedPath(path);
        int best = -1;
        qsizetype bestLength = -1;
        for (size_t n = 0; n < sources.size(); ++n) {
            const std::optional<QString> folder = vqGetNormalizedPath(sources[n]->folderPath());
            if (normalized && folder && isInFolder(*normalized, *folder)
                && folder->size() > bestLength) {
                best = int(n);
                bestLength = folder->size();
            }
        }
        // A file that no active source holds any more, for instance because its folder was removed
        // during the pause, is not imported. The path goes on as reported, not in normalised form.
        if (best >= 0)
            files[size_t(best)].append(QUrl::fromLocalFile(path));
    }
    const auto module = library->importModule();
    for (size_t n = 0; n < sources.size(); ++n) {
        if (files[n].isEmpty() || !module)
            continue;
        vqLog().info(QStringLiteral("#source Importing files from source: ")
                     + sources[n]->title().value_or(QString()));
        // One call per source, as the session carries that source's ID and deletion setting for
        // all its files.
        module->addImport(files[n], folderSession(*sources[n]));
    }
}
