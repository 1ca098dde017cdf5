/*
 * Passes changes seen by a folder watcher on to a delegate. The watcher's handler turns each kind
 * of change into one of the presenter's event methods, which logs it and calls tellDelegate(). The
 * watcher and the delegate each have their own lock, held just long enough to move or copy a
 * pointer, so that neither stopping a watcher nor running a delegate happens under a lock. The
 * filter for own writes is made with the presenter and handed to each watcher it starts.
 */
#include "Database/Storage/sync-presenter.h"

#include "Libs/LoggingCommon/logger.h"
#include "Platform/Files/folder-watcher.h"
#include "Platform/Files/own-write-filter.h"

namespace {

// The name shown in log lines. Trailing slashes are cut first, so "/lib/transactions/" gives
// "transactions" and not an empty text; a path without any slash is returned whole, as
// lastIndexOf() then gives -1 and mid() starts at 0.
QString lastComponent(const QUrl &url)
{
    QString path = url.path();
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

std::shared_ptr<VqSyncPresenter> VqSyncPresenter::create(std::optional<QUrl> url)
{
    // The constructor is private, so std::make_shared could not call it. Shared ownership is
    // required: the weak_from_this() calls below give an empty pointer without it, and events
    // would be dropped.
    return std::shared_ptr<VqSyncPresenter>(new VqSyncPresenter(std::move(url)));
}

VqSyncPresenter::VqSyncPresenter(std::optional<QUrl> url)
    : m_url(std::move(url)), m_ownWrites(std::make_shared<platform::OwnWriteFilter>())
{ }

VqSyncPresenter::~VqSyncPresenter()
{
    // The watcher's handler holds this presenter only weakly; it must not outlive it running.
    std::unique_ptr<platform::FolderWatcher> watcher;
    {
        QMutexLocker locker(&m_watcherLock);
        // Moved out under the lock but destroyed after it is released, at the end of the outer
        // scope and before the members go.
        watcher = std::move(m_watcher);
    }
}

std::shared_ptr<VqSyncPresenterDelegate> VqSyncPresenter::delegate() const
{
    QMutexLocker locker(&m_delegateLock);
    // The caller gets a strong pointer, so the delegate cannot be destroyed while it is being
    // called.
    return m_delegate.lock();
}

void VqSyncPresenter::setDelegate(std::weak_ptr<VqSyncPresenterDelegate> delegate)
{
    QMutexLocker locker(&m_delegateLock);
    m_delegate = std::move(delegate);
}

void VqSyncPresenter::startPresenting()
{
    // The watcher is made and started without the lock (its thread may already deliver), and
    // kept when no other start won meanwhile; a spare one stops as it goes.
    if (m_url && !isPresenting()) {
        {
            using Change = platform::FolderWatcher::Change;
            platform::FolderWatcher::Options options;
            options.threadName = "sync-presenter";
            options.ownWrites = m_ownWrites;
            auto watcher = std::make_unique<platform::FolderWatcher>(
                m_url->toLocalFile(),
                [weak = weak_from_this()](const Change &change) {
                    // Holds the presenter for the rest of this callback, even if its last owner
                    // lets go meanwhile.
                    const std::shared_ptr<VqSyncPresenter> self = weak.lock();
                    if (!self)
                        return;
                    const QUrl url = QUrl::fromLocalFile(change.path);
                    switch (change.kind) {
                    case Change::Kind::folderChanged:
                        // The change's path is not passed on here; the delegate gets the
                        // presenter's own folder URL.
                        self->presentedItemDidChange();
                        break;
                    case Change::Kind::itemChanged:
                        self->presentedSubitemDidChange(url);
                        break;
                    case Change::Kind::itemAppeared:
                        self->presentedSubitemDidAppear(url);
                        break;
                    case Change::Kind::folderDeleted:
                        // The empty completion is skipped, as the watcher waits for no answer.
                        self->accommodatePresentedItemDeletion({});
                        break;
                    }
                },
                options);
            try {
                watcher->start();
            } catch (const std::exception &error) {
                vqLog().warning(QStringLiteral("#sync #presenter Could not watch the folder: ")
                                + QString::fromUtf8(error.what()));
                // Leaves m_watcher unset, so isPresenting() stays false and a later start can try
                // again.
                watcher.reset();
            }
            if (watcher) {
                QMutexLocker locker(&m_watcherLock);
                // Two threads may both have passed the isPresenting() test above. The second finds
                // m_watcher set and keeps its own watcher in the local pointer, which is destroyed
                // after the locker.
                if (!m_watcher)
                    m_watcher = std::move(watcher);
            }
        }
    }
    vqLog().debug(QStringLiteral("#sync #presenter Started presenting ")
                  + (m_url ? m_url->toLocalFile() : QStringLiteral("nil")));
}

void VqSyncPresenter::stopPresenting()
{
    // Taken out under the lock, so that of two stops at once only one gets the watcher; the other
    // resets an empty pointer, which does nothing.
    std::unique_ptr<platform::FolderWatcher> watcher;
    {
        QMutexLocker locker(&m_watcherLock);
        watcher = std::move(m_watcher);
    }
    watcher.reset(); // stops and waits, without the lock
    vqLog().debug(QStringLiteral("#sync #presenter Stopped presenting"));
}

bool VqSyncPresenter::isPresenting() const
{
    QMutexLocker locker(&m_watcherLock);
    return m_watcher != nullptr;
}

void VqSyncPresenter::tellDelegate(const QString &reason, const QUrl &url) const
{
    // delegate() has released its lock by the time the call is made, so the receiver may call
    // setDelegate() from inside it without a deadlock.
    if (const std::shared_ptr<VqSyncPresenterDelegate> receiver = delegate())
        receiver->syncPresenterDidChange(reason, url);
}

void VqSyncPresenter::presentedItemDidChange()
{
    vqLog().debug(QStringLiteral("#sync #presenter 📁 Folder changed"));
    tellDelegate(QStringLiteral("presentedItemDidChange"), folderUrl());
}

void VqSyncPresenter::presentedSubitemDidChange(const QUrl &url)
{
    vqLog().debug(QStringLiteral("#sync #presenter 📄 Subitem changed: ") + lastComponent(url));
    tellDelegate(QStringLiteral("presentedSubitemDidChange"), url);
}

void VqSyncPresenter::presentedSubitemDidAppear(const QUrl &url)
{
    vqLog().debug(QStringLiteral("#sync #presenter ✨ New subitem: ") + lastComponent(url));
    tellDelegate(QStringLiteral("presentedSubitemDidAppear"), url);
}

void VqSyncPresenter::accommodatePresentedItemDeletion(
    const std::function<void(std::exception_ptr error)> &completionHandler)
{
    vqLog().userWarn(QStringLiteral("Sync folder has been deleted."));
    tellDelegate(QStringLiteral("accommodatePresentedItemDeletion"), folderUrl());
    // A null exception pointer stands for success. The delegate has already been told when this
    // runs.
    if (completionHandler)
        completionHandler(nullptr);
}

void VqSyncPresenter::relinquishPresentedItem(
    const std::function<void(std::function<void()> reacquirer)> &writer)
{
    vqLog().debug(QStringLiteral("#sync #presenter Relinquishing to writer"));
    if (!writer)
        return;
    // The writer may keep this function and call it late or from another thread, so it holds the
    // presenter weakly and does nothing once the presenter is gone.
    writer([weak = weak_from_this()] {
        const std::shared_ptr<VqSyncPresenter> self = weak.lock();
        if (!self)
            return;
        vqLog().debug(QStringLiteral("#sync #presenter Writer finished, resuming"));
        self->tellDelegate(QStringLiteral("relinquishPresentedItem"), self->folderUrl());
    });
}
