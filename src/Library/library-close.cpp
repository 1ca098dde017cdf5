// Closing a library, in a fixed order. The main context is saved before sync stops, so the
// last edits are collected into transactions; the status is written after the writes have
// drained, so it names exactly what the logs hold. Every wait on the main thread keeps its
// event loop running and has a bound.
#include "Database/Assets/asset-store.h"
#include "Database/CoreData/context-helpers.h"
#include "Database/CoreData/core-data-manager.h"
#include "Database/Sync/sync-manager.h"
#include "Import/ObservedFolders/directory-observer.h"
#include "Import/ObservedFolders/qk-sources.h"
#include "Import/qk-import-operation.h"
#include "Import/qk-import.h"
#include "Library/library-errors.h"
#include "Library/library-interface.h"
#include "Library/library-open-lock.h"
#include "Library/library-web-server.h"
#include "Library/qk-folvara-library.h"
#include "Library/qk-library-actions.h"
#include "Libs/Extensions/alerts.h"
#include "Libs/Extensions/localization.h"
#include "Libs/Extensions/main-thread.h"
#include "Libs/LoggingCommon/logger.h"
#include "Libs/LoggingCommon/user-log-store.h"
#include "Platform/Foundation/operation-queue.h"
#include "Platform/QebKit/qeb-queue.h"
#include "Platform/Store/managed-object-context.h"
#include "Platform/Store/persistent-store-coordinator.h"

#include <QDir>
#include <atomic>

bool QKFolvaraLibrary::windowShouldClose()
{
    const platform::OperationQueue *imports = importQueue();
    if (imports && imports->operationCount() > 0) {
        platform::QebQueue::main(
            [] { vqShowErrorAlert(vqLocalized(QStringLiteral("l.closeButImport"))); }, true);
        return false;
    }
    return true;
}

void QKFolvaraLibrary::canClose(const std::function<void(bool shouldClose)> &answer)
{
    vqLog().info(logPrefix() + QStringLiteral(" canClose() called"));
    saveDocument();
    platform::Document::canClose(answer);
}

void QKFolvaraLibrary::reportItemsNotImported(
    const std::vector<std::shared_ptr<QKImportOperation>> &operations)
{
    QStringList items;
    for (const auto &operation : operations) {
        if (!operation->endedInLibrary())
            items.append(operation->itemDescription());
    }
    if (items.isEmpty())
        return;
    const QString message = vqLocalized(QStringLiteral("import.notImportedAtClose"))
                                .arg(items.size())
                                .arg(items.join(QStringLiteral(", ")));
    vqLog().userWarn(message);
    // A warning too, so that it reaches the console and the log file.
    vqLog().warning(logPrefix() + QLatin1Char(' ') + message);
    vqShowErrorAlert(message);
}

