/*
 * Turns inotify events for a folder tree into coalesced change reports. FolderWatcher is the
 * caller's handle: start() sets a Worker up on the calling thread and then hands it to a new
 * thread, and stop() wakes that thread to end it. In run() the worker sleeps in poll();
 * readEvents() and handle() translate kernel events into pending changes and keep the table from
 * watch descriptor to path in step with the tree, and flush() passes the changes on once the burst
 * is over. Thread and handle share the worker, so it survives a stop from inside the handler.
 */
#include "Platform/Files/folder-watcher.h"

#include "Platform/Files/directories.h"
#include "Platform/Files/file-error.h"
#include "Platform/Files/own-write-filter.h"
#include "Platform/Foundation/qeb-log.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr uint32_t watchedEvents = IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_MODIFY
    | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_ONLYDIR;

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

void logWarning(const QString &message)
{
    QebLog::sharedObject().log(3, message);
}

} // namespace

class FolderWatcher::Worker
{
public:
    using Clock = std::chrono::steady_clock;

    Worker(QString root, Handler handler, Options options, std::shared_ptr<OwnWriteFilter> own)
        : m_root(std::move(root)), m_handler(std::move(handler)), m_options(std::move(options)),
          m_ownWrites(std::move(own))
    { }

    ~Worker()
    {
        if (m_inotify >= 0)
            ::close(m_inotify);
        if (m_wake >= 0)
            ::close(m_wake);
    }

    // Runs on the thread that calls start(), so its exceptions reach that caller. What is in the
    // tree at this point is watched but not reported.
    void setUp()
    {
        m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (m_inotify < 0 || m_wake < 0)
            throw FileError(
                FileError::Code::watchFailed,
                QStringLiteral("Could not set up a folder watch: ") + systemReason(errno), errno);
        const int wd
            = ::inotify_add_watch(m_inotify, QFile::encodeName(m_root).constData(), watchedEvents);
        if (wd < 0)
            throw FileError(FileError::Code::watchFailed,
                            QStringLiteral("Could not watch the folder ") + m_root
                                + QStringLiteral(": ") + systemReason(errno),
                            errno);
        m_paths.insert(wd, m_root);
        watchContents(m_root, false);
    }

    // The flag is set before the write, so the woken thread finds it. The eventfd is not read
    // again, because a stop is final for a worker.
    void requestStop()
    {
        m_stopRequested = true;
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(m_wake, &one, sizeof one);
    }

    bool stopRequested() const { return m_stopRequested; }

    void run()
    {
        ::pthread_setname_np(::pthread_self(), m_options.threadName.left(15).constData());
        pollfd fds[2] = {{m_inotify, POLLIN, 0}, {m_wake, POLLIN, 0}};
        while (!m_stopRequested) {
            const int ready = ::poll(fds, 2, timeoutMilliseconds());
            if (ready < 0 && errno != EINTR) {
                logWarning(QStringLiteral("Folder watch of ") + m_root + QStringLiteral(" ended: ")
                           + systemReason(errno));
                return;
            }
            if (m_stopRequested)
                return;
            if (ready > 0 && (fds[0].revents & POLLIN))
                readEvents();
            if (!m_pending.isEmpty() && flushIsDue())
                flush();
        }
    }

private:
    // The wait until the burst is due, or -1 (no limit) with nothing pending. With the default 200
    // ms and 2000 ms, events at 0, 150 and 300 ms make it due at 500 ms; a stream that never
    // pauses is due at 2000 ms.
    int timeoutMilliseconds() const
    {
        if (m_pending.isEmpty())
            return -1;
        const Clock::time_point due
            = std::min(m_lastEvent + m_options.quietPeriod, m_firstEvent + m_options.maximumDelay);
        // Rounded up: 0.4 ms left gives 1, so flushIsDue() does not see 0 before the due time.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now());
        return int(std::max<qint64>(0, left.count()));
    }

    bool flushIsDue() const { return timeoutMilliseconds() == 0; }

