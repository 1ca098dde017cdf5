#pragma once

#include "Database/Assets/asset-cache.h"
#include "Database/Assets/duplicate-cache.h"
#include "Database/Storage/info-file.h"
#include "Database/Sync/sync-library.h"
#include "Import/import-library.h"
#include "Libs/Extensions/debouncer.h"
#include "Libs/Extensions/notification-observer.h"
#include "Platform/Document/document.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QMutex>
#include <QString>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class AppWorkspace;
class DirectoryObserver;
class ImportJournal;
class LibraryOpenLock;
class LocalSchema;
class QKImport;
class QKImportOperation;
class QKState;
class QKLibraryWebServer;
class QKSources;
class UserLogHandler;
class UserLogStore;
class VqCoreDataManager;
class VqStorageFileCoordinator;
class VqSyncManager;
class VqSafeArrayController;
class VqSyncPresenter;

namespace platform {
class ManagedObjectContext;
class OperationQueue;
} // namespace platform

// One open library (a package or a plain folder) as a document: it owns every module of the
// library for as long as it is open (sync engine, database, storage and folder presenter,
// duplicate cache, user log) and walks the life cycle initializing → ready → closing → closed,
// posting "QKLibraryStateDidChange" with "state" and "oldState" at each change.
//
// Opening runs in two steps on the main thread: read() checks the folder and its info file and
// returns, so the window is made at once; finishRead(), on a later turn of the main loop (after
// the password of an encrypted library), makes the sync engine and the database (repairing a
// damaged one once) and asks for the first sync. The library becomes ready only when that first
// sync round is done (didFinishStartupSync). close() tears everything down in a fixed order.
//
// Implementation by role: library-init.cpp (object, state, search), library-read.cpp (opening),
// library-startup.cpp (after the first sync), library-cloud-download.cpp (files still in the
// cloud drive before the first sync), library-errors.cpp (error alert, current library,
// library information), library-save.cpp (saving, settings, windows), library-sync-actions.cpp
// (sync menu actions, reopening) and library-close.cpp.
//
// Threads: everything runs on the main thread except what says otherwise. The state is guarded
// by stateLock, the settings caches by settingsLock (taken before stateLock, never after), the
// main context pointer by its own lock; none is held across a store call or a wait.
class QKFolvaraLibrary : public platform::Document, public ImportLibrary
{
public:
    QKFolvaraLibrary();
    ~QKFolvaraLibrary() override;

    static inline const QString stateDidChangeNotification
        = QStringLiteral("QKLibraryStateDidChange");

    // The library as a shared object of its own type.
    std::shared_ptr<QKFolvaraLibrary> sharedLibrary();

    // --- state (library-init.cpp)
    LibraryState libraryState() const override;
    // Logs and posts the notification (asynchronously on the main thread) even when the state
    // does not change. Any thread.
    void setLibraryState(LibraryState state);
    bool isClosing() const override;
    qint64 libInstanceCount() const { return m_libInstanceCount; }
    const QString &uid() const { return m_uid; }
    // "#lib " + running number + "." + uid.
    QString logPrefix() const;
    QString searchString() const { return m_searchString; }
    void setSearchString(const QString &text);
    qint64 count() const { return m_count; }
    void setCount(qint64 count);

    // --- opening (library-read.cpp)
    // Runs finishRead() on the main loop's next turn.
    void scheduleFinishRead();
    // finishRead() once this process holds the library location's open lock; on an error:
    // logged, presented and the library closed. While another process on this machine has the
    // library open, it waits (the reason on the loading overlay and in the log), trying again
    // on later turns of the main loop, and gives up with "libraryInUse" after openLockWait().
    void continueWithFinishRead();
    std::chrono::milliseconds openLockWait() const { return m_openLockWait; }
    void setOpenLockWait(std::chrono::milliseconds wait) { m_openLockWait = wait; }
    // The password view's answers for an encrypted library. unlockWithPassword() answers
    // whether the password was right; a right one continues the opening.
    bool unlockWithPassword(const QString &password);
    // One attempt against the record the view took when it was shown, on the attempt's own
    // thread (the key derivation takes a while). A right password continues the opening on
    // the main loop's next turn, unless the library has been cancelled or closed meanwhile:
    // a late success is dropped there. Any thread.
    bool unlockWithPassword(const QString &password, const SyncEncryptionInfo &encryption);
    void cancelUnlock();
    bool isWaitingForPassword() const { return m_pendingEncryption.has_value(); }
    // The encryption record still waiting for its password. Main thread.
    std::optional<SyncEncryptionInfo> pendingEncryption() const { return m_pendingEncryption; }

    // --- cloud download (library-cloud-download.cpp)
    // The interface's download overlay reports its end: finished (also after its time-out)
    // lets the first sync round run, which makes the library ready; cancelled closes it.
    void cloudDownloadFinished();
    void cloudDownloadCancelled();

