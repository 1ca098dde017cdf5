#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace platform {

class OwnWriteFilter;

// Reports changes anywhere below a folder, on a worker thread of its own, through inotify.
// Every folder of the tree is watched, and folders that appear later are watched as they
// appear (their contents at that moment are reported as new). Bursts are coalesced: changes are
// collected until the tree has been quiet for `quietPeriod` (or `maximumDelay` has passed since
// the first), then reported once per item in the order they first happened. Items that this
// process wrote and left unchanged (ownWrites()) are not reported. When the kernel's queue
// overflows and events were lost, the whole folder is reported as changed and the tree is
// scanned again for folders that are not yet watched.
class FolderWatcher
{
public:
    struct Change
    {
        enum class Kind {
            folderChanged, // something below changed that cannot be named (events were lost)
            itemChanged, // an item was written, removed or moved away
            itemAppeared, // an item was made or moved in
            folderDeleted, // the watched folder itself was removed
        };
        Kind kind;
        QString path; // the item's path; the folder's own for folderChanged and folderDeleted
    };
    // Called on the watcher's thread, one change at a time, never two at once.
    using Handler = std::function<void(const Change &change)>;

    struct Options
    {
        std::chrono::milliseconds quietPeriod {200};
        std::chrono::milliseconds maximumDelay {2000};
        QByteArray threadName = "folder-watcher"; // at most 15 bytes are shown
        // Shared with the process's writers into the folder; the watcher makes its own when
        // none is given.
        std::shared_ptr<OwnWriteFilter> ownWrites;
    };

    FolderWatcher(QString folder, Handler handler);
    FolderWatcher(QString folder, Handler handler, Options options);
    ~FolderWatcher(); // stops
    FolderWatcher(const FolderWatcher &) = delete;
    FolderWatcher &operator=(const FolderWatcher &) = delete;

    // Watches the tree and starts the thread; a second call while running does nothing. Throws
    // FileError::watchFailed when the folder cannot be watched at all; sub-folders that cannot
    // be watched (the system's watch limit) are logged as warnings and skipped.
    void start();
    // Ends the thread. Called from another thread, it returns after the last handler call has
    // finished, and pending changes are dropped; called from the handler, the current call is
    // the last.
    void stop();
    bool isRunning() const;

    const QString &folder() const { return m_folder; }
    // Where this process notes its own writes into the folder.
    const std::shared_ptr<OwnWriteFilter> &ownWrites() const { return m_ownWrites; }

private:
    class Worker;

    QString m_folder;
    Handler m_handler;
    Options m_options;
    std::shared_ptr<OwnWriteFilter> m_ownWrites;
    std::shared_ptr<Worker> m_worker;
    std::thread m_thread;
};

} // namespace platform
