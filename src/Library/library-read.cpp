// Opening a library: the first step inside the document architecture's read, the password of
// an encrypted library, and the second step that makes the sync engine, the database and the
// modules and asks for the first sync.
#include "Database/CoreData/core-data-manager.h"
#include "Database/CoreData/core-data-stack.h"
#include "Database/Storage/info-file.h"
#include "Database/Storage/storage-file-coordinator.h"
#include "Database/Storage/sync-presenter.h"
#include "Database/Sync/sync-manager.h"
#include "Database/Sync/sync-state-files.h"
#include "Import/ObservedFolders/qk-sources.h"
#include "Import/import-journal.h"
#include "Import/qk-import.h"
#include "Library/document-read-error.h"
#include "Library/library-creation-services.h"
#include "Library/library-errors.h"
#include "Library/library-interface.h"
#include "Library/library-open-lock.h"
#include "Library/qk-folvara-library.h"
#include "Library/qk-library-actions.h"
#include "Libs/Extensions/display-path.h"
#include "Libs/Extensions/localization.h"
#include "Libs/Extensions/notification-names.h"
#include "Libs/Extensions/vq-loading-status.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Foundation/bundle.h"
#include "Platform/Foundation/notification-center.h"
#include "Platform/Foundation/operation-queue.h"
#include "Platform/QebKit/qeb-queue.h"
#include "Platform/Store/store-error.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QTimer>
#include <exception>
#include <functional>

namespace {

// The store of the local database cannot be used as it is: a rebuild from the logs answers it.
bool isDamagedStore(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const platform::StoreError &storeError) {
        return storeError.code() == platform::StoreError::Code::problemsWithStore
            || storeError.code() == platform::StoreError::Code::migrationFailed;
    } catch (...) {
        return false;
    }
}

platform::NotificationDelivery onMainThread()
{
    return platform::NotificationDelivery::onThreadOf(QCoreApplication::instance());
}

// Counting reads every document of the library, and each save of an import batch asks for it:
// a count runs at once when none ran within this time, else once this time after the last.
constexpr qint64 documentCountIntervalMs = 500;

// Answers the observer of the library's count requests (main thread): the first request of a
// burst counts at once, the rest make one count when the interval has passed, so that a burst
// costs a count per interval however many saves it makes.
std::function<void(const platform::Notification &)>
documentCountObserver(std::weak_ptr<QKFolvaraLibrary> weak)
{
    struct Throttle
    {
        QElapsedTimer lastCount;
        bool scheduled = false;
    };
    const auto throttle = std::make_shared<Throttle>();
    const auto count = [weak, throttle] {
        const auto self = weak.lock();
        if (!self || self->isClosing())
            return;
        throttle->lastCount.start();
        QKLibraryActions::handleDocumentsCount(*self);
    };
    return [weak, throttle, count](const platform::Notification &note) {
        // Another open library's changes leave this count as it is.
        const auto self = weak.lock();
        if (!self || !NotificationName::isForLibrary(note.userInfo, self->mainContext().get())
            || throttle->scheduled)
            return;
        const qint64 wait = throttle->lastCount.isValid()
            ? documentCountIntervalMs - throttle->lastCount.elapsed()
            : 0;
        if (wait <= 0) {
            count();
            return;
        }
        throttle->scheduled = true;
        QTimer::singleShot(std::chrono::milliseconds(wait), QCoreApplication::instance(),
                           [throttle, count] {
                               throttle->scheduled = false;
                               count();
                           });
    };
}

} // namespace

