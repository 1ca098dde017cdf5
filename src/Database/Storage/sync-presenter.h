#pragma once

#include <QMutex>
#include <QString>
#include <QUrl>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace platform {
class FolderWatcher;
class OwnWriteFilter;
} // namespace platform

// Told of every change the folder presenter sees; the sync engine decides what it means.
class VqSyncPresenterDelegate
{
public:
    virtual ~VqSyncPresenterDelegate() = default;
    // Called on the presenter's thread with the event's name ("presentedItemDidChange",
    // "presentedSubitemDidChange", "presentedSubitemDidAppear",
    // "accommodatePresentedItemDeletion" or "relinquishPresentedItem") and the URL concerned (the
    // folder, or the changed or added item). Must hand its work to its own threads.
    virtual void syncPresenterDidChange(const QString &reason, const QUrl &url) = 0;
};

// The folder presenter of an open library: watches the library folder (another machine's
// transactions arrive through a cloud drive) and passes each change, after logging it, to its
// delegate. It does not interpret them. Changes that the library's own storage wrote are not
// reported: the storage notes them in ownWrites().
//
// The callbacks run on the presenter's own thread (the thread of its folder watcher, which
// stands in for the serial queue "com.app.sync.filepresenter"), one at a time and never on the
// main thread; startPresenting() and stopPresenting() run on the caller's thread. Events that
// arrive without a delegate are logged and dropped.
class VqSyncPresenter : public std::enable_shared_from_this<VqSyncPresenter>
{
public:
    // The presenter of the folder; held by shared pointer, so that a writer's reacquirer can
    // hold it weakly.
    static std::shared_ptr<VqSyncPresenter> create(std::optional<QUrl> url);
    ~VqSyncPresenter();
    VqSyncPresenter(const VqSyncPresenter &) = delete;
    VqSyncPresenter &operator=(const VqSyncPresenter &) = delete;

    const std::optional<QUrl> &presentedItemURL() const { return m_url; }

    // Held weakly: a released sync engine silently ends the forwarding.
    std::shared_ptr<VqSyncPresenterDelegate> delegate() const;
    void setDelegate(std::weak_ptr<VqSyncPresenterDelegate> delegate);

    // Starts watching the folder; a folder that cannot be watched is logged and nothing is
    // reported. A second call while presenting does nothing.
    void startPresenting();
    // Stops watching; no callback follows once it returns (unless called from a callback).
    void stopPresenting();
    bool isPresenting() const;

    // The five events, as the watcher calls them.
    void presentedItemDidChange();
    void presentedSubitemDidChange(const QUrl &url);
    void presentedSubitemDidAppear(const QUrl &url);
    // The folder is being deleted: logged for the user and passed on; the completion is then
    // called at once without error, and presenting goes on.
    void accommodatePresentedItemDeletion(
        const std::function<void(std::exception_ptr error)> &completionHandler);
    // Another writer wants the folder: granted at once. The delegate hears of it when the
    // writer calls the reacquirer it was given (and the presenter still exists).
    void
    relinquishPresentedItem(const std::function<void(std::function<void()> reacquirer)> &writer);

    // Where the library's storage notes what it writes into the folder.
    const std::shared_ptr<platform::OwnWriteFilter> &ownWrites() const { return m_ownWrites; }

private:
    explicit VqSyncPresenter(std::optional<QUrl> url);
    void tellDelegate(const QString &reason, const QUrl &url) const;
    QUrl folderUrl() const { return m_url.value_or(QUrl()); }

    const std::optional<QUrl> m_url;
    const std::shared_ptr<platform::OwnWriteFilter> m_ownWrites;

    mutable QMutex m_delegateLock;
    std::weak_ptr<VqSyncPresenterDelegate> m_delegate; // guarded by m_delegateLock

    mutable QMutex m_watcherLock; // never held while a callback runs
    std::unique_ptr<platform::FolderWatcher> m_watcher; // guarded by m_watcherLock
};
