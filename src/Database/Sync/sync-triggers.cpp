// When a library syncs: the requests, the lazy and interval follow-ups, the folder presenter's
// events, and attaching to and detaching from the open library.
#include "Database/Sync/sync-library.h"
#include "Database/Sync/sync-manager.h"
#include "Database/Sync/sync-operation.h"
#include "Libs/Extensions/alerts.h"
#include "Libs/Extensions/localization.h"
#include "Libs/Extensions/main-thread.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/QebKit/qeb-queue.h"
#include "Platform/Store/persistent-store-coordinator.h"
#include "Settings/UserDefaults/user-defaults-shared.h"

#include <QDir>

namespace {

// Whether `path` is `folder` or lies below it, by whole components: "transactionsX" is not
// below "transactions".
bool isAtOrBelow(const QString &path, const QString &folder)
{
    if (folder.isEmpty())
        return false;
    const QString cleanFolder = QDir::cleanPath(folder);
    const QString cleanPath = QDir::cleanPath(path);
    return cleanPath == cleanFolder || cleanPath.startsWith(cleanFolder + QLatin1Char('/'));
}

} // namespace

bool VqSyncManager::triggerRequested() const
{
    QMutexLocker locker(&m_triggerLock);
    return m_triggerRequested;
}

std::optional<QString> VqSyncManager::triggerRequestedMessage() const
{
    QMutexLocker locker(&m_triggerLock);
    return m_triggerRequestedMsg;
}

void VqSyncManager::triggerSyncExecute(const QString &reason)
{
    if (m_syncQueue.operationCount() > 0) {
        vqLog().debug(QStringLiteral("#sync Skip (already in progress)"));
        QMutexLocker locker(&m_triggerLock);
        m_triggerRequested = true;
        m_triggerRequestedMsg = reason;
        return;
    }
    const auto library = std::dynamic_pointer_cast<VqSyncLibrary>(m_library.lock());
    if (!library) {
        vqLog().warning(QStringLiteral("#sync No open library to sync: ") + reason);
        return;
    }
    vqLog().debug(QStringLiteral("#sync Execute: ") + reason);
    const auto operation = std::make_shared<SyncOperation>(library);
    const std::weak_ptr<VqSyncManager> weak = weak_from_this();
    const std::weak_ptr<SyncOperation> weakOperation = operation;
    operation->setCompletionBlock([weak, weakOperation] {
        const auto self = weak.lock();
        if (!self)
            return;
        const auto finished = weakOperation.lock();
        self->syncOperationDidFinish(finished ? finished->startedAt() : std::nullopt);
    });
    m_lazySyncDebouncer.cancel();
    m_intervalSyncDebouncer.cancel();
    {
        QMutexLocker locker(&m_triggerLock);
        m_triggerRequested = false;
        m_triggerRequestedMsg.reset();
    }
    m_syncQueue.addOperation(operation);
}

void VqSyncManager::syncOperationDidFinish(const std::optional<QDateTime> &startedAt)
{
    if (startedAt) {
        vqLog().info(QStringLiteral("#sync Completed in %1ms")
                         .arg(startedAt->msecsTo(QDateTime::currentDateTime())));
    }
    std::optional<QString> pending;
    {
        QMutexLocker locker(&m_triggerLock);
        if (m_triggerRequested)
            pending = m_triggerRequestedMsg.value_or(QStringLiteral("Pending request"));
    }
    const std::weak_ptr<VqSyncManager> weak = weak_from_this();
    if (pending) {
        m_intervalSyncDebouncer.cancel();
        m_lazySyncDebouncer.debounce([weak, reason = *pending] {
            if (const auto self = weak.lock())
                self->triggerSyncExecute(reason);
        });
        return;
    }
    m_intervalSyncDebouncer.debounce([weak] {
        if (const auto self = weak.lock())
            self->triggerSyncExecute(QStringLiteral("Interval"));
    });
}

void VqSyncManager::triggerSyncImmediate(const std::optional<QString> &reason)
{
    triggerSyncExecute(reason.value_or(QStringLiteral("Immediate")));
}

bool VqSyncManager::isRemoteTransactionUrl(const QUrl &url) const
{
    if (!url.isLocalFile())
        return false;
    const QString path = url.toLocalFile();
    return isAtOrBelow(path, m_config.transactionsFolderUrl.toLocalFile())
        && !isAtOrBelow(path, m_config.localChangesFolderUrl.toLocalFile());
}