void QKFolvaraLibrary::read(const QUrl &url, const QString &typeName)
{
    const std::optional<QUrl> libraryUrl = fileURL();
    if (!libraryUrl) {
        vqLog().error(logPrefix() + QStringLiteral(" read no fileURL"));
        throw DocumentReadError(DocumentReadError::Code::invalidFormat);
    }
    const QString folder = libraryUrl->toLocalFile();
    vqLog().user(QStringLiteral("Opening library at ") + vqDisplayPath(folder));

    m_presenter = VqSyncPresenter::create(*libraryUrl);
    m_storage = std::make_shared<VqStorageFileCoordinator>(
        std::static_pointer_cast<VqStorageDocument>(sharedLibrary()));
    m_storage->setFileExtension(VqStorage::defaultFileExtension.toString());
    setCurrentLibrary(sharedLibrary());
    vqLog().info(logPrefix() + QStringLiteral(" read ") + url.toString() + QLatin1Char(' ')
                 + typeName);

    if (QFileInfo(folder + QStringLiteral("/Database.sqlite")).isFile()) {
        // A first-generation library is migrated into a new one, never opened.
        vqLog().user(QStringLiteral("First-generation library, offering the migration: ")
                     + vqDisplayPath(folder));
        if (const auto creation = libraryCreationServices().get())
            creation->offerMigration(url);
        throw DocumentReadError(DocumentReadError::Code::shouldNotOpen);
    }

    const SyncInfoFile info = m_storage->readStorageInfoFile();
    const QString algorithm = info.encryption && info.encryption->algorithm
        ? *info.encryption->algorithm
        : QStringLiteral("none");
    // The stored keys are for the developer; the user reads a sentence.
    vqLog().info(QStringLiteral("info.json: apiVersion %1, createDate %2, workspaceId %3, "
                                "encryption %4")
                     .arg(QString::number(info.apiVersion), QString::number(info.createDate),
                          info.workspaceId, algorithm));
    const QString created = QLocale::system().toString(
        QDateTime::fromSecsSinceEpoch(info.createDate).date(), QLocale::LongFormat);
    vqLog().user(info.encryption
                     ? QStringLiteral("Opening a library created on %1, storage format %2, "
                                      "encrypted (%3)")
                           .arg(created, QString::number(info.apiVersion), algorithm)
                     : QStringLiteral("Opening a library created on %1, storage format %2, "
                                      "not encrypted")
                           .arg(created, QString::number(info.apiVersion)));
    if (info.workspaceId.isEmpty())
        throw DocumentReadError(DocumentReadError::Code::invalidFormat);
    m_infoWorkspaceId = info.workspaceId;
    switch (checkInfoFileForOpening(info)) {
    case InfoFileVerdict::invalidFormat:
        throw DocumentReadError(DocumentReadError::Code::invalidFormat);
    case InfoFileVerdict::newerVersionRequired:
        throw DocumentReadError(DocumentReadError::Code::newerVersionRequired);
    case InfoFileVerdict::usable:
        break;
    }

    if (info.encryption) {
        m_pendingEncryption = info.encryption;
        const std::weak_ptr<QKFolvaraLibrary> weak = sharedLibrary();
        platform::QebQueue::main(
            [weak] {
                if (const auto self = weak.lock())
                    self->unlockLibrary();
            },
            true);
        return;
    }
    scheduleFinishRead();
}

void QKFolvaraLibrary::unlockLibrary()
{
    if (!m_pendingEncryption || isClosing())
        return;
    if (const auto ui = libraryUserInterface().get())
        ui->askForPassword(*this);
    else
        vqLog().warning(logPrefix() + QStringLiteral(" no interface to ask for the password"));
}

bool QKFolvaraLibrary::unlockWithPassword(const QString &password)
{
    if (!m_pendingEncryption)
        return false;
    return unlockWithPassword(password, *m_pendingEncryption);
}

bool QKFolvaraLibrary::unlockWithPassword(const QString &password,
                                          const SyncEncryptionInfo &encryption)
{
    const std::shared_ptr<VqStorageFileCoordinator> storage = m_storage;
    if (!storage) {
        vqLog().error(logPrefix() + QStringLiteral(" no storage during unlock"));
        return false;
    }
    if (!storage->tryUnlock(password, encryption))
        return false;
    // The record is taken and the opening continued on the main thread, where a cancel also
    // runs: a success that arrives after the cancel finds no pending record and goes no
    // further.
    const std::weak_ptr<QKFolvaraLibrary> weak = sharedLibrary();
    platform::QebQueue::main(
        [weak] {
            const auto self = weak.lock();
            if (!self || self->isClosing() || !self->m_pendingEncryption) {
                vqLog().info(QStringLiteral("#lib unlock succeeded after cancel, dropped"));
                return;
            }
            self->m_pendingEncryption.reset();
            self->continueWithFinishRead();
        },
        true);
    return true;
}

