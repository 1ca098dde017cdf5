// The start-up once the first sync is done: interrupted work repaired, the count, ready, and
// the import queue and watched folders started.
#include "Database/CoreData/context-helpers.h"
#include "Database/CoreData/qk-private-managed-object-context.h"
#include "Database/Schema/base-schema.h"
#include "Database/Schema/document-schema.h"
#include "Database/Sync/sync-manager.h"
#include "Database/Verify/library-verify.h"
#include "Import/ObservedFolders/qk-sources.h"
#include "Import/import-journal.h"
#include "Import/qk-import.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/alerts.h"
#include "Libs/Extensions/launch-modifiers.h"
#include "Libs/Extensions/localization.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Foundation/operation-queue.h"
#include "Platform/Foundation/undo-manager.h"
#include "Platform/Store/fetch-request.h"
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
        takeAwayInterruptedImports();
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

int QKFolvaraLibrary::takeAwayInterruptedImports()
{
    const std::shared_ptr<platform::ManagedObjectContext> moc = mainContext();
    if (!m_importJournal || !moc)
        return 0;
    const QList<ImportJournal::Entry> entries = m_importJournal->entries();
    if (entries.isEmpty())
        return 0;
    QStringList items;
    {
        // The files of these runs may be left behind too, also under a client id that a
        // rebuild of the local database has replaced since.
        QMutexLocker locker(&m_leftoverClientsLock);
        for (const ImportJournal::Entry &entry : entries) {
            if (!entry.clientId.isEmpty() && !m_leftoverClients.contains(entry.clientId))
                m_leftoverClients.append(entry.clientId);
        }
    }
    moc->performAndWait([&] {
        for (const ImportJournal::Entry &entry : entries) {
            const auto document = vqGetRecord<DocumentSchema>(moc.get(), entry.documentUid);
            // The last save came through (a rebuilt database has no busy marks, but only
            // that save names the stored file): the import was done.
            if (document && !document->busy() && document->asset())
                continue;
            items.append(entry.item);
            if (!document)
                continue; // ended before its first save
            if (entry.newDocument)
                moc->deleteObject(document);
            else
                document->setBusy(false);
        }
    });
    vqSaveAndHandleError(*moc);
    m_importJournal->clear();
    if (items.isEmpty())
        return 0;

    const QString message = vqLocalized(QStringLiteral("import.interrupted"))
                                .arg(items.size())
                                .arg(items.join(QStringLiteral(", ")));
    vqLog().userWarn(message);
    vqShowErrorAlert(message);
    // The files that the interrupted imports had stored go with the library's own check, which
    // waits on the import queue and leaves alone whatever this run writes.
    if (platform::OperationQueue *imports = importQueue()) {
        const std::weak_ptr<QKFolvaraLibrary> weak = sharedLibrary();
        imports->addOperation([weak] {
            if (const auto held = weak.lock(); held && !held->isClosing())
                verifyLibraryIntegrity(held);
        });
    }
    return int(items.size());
}

std::optional<VqLeftoverAssets> QKFolvaraLibrary::leftoverAssets() const
{
    const std::shared_ptr<VqSyncEngine> engine = sync();
    const std::shared_ptr<platform::ManagedObjectContext> moc = mainContext();
    if (!engine || !moc || !m_openedAt.isValid())
        return std::nullopt;
    QStringList clientIds {engine->config().localClientId};
    {
        QMutexLocker locker(&m_leftoverClientsLock);
        for (const QString &clientId : std::as_const(m_leftoverClients)) {
            if (!clientIds.contains(clientId))
                clientIds.append(clientId);
        }
    }
    const std::shared_ptr<QKPrivateManagedObjectContext> context = vqCreatePrivateContext(moc);
    return VqLeftoverAssets {
        clientIds, m_openedAt, [context](const QString &clientId, qint64 number) {
            // Deleted records count too: a deletion not yet written still names its file.
            const QString prefix = QStringLiteral("asset:///%1/%2/").arg(clientId).arg(number);
            platform::FetchRequest request(DocumentSchema::entityName.toString());
            request.setPredicate(platform::Predicate::fromFormat(
                u"asset BEGINSWITH %@ OR assetOriginal BEGINSWITH %@", {prefix, prefix}));
            return context->performAndWaitResult([&] {
                try {
                    return context->count(request) != 0;
                } catch (const std::exception &) {
                    return true; // unknown: the file stays
                }
            });
        }};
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