    // --- start-up (library-startup.cpp)
    void didFinishStartupSync();
    // The imports that a crash or kill of an earlier run ended (ImportJournal): their new,
    // unfinished documents are deleted (the source files are still where they were, since a
    // source goes to the trash only after the import's last save), a document they updated
    // keeps its values, the user is told which files to import again (user log and alert), and
    // the integrity check is queued to remove the asset files they left behind. Answers the
    // number of interrupted imports. Main thread, before the import queue starts.
    int takeAwayInterruptedImports();
    void startImportModule();
    void startObservedFolders();

    // --- current library and errors (library-errors.cpp)
    // The library registered by the opening road while it exists and has not closed. Any
    // thread.
    static std::shared_ptr<QKFolvaraLibrary> currentLibrary();
    QString libraryInfo() const;

    // --- saving, settings, windows (library-save.cpp)
    void saveDocument() override;
    QByteArray fileData(const QString &typeName) const override;
    QString displayName() const override;
    void makeWindowControllers() override;
    // The cached settings records; made (where the library has none) only once the first sync
    // round has read the library's own. Any thread: the lookup runs on the context's queue.
    std::shared_ptr<SettingsSchema> settingsShare() const override;
    std::shared_ptr<LocalSchema> settingsLocal() const;
    QString nextReferenceNumber() const;
    void updateNextReferenceNumber();
    // Moves the options of a migrated first-generation library ("Settings.plist") into the
    // settings records, once per library. Main thread.
    void migrateSettings() override;
    // The menu commands "save a copy" as a library package and as a plain folder, through
    // the installed creation services (library-creation-services.h); nothing unless the
    // library is ready.
    void doSaveCopyTo();
    void doSaveCopyToFolder();

    // --- sync actions (library-sync-actions.cpp)
    void triggerSyncWindowActive();
    void doSync();
    // Closes the library and, once the object is gone, opens it again with its local data
    // deleted, so the database is rebuilt from all logs under a new client id.
    void doSyncFull();
    // Deletes the local data of the library location when `force`, then asks the interface to
    // open the URL.
    static void openFolvaraLibrary(const QUrl &url, bool force);

    // --- closing (library-close.cpp)
    // False while imports are queued or running (the user is told why).
    bool windowShouldClose();
    void canClose(const std::function<void(bool shouldClose)> &answer) override;
    void close() override;
    // The bounds of the close's waits; tests shorten them.
    struct CloseWaits
    {
        std::chrono::milliseconds imports {2000};
        std::chrono::milliseconds sync {30000};
        std::chrono::milliseconds writes {60000};
        std::chrono::milliseconds database {30000};
    };
    void setCloseWaits(const CloseWaits &waits) { m_closeWaits = waits; }

    // --- what the sync layer, the import and the script layer ask
    std::optional<QUrl> fileURL() const override;
    std::shared_ptr<VqSyncPresenter> presenter() const override { return m_presenter; }
    std::shared_ptr<VqStorage> storage() const override;
    VqAssetCache *assetCache() const override { return &m_assetCache; }
    std::shared_ptr<VqSyncEngine> sync() const override;
    DuplicateCache *duplicatesCache() const override { return &m_duplicatesCache; }
    std::optional<VqLeftoverAssets> leftoverAssets() const override;
    // The imports under way in this library location; made with the import module and kept
    // for the object's life, so that late operations still end their entries. Any thread.
    std::shared_ptr<ImportJournal> importJournal() const override { return m_importJournal; }
    VqTmpFolderState *tmpFolderState() const override { return &m_tmpFolder; }
    void clearEditedMark() override;
    std::shared_ptr<platform::ManagedObjectContext> mainContext() const override;
    qint64 takeSyncOperationNumber() override { return m_opCount.fetch_add(1); }
    void noteFirstSyncRoundSaved() override;
    void finishWindowLoading() override;
    bool needsCloudDownload() const override;
    void showCloudDownloadDialog() override;
    QString currency() const override;