void VqSyncManager::syncPresenterDidChange(const QString &reason, const QUrl &url)
{
    const std::weak_ptr<VqSyncManager> weak = weak_from_this();
    platform::QebQueue::main(
        [weak, reason, url] {
            const auto self = weak.lock();
            if (!self)
                return;
            if (platform::UserDefaults::standard().boolValue(DefaultsKey::syncIgnoreFileChanges))
                return;
            if (!self->isRemoteTransactionUrl(url))
                return;
            {
                QMutexLocker locker(&self->m_triggerLock);
                self->m_triggerRequested = true;
            }
            self->m_intervalSyncDebouncer.cancel();
            const QString request = reason + QStringLiteral(" at ") + url.toString();
            self->m_lazySyncDebouncer.debounce([weak, request] {
                if (const auto manager = weak.lock())
                    manager->triggerSyncExecute(request);
            });
        },
        true);
}

void VqSyncManager::addObservers(const std::shared_ptr<platform::ManagedObjectContext> &main)
{
    const auto coordinator = main ? main->persistentStoreCoordinator() : nullptr;
    if (!coordinator) {
        vqLog().debug(QStringLiteral("Skip observer setup - no persistent store"));
        return;
    }
    attachChangeObserver(main);
    const std::shared_ptr<VqStorageDocument> library = m_library.lock();
    if (const std::shared_ptr<VqSyncPresenter> presenter
        = library ? library->presenter() : nullptr) {
        presenter->setDelegate(
            std::static_pointer_cast<VqSyncPresenterDelegate>(shared_from_this()));
        presenter->startPresenting();
    }
}

void VqSyncManager::stopObservers(std::chrono::milliseconds syncWait,
                                  std::chrono::milliseconds writeWait)
{
    {
        QMutexLocker locker(&m_triggerLock);
        m_triggerRequested = false;
        m_triggerRequestedMsg.reset();
    }
    m_intervalSyncDebouncer.dispose();
    m_lazySyncDebouncer.dispose();
    const std::shared_ptr<VqStorageDocument> library = m_library.lock();
    if (const std::shared_ptr<VqSyncPresenter> presenter
        = library ? library->presenter() : nullptr) {
        presenter->stopPresenting();
        presenter->setDelegate({});
    }
    // A running round sees the library closing at its next step and drops what it applied;
    // its status changes are undone before it ends, so the status is written after it.
    m_syncQueue.cancelAllOperations();
    if (!vqWaitWithEventLoop([this] { return m_syncQueue.operationCount() == 0; }, syncWait))
        vqLog().warning(QStringLiteral("#sync The sync operation did not end in time"));
    // Edits the main context still holds did not reach the database (its save failed) while
    // their transactions may be in the log: the next opening must not trust the database.
    bool databaseBehind = false;
    if (const std::shared_ptr<platform::ManagedObjectContext> main = m_observed.lock())
        main->performAndWait([&] { databaseBehind = main->hasChanges(); });
    detachChangeObserver();
    // The last batches and then the status, on the write queue: storage writes are refused on
    // the main thread, and the status must follow every write before it.
    const std::shared_ptr<VqSyncManager> self = shared_from_this();
    m_writeQueue.addOperation([self, databaseBehind] {
        self->writeQueuedTransactions();
        SyncStatus status = self->statusForDisk();
        if (databaseBehind || self->m_rebuildNextOpening.load()) {
            vqLog().info(QStringLiteral(
                "#sync The database missed saved changes: the next opening rebuilds it"));
            status.initialSyncComplete = false;
        }
        const bool kept = self->writeStatusCopy(status, false);
        // Without the status the file stays, and the next opening writes what it holds.
        if (kept)
            self->discardJournal();
        if (!status.unwrittenTransactions)
            return;
        // Saved changes that the library's folder did not take: the status keeps them for
        // the next opening, or, where it could not be written either, they are lost.
        const qsizetype count = status.unwrittenTransactions->size();
        if (kept) {
            vqLog().userWarn(
                QStringLiteral("%1 saved change set(s) are written when the library opens next")
                    .arg(count));
            return;
        }
        const QString message
            = vqLocalized(QStringLiteral("Some of your changes could not be saved"));
        vqLog().userWarn(message);
        platform::QebQueue::main(
            [message] {
                vqShowAlert(message,
                            vqLocalized(QStringLiteral(
                                "Neither the library's folder nor this computer's disk could "
                                "take them. Make room and make the changes again.")));
            },
            true);
    });
    if (!vqWaitWithEventLoop([this] { return m_writeQueue.operationCount() == 0; }, writeWait))
        vqLog().warning(QStringLiteral("#sync Transaction writes did not end in time"));
}