void QKFolvaraLibrary::close()
{
    // The document controller's list may hold the last reference; it is left below.
    const std::shared_ptr<platform::Document> keep = weak_from_this().lock();
    vqLog().info(logPrefix() + QStringLiteral(" close()"));
    setLibraryState(LibraryState::closing);
    // Taken now: the folder's name comes from the sync engine, which goes below.
    const std::optional<QUrl> tmpFolder = computeTmpFolderUrl(*this);

    // A server whose start failed has nothing to stop; requests under way find no library.
    std::shared_ptr<QKLibraryWebServer> server;
    {
        QMutexLocker locker(&m_webserverLock);
        server = std::exchange(m_webserver, {});
    }
    if (server && server->port() >= 1)
        server->stop();
    server.reset();

    // Watched folders first, so that no report queues an import while the queue drains.
    if (const std::shared_ptr<DirectoryObserver> promises
        = std::exchange(m_importFolderObserver, {}))
        promises->observe({});
    if (const std::shared_ptr<QKSources> sources = std::exchange(m_sources, {}))
        sources->shutdown();

    // Imports: cancelled, and waited for while their hand-overs to the main thread still run.
    // Late operations find no library.
    if (m_importModule) {
        platform::OperationQueue &imports = m_importModule->importQueue();
        // Taken before the cancel: the items that do not reach the library are named below.
        // One cancelled before (by the user) is not the close's to report.
        std::vector<std::shared_ptr<QKImportOperation>> pending;
        for (const auto &operation : imports.operations()) {
            auto import = std::dynamic_pointer_cast<QKImportOperation>(operation);
            if (import && !import->isCancelled())
                pending.push_back(std::move(import));
        }
        imports.cancelAllOperations();
        m_importModule->clearLibrary();
        imports.setSuspended(false);
        const auto drained = std::make_shared<std::atomic<bool>>(false);
        imports.addBarrierBlock([drained] { drained->store(true); });
        if (!vqWaitWithEventLoop([&] { return drained->load(); }, m_closeWaits.imports))
            vqLog().warning(logPrefix() + QStringLiteral(" imports did not end in time"));
        reportItemsNotImported(pending);
    }

    // The last edits go into the store and, through change collection, into the write queue.
    const std::shared_ptr<platform::ManagedObjectContext> moc = mainContext();
    if (moc) {
        moc->performAndWait([&] { moc->processPendingChanges(); });
        vqSaveAndHandleError(*moc);
    }

    if (const std::shared_ptr<VqSyncManager> manager = std::exchange(m_sync, {})) {
        manager->stopObservers(m_closeWaits.sync, m_closeWaits.writes);
        // A manager waits for its queues when it goes; work that outlived the bounded waits
        // keeps it alive from the queues' own last blocks instead of holding the close.
        for (platform::OperationQueue *queue : {&manager->syncQueue(), &manager->writeQueue()}) {
            if (queue->operationCount() > 0)
                queue->addBarrierBlock([manager] {});
        }
    }
    auto &centre = platform::NotificationCenter::defaultCenter();
    for (const auto &token : std::as_const(m_centreObservers))
        centre.removeObserver(token);
    m_centreObservers.clear();

    for (const auto &controller : windowControllers()) {
        if (auto *window = dynamic_cast<QKLibraryWindowController *>(controller.get()))
            window->prepareClose();
    }
    // Work that the teardown of the windows handed to the main loop runs before the context
    // goes.
    vqWaitWithEventLoop([] { return false; }, std::chrono::milliseconds(10));

    std::shared_ptr<platform::PersistentStoreCoordinator> coordinator;
    if (moc) {
        vqSaveAndHandleError(*moc);
        coordinator = moc->persistentStoreCoordinator();
    }
    m_n.removeObservers();

    if (const std::shared_ptr<QKImport> module = std::exchange(m_importModule, {})) {
        // The module's queue waits for its operations when it goes; one that ignored its
        // cancellation must not hold the close, so the module goes from its queue's own last
        // block instead.
        if (module->importQueue().operationCount() > 0)
            module->importQueue().addBarrierBlock([module] {});
    }
    if (m_userLogHandler) {
        VqLogHub::shared().removeHandler(m_userLogHandler.get());
        m_userLogHandler.reset();
    }

    if (m_core) {
        m_core->markClosed();
        if (!vqWaitWithEventLoop([this] { return m_core->atomicCounter() <= 0; },
                                 m_closeWaits.database))
            vqLog().warning(logPrefix() + QStringLiteral(" database work did not end in time"));
    }
    {
        QMutexLocker locker(&m_settingsLock);
        m_shared.reset();
        m_local.reset();
    }
    m_duplicatesCache.clear();
    invalidateLists();
    setMainContext(nullptr);
    if (coordinator) {
        for (const auto &store : coordinator->persistentStores()) {
            try {
                coordinator->removePersistentStore(store);
            } catch (const std::exception &) {
                // The other stores are still removed.
            }
        }
    }

    // The database is closed and the status written: another process on this machine may
    // open the library now.
    m_openLock.reset();
    m_openLockDeadline.reset();

    // The temporary copies of drags, copies and scripts hold the documents' files in the
    // clear (an encrypted library's too): they do not outlive the open library.
    if (tmpFolder && !tmpFolder->toLocalFile().isEmpty())
        QDir(tmpFolder->toLocalFile()).removeRecursively();
    {
        std::lock_guard guard(m_tmpFolder.lock);
        m_tmpFolder.cachedUrl.reset();
    }

    vqInvalidateUsedCurrenciesCache();
    setLibraryState(LibraryState::closed);
    clearCurrentLibrary(this);
    platform::Document::close();
    vqLog().info(logPrefix() + QStringLiteral(" did close"));
}