    std::shared_ptr<VqSyncManager> syncManager() const { return m_sync; }
    std::shared_ptr<VqCoreDataManager> core() const { return m_core; }
    const std::shared_ptr<AppWorkspace> &workspace() const { return m_workspace; }
    UserLogStore &userLog() const { return *m_userLog; }
    // The same log, for views that keep showing it after the library has gone.
    std::shared_ptr<UserLogStore> userLogStore() const { return m_userLog; }
    // The import module, once made; its queue is suspended until start-up.
    std::shared_ptr<QKImport> importModule() const override { return m_importModule; }
    platform::OperationQueue *importQueue() const;
    // The watched-folder module, made with the import module.
    std::shared_ptr<QKSources> sourcesModule() const override { return m_sources; }
    std::optional<QUrl> reopenLibraryAt() const { return m_reopenLibraryAt; }
    // The selection state of the library's window, made on first use and kept for the
    // library's life (defined with the state in TreeObjects/qk-state.cpp). Main thread.
    QKState &state() const;
    // The lists of live contacts and categories of the main context, sorted by title, that
    // the info panel completes from; made on first use, none without a main context, and
    // invalidated by close() (library-lists.cpp). Main thread.
    VqSafeArrayController *sendersArrayController() const;
    VqSafeArrayController *categoriesArrayController() const;
    // The local web server, once "vq_startWebServer" has made it (library-web-server.h);
    // none before and after the close. Any thread.
    std::shared_ptr<QKLibraryWebServer> webserver() const;
    // Makes the web server unless there is one (also after a failed start). Main thread.
    void startWebServer();
    // The observer of the latest file-promise folder of a drop; close() stops it.
    std::shared_ptr<DirectoryObserver> importFolderObserver() const
    {
        return m_importFolderObserver;
    }
    void setImportFolderObserver(std::shared_ptr<DirectoryObserver> observer)
    {
        m_importFolderObserver = std::move(observer);
    }

protected:
    void read(const QUrl &url, const QString &typeName) override;
    // The second reading step; throws DocumentReadError or the sync engine's error.
    void finishRead();
    // Opens the local database; throws what vqSetupCoreDataStack() throws. Virtual so that a
    // test can stand in for a store that stays damaged.
    virtual std::shared_ptr<platform::ManagedObjectContext> openDatabase(const QUrl &sqliteUrl);

private:
    void addUserLogHandler();
    // Tells the user (user log, console and alert) which of the import operations, taken from
    // the queue when the close cancelled it, did not bring their items into the library.
    void reportItemsNotImported(const std::vector<std::shared_ptr<QKImportOperation>> &operations);
    // True once the open lock is held (or cannot exist at all); false while it waits or after
    // it gave up.
    bool takeOpenLock();
    // Logs the trigger and asks the sync engine for a sync at once.
    void requestSync(const QString &trigger, const QString &reason);
    void unlockLibrary();
    void setMainContext(std::shared_ptr<platform::ManagedObjectContext> moc);
    VqSafeArrayController *recordList(std::shared_ptr<VqSafeArrayController> &list,
                                      const QString &entityName) const;
    void invalidateLists();
    template<class Record>
    std::shared_ptr<Record> cachedSingleton(std::shared_ptr<Record> &cache,
                                            const char *logText) const;

    std::shared_ptr<VqSyncManager> m_sync;
    std::shared_ptr<VqCoreDataManager> m_core;
    std::optional<QUrl> m_reopenLibraryAt;
    int m_windowActiveCount = 0;
    std::atomic<qint64> m_opCount {0};
    // Set once the download overlay has ended, so the first round that follows it syncs.
    std::atomic<bool> m_cloudDownloadDone {false};
    const qint64 m_libInstanceCount;
    mutable DuplicateCache m_duplicatesCache;
    mutable QMutex m_settingsLock;
    mutable std::shared_ptr<SettingsSchema> m_shared; // guarded by m_settingsLock
    mutable std::shared_ptr<LocalSchema> m_local; // guarded by m_settingsLock
    bool m_singletonsMayBeMade = false; // guarded by m_settingsLock
    // The last save failed and the user was told; told again only after a save succeeded.
    // Main thread.
    bool m_saveFailureShown = false;
    qint64 m_count = 0;
    QString m_searchString;
    VqDebouncer m_searchDebouncer {0.1};
    std::shared_ptr<VqSyncPresenter> m_presenter;
    std::shared_ptr<VqStorageFileCoordinator> m_storage;
    std::optional<SyncEncryptionInfo> m_pendingEncryption;
    QString m_infoWorkspaceId; // from the info file, for the location folder
    std::unique_ptr<LibraryOpenLock> m_openLock;
    std::optional<QDeadlineTimer> m_openLockDeadline;
    std::chrono::milliseconds m_openLockWait {std::chrono::minutes(10)};
    QDateTime m_openedAt; // when finishRead() began, with the open lock held
    std::shared_ptr<ImportJournal> m_importJournal;
    // This machine's client ids of interrupted runs, for the integrity check's leftovers.
    mutable QMutex m_leftoverClientsLock;
    QStringList m_leftoverClients; // guarded by m_leftoverClientsLock
    mutable VqAssetCache m_assetCache;
    std::shared_ptr<UserLogStore> m_userLog;
    std::shared_ptr<UserLogHandler> m_userLogHandler;
    mutable VqTmpFolderState m_tmpFolder;
    mutable QMutex m_stateLock;
    LibraryState m_libraryState = LibraryState::initializing; // guarded by m_stateLock
    mutable QMutex m_mocLock;
    std::shared_ptr<platform::ManagedObjectContext> m_moc; // guarded by m_mocLock
    const std::shared_ptr<AppWorkspace> m_workspace;
    const QString m_uid;
    std::shared_ptr<QKImport> m_importModule;
    std::shared_ptr<QKSources> m_sources;
    mutable QMutex m_webserverLock;
    std::shared_ptr<QKLibraryWebServer> m_webserver; // guarded by m_webserverLock
    std::shared_ptr<DirectoryObserver> m_importFolderObserver;
    CloseWaits m_closeWaits;
    VqNotificationObserver m_n {QStringLiteral("library")};
    mutable std::shared_ptr<QKState> m_state;
    mutable std::shared_ptr<VqSafeArrayController> m_senders;
    mutable std::shared_ptr<VqSafeArrayController> m_categories;
    QList<platform::NotificationCenter::ObserverToken> m_centreObservers;
};