    // Watches the folders below `folder` (whose own watch exists); with `reportContents` every
    // item found is reported as new, because it may have been made before its folder was
    // watched. Each folder is watched before it is read, so nothing made meanwhile is missed.
    void watchContents(const QString &folder, bool reportContents)
    {
        enumerateDirectory(folder, {},
                           [&](const DirectoryEntry &entry) {
                               if (entry.type == DirectoryEntry::Type::folder)
                                   addWatch(entry.path);
                               if (reportContents)
                                   add(Change::Kind::itemAppeared, entry.path);
                           },
                           {});
    }

    void addWatch(const QString &folder)
    {
        // IN_DONT_FOLLOW, which the root's watch lacks, together with IN_ONLYDIR refuses a
        // symbolic link with ENOTDIR, so no watch is placed on a folder that a link points to.
        const int wd = ::inotify_add_watch(m_inotify, QFile::encodeName(folder).constData(),
                                           watchedEvents | IN_DONT_FOLLOW);
        if (wd < 0) {
            // Gone again already, or the system's watch limit: the folder's changes stay
            // unreported, the rest of the tree is still watched.
            if (errno != ENOENT && errno != ENOTDIR)
                logWarning(QStringLiteral("Could not watch the folder ") + folder
                           + QStringLiteral(": ") + systemReason(errno));
            return;
        }
        // For a folder already watched the kernel returns the same descriptor, so a repeated scan
        // replaces the entry instead of doubling it.
        m_paths.insert(wd, folder);
    }

    // A folder moved away keeps its watches, which would report under its old path.
    void forgetWatches(const QString &folder)
    {
        // The slash keeps siblings out: forgetting "/r/a" must not drop "/r/ab".
        const QString below = folder + QLatin1Char('/');
        for (auto it = m_paths.begin(); it != m_paths.end();) {
            if (it.value() == folder || it.value().startsWith(below)) {
                ::inotify_rm_watch(m_inotify, it.key());
                // Removing a watch queues IN_IGNORED; with the entry gone, handle() discards it
                // and other events still queued for this descriptor.
                it = m_paths.erase(it);
            } else {
                ++it;
            }
        }
    }