void QKFolvaraLibrary::cancelUnlock()
{
    m_pendingEncryption.reset();
    close();
}

void QKFolvaraLibrary::scheduleFinishRead()
{
    const std::weak_ptr<QKFolvaraLibrary> weak = sharedLibrary();
    platform::QebQueue::main(
        [weak] {
            if (const auto self = weak.lock())
                self->continueWithFinishRead();
        },
        true);
}

bool QKFolvaraLibrary::takeOpenLock()
{
    constexpr std::chrono::milliseconds retryPause(200);
    if (!m_openLock) {
        QString folder;
        try {
            folder = localLocationFolderUrl(m_infoWorkspaceId, fileURL().value_or(QUrl()))
                         .toLocalFile();
        } catch (const std::exception &) {
            // No location folder, so no local database either: finishRead() reports that.
            return true;
        }
        m_openLock = std::make_unique<LibraryOpenLock>(LibraryOpenLock::pathForLocation(folder));
    }
    switch (m_openLock->tryLock()) {
    case LibraryOpenLock::Attempt::locked:
        if (m_openLockDeadline)
            vqLog().warning(logPrefix() + QStringLiteral(" the other process let go, opening"));
        m_openLockDeadline.reset();
        return true;
    case LibraryOpenLock::Attempt::unavailable:
        // The database next to the lock file cannot be made either: finishRead() says so.
        return true;
    case LibraryOpenLock::Attempt::heldElsewhere:
        break;
    }
    if (!m_openLockDeadline) {
        m_openLockDeadline = QDeadlineTimer(m_openLockWait);
        // A warning, so that a command line run shows it on its console.
        vqLog().warning(
            QStringLiteral("Another Folvara process on this computer has the library %1 open; "
                           "waiting up to %2 s for it to close it")
                .arg(vqDisplayPath(fileURL().value_or(QUrl()).toLocalFile()))
                .arg(std::chrono::ceil<std::chrono::seconds>(m_openLockWait).count()));
        VqLoadingStatus::shared().setMessage(
            vqLocalized(QStringLiteral("overlay.loading.otherProcess")));
    } else if (m_openLockDeadline->hasExpired()) {
        vqLog().error(logPrefix() + QStringLiteral(" still open in another process, given up"));
        vqPresentError(
            std::make_exception_ptr(DocumentReadError(DocumentReadError::Code::libraryInUse)));
        close();
        return false;
    }
    const std::weak_ptr<QKFolvaraLibrary> weak = sharedLibrary();
    QTimer::singleShot(retryPause, QCoreApplication::instance(), [weak] {
        if (const auto self = weak.lock())
            self->continueWithFinishRead();
    });
    return false;
}

void QKFolvaraLibrary::continueWithFinishRead()
{
    // A library closed while the step waited (a cancelled password, a quit) stays closed.
    if (isClosing())
        return;
    if (!takeOpenLock())
        return;
    try {
        finishRead();
    } catch (const std::exception &error) {
        vqLog().error(QStringLiteral("#lib finishRead failed: ") + QString::fromUtf8(error.what()));
        vqPresentError(std::current_exception());
        close();
    }
}

std::shared_ptr<platform::ManagedObjectContext>
QKFolvaraLibrary::openDatabase(const QUrl &sqliteUrl)
{
    return vqSetupCoreDataStack(sqliteUrl, platform::Bundle::mainBundle(), m_workspace);
}

