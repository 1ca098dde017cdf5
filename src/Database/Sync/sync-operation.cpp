/*
 * Drives one sync round: mainAsync() calls run() on the queue's worker and reports completion when
 * it returns or throws. run() passes a series of early exits, merges remote changes through a
 * child context, then hands follow-up steps to the main thread one at a time. Which steps follow
 * depends on whether the save worked, whether this is the first round and whether the manager
 * reported a fresh build.
 */
#include "Database/Sync/sync-operation.h"

#include "Database/CoreData/app-workspace.h"
#include "Database/CoreData/qk-private-managed-object-context.h"
#include "Database/Schema/settings-schema.h"
#include "Database/Sync/sync-library.h"
#include "Database/Sync/sync-manager.h"
#include "Libs/Extensions/locale-currency.h"
#include "Libs/Extensions/main-thread.h"
#include "Libs/Extensions/notification-names.h"
#include "Libs/Extensions/uid.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Foundation/notification-center.h"

#include <QLocale>
#include <exception>

// The number is taken through m_library because the parameter has already been moved from; this
// relies on m_library being declared before m_operationNumber.
SyncOperation::SyncOperation(std::shared_ptr<VqSyncLibrary> library)
    : m_library(std::move(library)), m_operationId(vqUUID().left(6)),
      m_operationNumber(m_library->takeSyncOperationNumber())
{ }

std::optional<QDateTime> SyncOperation::startedAt() const
{
    const qint64 ms = m_startedAtMs.load();
    // Zero is the initial value and stands for "not started". The field is atomic because the
    // worker writes it while other threads may ask.
    if (ms == 0)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(ms);
}

QString SyncOperation::prefix() const
{
    return QStringLiteral("#sync Operation ") + m_operationId;
}

void SyncOperation::mainAsync(VqAsyncDone done)
{
    try {
        run();
    } catch (const std::exception &error) {
        // A main thread that went away while the round waited for it: the round was not
        // saved, so there is nothing more to do.
        vqLog().warning(prefix() + QStringLiteral(": ") + QString::fromUtf8(error.what()));
    }
    // Reached after a normal end, an early return in run() or a caught std::exception alike.
    done();
}

void SyncOperation::run()
{
    m_startedAtMs.store(QDateTime::currentMSecsSinceEpoch());
    if (m_library->isClosing()) {
        vqLog().info(prefix() + QStringLiteral(": Library is closing, abort"));
        return;
    }
    const std::shared_ptr<platform::ManagedObjectContext> main = m_library->mainContext();
    if (!main) {
        vqLog().warning(prefix() + QStringLiteral(": No MOC available"));
        return;
    }
    const bool first = m_operationNumber <= 0;
    // Leaving here skips the merge and also the initial setup, so this operation neither finishes
    // the window's loading nor posts the startup notification.
    if (first && m_library->fileURL() && m_library->needsCloudDownload()) {
        vqLog().user(
            QStringLiteral("iCloud downloads needed, showing download dialog before sync"));
        vqSyncOnMain([&] { m_library->showCloudDownloadDialog(); });
        return;
    }

    const auto manager = std::dynamic_pointer_cast<VqSyncManager>(m_library->sync());
    bool freshBuild = false;
    // Stays true when the library has no VqSyncManager, so a round with nothing to merge still
    // counts as saved below.
    bool saved = true;
    if (manager) {
        freshBuild = manager->freshBuild();
        const std::shared_ptr<QKPrivateManagedObjectContext> child = vqCreatePrivateContext(main);
        child->setOrigin(vqSyncRemoteOrigin);
        saved = manager->applyRemoteChangesAndSave(child);
        // Drops the child's objects on its own queue, whether or not the save succeeded.
        child->performAndWait([&] { child->reset(); });
    }
    if (m_library->isClosing()) {
        vqLog().info(prefix()
                     + QStringLiteral(": Library is closing after applyRemoteChanges, abort"));
        return;
    }
    // A failed save skips just this note; settings migration and initial setup still go ahead.
    if (saved)
        vqSyncOnMain([&] { m_library->noteFirstSyncRoundSaved(); });
    if (first || freshBuild)
        vqSyncOnMain([&] { m_library->migrateSettings(); });
    // Closing is checked again because it may have begun while the main-thread steps above ran.
    if (first && !m_library->isClosing())
        vqSyncOnMain([&] { completeInitialSetup(); });
}

void SyncOperation::completeInitialSetup()
{
    const std::shared_ptr<platform::ManagedObjectContext> main = m_library->mainContext();
    // Without a main context there is no workspace: the currency is then left unset, but loading
    // still finishes and the notification is still posted.
    const std::shared_ptr<AppWorkspace> workspace = main ? vqWorkspace(*main) : nullptr;
    const std::shared_ptr<SettingsSchema> settings = m_library->settingsShare();
    std::optional<QString> currency;
    if (!settings) {
        vqLog().warning(QStringLiteral(
            "Settings unavailable during initial setup, using system default currency"));
    } else {
        currency = settings->sCurrency();
        // An empty currency counts as a missing one; otherwise value_or() below would pass the
        // empty text on instead of the locale's code.
        if (currency && currency->isEmpty())
            currency.reset();
        if (!currency)
            vqLog().warning(QStringLiteral("Settings currency empty, using system default"));
    }
    if (workspace)
        workspace->setDefaultCurrency(currency.value_or(vqLocaleCurrencyCode()));
    // Also without a settings record: a library whose records lack it must still open.
    m_library->finishWindowLoading();
    // Loading is finished before the notification goes out, so observers find the window already
    // loaded.
    vqLog().user(QStringLiteral("Library initial setup complete"));
    // The library as the sender: a window waits for its own library's first sync.
    platform::NotificationCenter::defaultCenter().post(NotificationName::vqDidFinishStartupSync,
                                                       m_library.get());
}
