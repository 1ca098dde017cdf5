/*
 * Reports files in watched folders to one handler, both those already present and those that
 * change later. refresh lists the present files and starts one watcher per folder; watcher events
 * cross to the main thread, gather in a pending list and leave as a batch. Both routes meet in
 * handleFileChanges, which filters the paths and postpones cloud files that are still downloading.
 * Timers and queued calls are bound to a context object owned by the observer, so they end with
 * it.
 */
#include "Import/ObservedFolders/directory-observer.h"

#include "Libs/Extensions/files.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Files/cloud-provider.h"
#include "Platform/Files/file-error.h"
#include "Platform/Files/folder-watcher.h"
#include "Platform/Foundation/queued-call.h"

#include <QFileInfo>
#include <QTimer>
#include <QUrl>

namespace {

// A list as the log writes it: ["a", "b"].
QString described(const QStringList &texts)
{
    QStringList quoted;
    for (const QString &text : texts)
        quoted << QLatin1Char('"') + text + QLatin1Char('"');
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

std::optional<QUrl> fileUrl(const QString &path)
{
    // An empty path gives no URL and is skipped by the callers; a relative one is resolved against
    // the current directory.
    if (path.isEmpty())
        return std::nullopt;
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
}

} // namespace

DirectoryObserver::DirectoryObserver(ChangeHandler callback)
    : DirectoryObserver(std::move(callback), Options {})
{ }

DirectoryObserver::DirectoryObserver(ChangeHandler callback, Options options)
    : m_callback(std::move(callback)), m_options(options), m_context(std::make_unique<QObject>())
{ }

DirectoryObserver::~DirectoryObserver()
{
    // With no folders left, refresh only stops the watchers and returns. Their threads are thus
    // finished before the handler and the context go away.
    m_observedDirectories.clear();
    refresh();
    m_callback = nullptr;
}

void DirectoryObserver::observe(const QStringList &directories)
{
    QStringList folders;
    for (const QString &directory : directories) {
        // Duplicates are found on the absolute path, so a relative and an absolute spelling of one
        // folder are watched once. The first mention keeps its place.
        if (const auto url = fileUrl(directory); url && !folders.contains(url->toLocalFile()))
            folders << url->toLocalFile();
    }
    m_observedDirectories = folders;
    refresh();
}

void DirectoryObserver::refresh()
{
    if (!m_watchers.empty()) {
        vqLog().info(QStringLiteral("#observer Stop observing"));
        m_watchers.clear(); // each stops its thread; what it had not yet delivered is dropped
        m_pendingEvents.clear();
    }
    if (m_observedDirectories.isEmpty()) {
        vqLog().info(QStringLiteral("#observer No directories to observe"));
        return;
    }
    for (const QString &folder : std::as_const(m_observedDirectories)) {
        // These files go straight to the handler, without the gathering delay, so it may be called
        // before observe or refresh returns.
        const QList<QUrl> files = vqListAllVisibleFiles(QUrl::fromLocalFile(folder));
        vqLog().info(QStringLiteral("#observer Forced check of %1, found %2 entries.")
                         .arg(folder)
                         .arg(files.size()));
        if (files.isEmpty())
            continue;
        QStringList paths;
        for (const QUrl &file : files)
            paths << file.toLocalFile();
        handleFileChanges(paths);
    }

    // The watcher's thread uses this copied pointer only to address the queued call; the
    // observer's members are touched on the main thread alone.
    QObject *context = m_context.get();
    bool started = true;
    for (const QString &folder : std::as_const(m_observedDirectories)) {
        // Changes arrive on the watcher's thread and are handed to the main thread. When the
        // system lost events, every file of the folder is looked at again.
        platform::FolderWatcher::Options options;
        options.quietPeriod = m_options.latency;
        // The cap keeps a folder that never falls quiet from holding back its changes: at the
        // default latency of 250 ms it is 2000 ms.
        options.maximumDelay = m_options.latency * 8;
        options.threadName = "dir-observer";
        auto watcher = std::make_unique<platform::FolderWatcher>(
            folder,
            [this, context](const platform::FolderWatcher::Change &change) {
                const bool lost
                    = change.kind == platform::FolderWatcher::Change::Kind::folderChanged;
                platform::queueCall(context, [this, lost, path = change.path] {
                    if (!lost)
                        return eventArrived(path);
                    for (const QUrl &file : vqListAllVisibleFiles(QUrl::fromLocalFile(path)))
                        eventArrived(file.toLocalFile());
                });
            },
            options);
        try {
            // A watcher is kept only once it has started. One that fails is dropped and the
            // remaining folders are still watched.
            watcher->start();
            m_watchers.push_back(std::move(watcher));
        } catch (const platform::FileError &error) {
            vqLog().error(QStringLiteral("#observer Failed to start FSEventStream: ")
                          + error.message());
            started = false;
        }
    }
    if (started)
        vqLog().info(QStringLiteral("#observer Successfully started observing ")
                     + described(m_observedDirectories));
}

void DirectoryObserver::eventArrived(const QString &path)
{
    if (!m_pendingEvents.contains(path))
        m_pendingEvents << path;
    // The watchers hand over a settled burst item by item; half the latency gathers it into
    // one call even when their threads are slow to get the processor.
    if (m_pendingEvents.size() == 1)
        QTimer::singleShot(m_options.latency / 2, m_context.get(), [this] { deliverEvents(); });
}

void DirectoryObserver::deliverEvents()
{
    // The list is emptied before the handler runs, so events that arrive later form a new batch
    // with its own timer.
    const QStringList paths = std::exchange(m_pendingEvents, {});
    if (paths.isEmpty())
        return;
    vqLog().info(QStringLiteral("#observer File changed: ") + described(paths));
    handleFileChanges(paths);
}

void DirectoryObserver::handleFileChanges(const QStringList &paths)
{
    vqLog().info(QStringLiteral("#observer Valid file changes in ") + described(paths)
                 + QStringLiteral("; observed ") + described(m_observedDirectories));
    if (!m_callback)
        return;
    const std::shared_ptr<platform::CloudProvider> cloud = platform::CloudProvider::shared();
    QStringList kept;
    for (const QString &path : paths) {
        const auto url = fileUrl(path);
        // Only the last component is tested here, so a visible file inside a hidden folder passes.
        if (!url || url->fileName().startsWith(QLatin1Char('.')))
            continue;
        const platform::CloudItemStatus status = cloud->downloadStatus(*url);
        // No status at all means the file is treated as a local one and goes on to the readability
        // test.
        if (status.status && *status.status != platform::CloudDownloadStatus::current) {
            try {
                cloud->startDownloading(*url);
                vqLog().debug(QStringLiteral("#observer Start download for ") + url->fileName());
            } catch (const platform::Error &) {
                // a request the drive refuses: the status is checked again all the same
            }
            vqLog().debug(QStringLiteral("#observer iCloud file not yet current: %1")
                              .arg(int(*status.status)));
            // Only this path waits; the others in the batch go on now. The recheck runs the whole
            // filter again, so it repeats every `cloudRecheck` until the copy is current.
            QTimer::singleShot(m_options.cloudRecheck, m_context.get(),
                               [this, path] { handleFileChanges({path}); });
            continue;
        }
        // A file deleted in the meantime is not readable either and drops out here.
        if (QFileInfo(url->toLocalFile()).isReadable()) {
            vqLog().debug(QStringLiteral("#observer Readable: ") + url->fileName());
            kept << url->toLocalFile();
        } else {
            vqLog().debug(QStringLiteral("#observer Not readable: ") + path);
        }
    }
    if (kept.isEmpty())
        return;
    vqLog().debug(QStringLiteral("#observer Calling back with %1 files").arg(kept.size()));
    m_callback(kept);
}
