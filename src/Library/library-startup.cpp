// The start-up once the first sync is done: interrupted work repaired, the count, ready, and
// the import queue and watched folders started.
#include "Database/CoreData/context-helpers.h"
#include "Import/ObservedFolders/qk-sources.h"
#include "Import/qk-import.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/launch-modifiers.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Foundation/operation-queue.h"
#include "Platform/Foundation/undo-manager.h"
#include "Platform/Store/managed-object-context.h"
#include "Platform/Store/managed-object.h"
#include "Platform/Store/predicate.h"

void QKFolvaraLibrary::didFinishStartupSync()
{
    // The notification carries no library; one that closed or is already ready ignores it.
    if (libraryState() != LibraryState::initializing)
        return;
    vqLog().info(QStringLiteral("#startup Initial sync completed"));
    if (const std::shared_ptr<platform::ManagedObjectContext> moc = mainContext()) {
        const auto busy = vqFetch(*moc, QStringLiteral("DocumentSchema"),
                                  platform::Predicate::fromFormat(u"busy == TRUE", {}));
        if (!busy.empty()) {
            vqLog().info(QStringLiteral("#startup Fixing %1 documents stuck in busy state")
                             .arg(busy.size()));
            moc->performAndWait([&] {
                for (const auto &document : busy)
                    document->setValue(u"busy", false);
            });
            vqSaveAndHandleError(*moc);
        }
        setCount(vqCount(
            *moc, QStringLiteral("DocumentSchema"),
            platform::Predicate::fromFormat(u"(deleted_ <> TRUE AND archived <> TRUE)", {})));
        vqLog().info(QStringLiteral("#startup Document count: ") + QString::number(count()));
    }
    setLibraryState(LibraryState::ready);
    vqLog().info(QStringLiteral("#startup Library state set to ready"));
    startImportModule();
    startObservedFolders();
    vqLog().info(QStringLiteral("#startup Startup sequence complete, library=") + libraryInfo());
}

void QKFolvaraLibrary::startImportModule()
{
    platform::OperationQueue *imports = importQueue();
    if (!imports) {
        vqLog().warning(QStringLiteral("#startup Import module not available"));
        return;
    }
    vqLog().info(QStringLiteral("#startup Starting import module"));
    // The start-up's own changes (the first sync, repairs) are no user's to undo.
    if (const auto moc = mainContext()) {
        if (const auto undo = moc->undoManager())
            undo->removeAllActions();
    }
    // The limit first, so that the waiting imports start four at a time from the first moment.
    imports->setMaxConcurrentOperationCount(QKImport::startedMaxConcurrentOperations);
    if (imports->isSuspended())
        imports->setSuspended(false);
    vqLog().info(QStringLiteral("#startup Import module started, maxConcurrent=")
                 + QString::number(imports->maxConcurrentOperationCount()));
}

void QKFolvaraLibrary::startObservedFolders()
{
    if (!m_sources) {
        vqLog().warning(QStringLiteral("#startup Sources module not available"));
        return;
    }
    // Shift held at launch: the folders' contents are still imported now, but nothing is
    // watched for the rest of the run (the module makes no observer).
    if (vqIsShiftKeyMode())
        vqLog().info(QStringLiteral("#startup Watched folders stay off (Shift held at launch)"));
    m_sources->startAll();
}