    void readEvents()
    {
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            // The descriptor is non-blocking; otherwise this loop would hang once the queue is
            // empty, and pending changes would not be flushed.
            const ssize_t got = ::read(m_inotify, buffer, sizeof buffer);
            if (got <= 0)
                return; // EAGAIN: all read
            for (ssize_t offset = 0; offset < got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
                handle(*event);
                // Events vary in length: a 16-byte header and len bytes of padded name, so "a.txt"
                // with len 16 moves on by 32.
                offset += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

    void handle(const inotify_event &event)
    {
        // Comes with descriptor -1, so it has to be tested before the lookup.
        if (event.mask & IN_Q_OVERFLOW) {
            addFolderChange(Change::Kind::folderChanged);
            // New folders may have gone unnoticed too.
            watchContents(m_root, false);
            return;
        }
        const auto found = m_paths.constFind(event.wd);
        if (found == m_paths.cend())
            return;
        const QString folder = found.value();
        if (event.mask & IN_IGNORED) {
            m_paths.remove(event.wd);
            return;
        }
        if (event.mask & IN_DELETE_SELF) {
            // A sub-folder's deletion is already reported through its parent's IN_DELETE.
            if (folder == m_root)
                addFolderChange(Change::Kind::folderDeleted);
            return;
        }
        if (event.len == 0 || event.name[0] == '\0')
            return;
        const QString item = folder + QLatin1Char('/') + QFile::decodeName(event.name);
        const bool isFolder = event.mask & IN_ISDIR;
        if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
            add(Change::Kind::itemAppeared, item);
            if (isFolder) {
                addWatch(item);
                watchContents(item, true);
            }
        } else if (event.mask & (IN_MOVED_FROM | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE)) {
            add(Change::Kind::itemChanged, item);
            // A rename from "/r/a" to "/r/b" arrives as IN_MOVED_FROM, which drops the old watches
            // here, and IN_MOVED_TO, which adds them under the new path. After a deletion the
            // kernel removes the watch itself.
            if (isFolder && (event.mask & IN_MOVED_FROM))
                forgetWatches(item);
        }
    }

    // Must run before the change is appended: an empty m_pending marks the start of a burst.
    void noteEvent()
    {
        const Clock::time_point now = Clock::now();
        if (m_pending.isEmpty())
            m_firstEvent = now;
        m_lastEvent = now;
    }

    // An item keeps the kind of its first change in a burst: made and then written is new,
    // removed and made again is changed.
    void add(Change::Kind kind, const QString &path)
    {
        // Repeats count too, so an item still being written prolongs the quiet period.
        noteEvent();
        if (m_pendingItems.contains(path))
            return;
        m_pendingItems.insert(path);
        m_pending.append({kind, path});
    }

    void addFolderChange(Change::Kind kind)
    {
        noteEvent();
        const bool known = std::any_of(m_pending.cbegin(), m_pending.cend(),
                                       [&](const Change &change) { return change.kind == kind; });
        if (!known)
            m_pending.append({kind, m_root});
    }

    void flush()
    {
        const QList<Change> changes = std::exchange(m_pending, {});
        m_pendingItems.clear();
        for (const Change &change : changes) {
            if (m_stopRequested)
                return;
            const bool isItem = change.kind == Change::Kind::itemChanged
                || change.kind == Change::Kind::itemAppeared;
            if (isItem && m_ownWrites->isOwn(change.path))
                continue;
            // Made and removed again within the burst: nothing is left to report.
            if (change.kind == Change::Kind::itemAppeared && !QFileInfo::exists(change.path)
                && !QFileInfo(change.path).isSymLink())
                continue;
            try {
                // An exception that left the thread function would end the process through
                // std::terminate; caught here, it costs one report and the loop goes on.
                m_handler(change);
            } catch (const std::exception &error) {
                logWarning(QStringLiteral("Folder change handler failed: ")
                           + QString::fromUtf8(error.what()));
            }
        }
    }

    const QString m_root;
    const Handler m_handler;
    const Options m_options;
    const std::shared_ptr<OwnWriteFilter> m_ownWrites;
    std::atomic<bool> m_stopRequested = false;
    int m_inotify = -1;
    int m_wake = -1;

    // Touched only by the worker thread once it runs (set-up happens before it starts).
    QHash<int, QString> m_paths; // watch descriptor to folder path
    // Not empty while a burst is being collected; the two times below have a meaning only then.
    QList<Change> m_pending;
    QSet<QString> m_pendingItems;
    Clock::time_point m_firstEvent;
    Clock::time_point m_lastEvent;
};

FolderWatcher::FolderWatcher(QString folder, Handler handler)
    : FolderWatcher(std::move(folder), std::move(handler), Options())
{ }

// m_ownWrites is built from the member m_options, as the parameter has been moved from, and so
// relies on m_options being declared before it.
FolderWatcher::FolderWatcher(QString folder, Handler handler, Options options)
    : m_folder(std::move(folder)), m_handler(std::move(handler)), m_options(std::move(options)),
      m_ownWrites(m_options.ownWrites ? m_options.ownWrites : std::make_shared<OwnWriteFilter>())
{
    // Paths in reports are built on this text, so it carries no trailing slash.
    while (m_folder.size() > 1 && m_folder.endsWith(QLatin1Char('/')))
        m_folder.chop(1);
}

// A std::thread destroyed while joinable ends the process, so the thread is joined or detached
// first.
FolderWatcher::~FolderWatcher()
{
    stop();
}

void FolderWatcher::start()
{
    if (isRunning())
        return;
    stop(); // a worker that stopped itself from its handler
    auto worker = std::make_shared<Worker>(m_folder, m_handler, m_options, m_ownWrites);
    // May throw; m_worker is not yet set then, so the watcher stays stopped.
    worker->setUp();
    // The lambda's copy of the pointer keeps the worker alive when stop() detaches the thread.
    // m_thread is not joinable here, which the assignment requires.
    m_thread = std::thread([worker] { worker->run(); });
    m_worker = std::move(worker);
}

void FolderWatcher::stop()
{
    if (!m_worker)
        return;
    m_worker->requestStop();
    if (m_thread.joinable()) {
        // From the handler the thread cannot wait for itself; it ends after the handler
        // returns and keeps its worker alive until then.
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
    m_worker.reset();
}

bool FolderWatcher::isRunning() const
{
    return m_worker && !m_worker->stopRequested();
}

} // namespace platform