void QKFolvaraLibrary::finishRead()
{
    const std::optional<QUrl> libraryUrl = fileURL();
    if (!libraryUrl) {
        vqLog().error(logPrefix() + QStringLiteral(" read no fileURL"));
        throw DocumentReadError(DocumentReadError::Code::invalidFormat);
    }
    m_openedAt = QDateTime::currentDateTimeUtc();
    vqLog().info(QStringLiteral("#startup Loading library contents (Overlay start)"));
    vqLog().user(QStringLiteral("Loading library contents"));

    VqLoadingStatus &loading = VqLoadingStatus::shared();
    loading.setMessage(vqLocalized(QStringLiteral("overlay.loading.sync")));

    const std::weak_ptr<QKFolvaraLibrary> weak = sharedLibrary();
    m_n.addObserver(NotificationName::vqDidFinishStartupSync, onMainThread(),
                    [weak](const platform::Notification &) {
                        if (const auto self = weak.lock())
                            self->didFinishStartupSync();
                    });

    const auto self = std::static_pointer_cast<VqStorageDocument>(sharedLibrary());
    std::shared_ptr<VqSyncManager> manager = VqSyncManager::create(self, false);
    const QUrl databaseUrl = localDatabaseUrl(manager->config().workspaceId, *libraryUrl);
    vqLog().info(QStringLiteral("databaseURL=") + databaseUrl.toString());

    loading.setMessage(vqLocalized(QStringLiteral("overlay.loading.database")));
    std::shared_ptr<platform::ManagedObjectContext> moc;
    try {
        moc = openDatabase(databaseUrl);
    } catch (...) {
        if (!isDamagedStore(std::current_exception()))
            throw DocumentReadError(DocumentReadError::Code::internalDatabase);
        vqLog().info(QStringLiteral("Problem with existing database, fresh full sync."));
        manager.reset();
        try {
            manager = VqSyncManager::create(self, true);
            moc = openDatabase(databaseUrl);
        } catch (...) {
            throw DocumentReadError(DocumentReadError::Code::internalDatabaseNoRepair);
        }
    }
    if (!moc)
        throw DocumentReadError(DocumentReadError::Code::internalDatabase);
    setMainContext(moc);
    m_core = std::make_shared<VqCoreDataManager>(moc);
    m_sync = manager;

    vqLog().info(QStringLiteral("#startup Setting up sync observers"));
    m_sync->addObservers(moc);
    vqLog().info(logPrefix() + QStringLiteral(" read doc load"));
    setUndoManager(moc->undoManager().get());

    auto &centre = platform::NotificationCenter::defaultCenter();
    m_centreObservers.append(centre.addObserver(NotificationName::vqShouldSaveDocument, nullptr,
                                                onMainThread(),
                                                [weak](const platform::Notification &) {
                                                    if (const auto self = weak.lock())
                                                        self->saveDocument();
                                                }));

    // The used currencies are the open library's; another library's never show.
    vqInvalidateUsedCurrenciesCache();
    m_centreObservers.append(centre.addObserver(NotificationName::vqShouldCheckDocumentCount,
                                                nullptr, onMainThread(),
                                                documentCountObserver(weak)));
    m_centreObservers.append(centre.addObserver(
        NotificationName::vqDidChangeCurrencyUsed, nullptr, onMainThread(),
        [](const platform::Notification &) { vqInvalidateUsedCurrenciesCache(); }));

    loading.setMessage(vqLocalized(QStringLiteral("overlay.loading.modules")));
    vqLog().info(QStringLiteral("#startup Initializing modules"));
    m_importJournal = std::make_shared<ImportJournal>(ImportJournal::folderForLocation(
        localLocationFolderUrl(m_sync->config().workspaceId, *libraryUrl).toLocalFile()));
    // Its queue waits, suspended and one at a time, until the first sync is done.
    m_importModule = QKImport::create(sharedLibrary(), moc);
    vqLog().info(QStringLiteral("#startup Import module initialized"));
    m_sources = std::make_shared<QKSources>(sharedLibrary());
    // A generated library's PDFs wait on the suspended queue for the first sync's records.
    if (const auto creation = libraryCreationServices().get())
        creation->startSampleRendering(*this);

    // The scripting export asks for the local web server before it writes asset links.
    m_n.addObserver(NotificationName::vqStartWebServer, onMainThread(),
                    [weak](const platform::Notification &) {
                        if (const auto self = weak.lock())
                            self->startWebServer();
                    });

    m_sync->triggerSyncImmediate(QStringLiteral("Initial setup"));
    m_centreObservers.append(centre.addObserver(vqWindowDidBecomeKeyNotification, nullptr,
                                                onMainThread(),
                                                [weak](const platform::Notification &) {
                                                    if (const auto self = weak.lock())
                                                        self->triggerSyncWindowActive();
                                                }));
    vqLog().info(QStringLiteral("#startup Library read complete, waiting for initial sync"));
    // The counter of the first sync starts from zero now; the sync runs on its own queue.
    loading.setMessage(vqLocalized(QStringLiteral("overlay.loading")));
    loading.resetTransactionCount();
}
