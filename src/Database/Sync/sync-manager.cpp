/*
 * Builds the sync manager of an open library, guards its status and ties it to the main context.
 * create() reads the info file, obtains a status, fills the configuration and sets up the journal,
 * then queues what an earlier session left unwritten. Once attachChangeObserver() has run, change
 * events go to collectLocalChanges(), and saves wait for the write queue only while
 * savesWaitForWrites() is true. saveStatusToDisk() writes waiting batches before the status, so
 * that the saved status counts them.
 */
#include "Database/Sync/sync-manager.h"

#include "Database/Storage/storage-document.h"
#include "Database/Storage/storage.h"
#include "Database/Sync/sync-state-files.h"
#include "Libs/LoggingCommon/logger.h"
#include "Libs/LoggingCommon/vq-throw-exception.h"
#include "Platform/Foundation/deferred-save-writes.h"
#include "Platform/QebKit/qeb-queue.h"

#include <exception>

namespace {

// Attribute name → transaction key, for reading and for writing. Written transactions carry
// "iban" as it is; "ibanString" is only read.
QList<VQStringMapper::Pair> fieldPairs(bool reading)
{
    QList<VQStringMapper::Pair> pairs {
        {QStringLiteral("archived"), QStringLiteral("hide")},
    };
    if (reading)
        pairs.append({QStringLiteral("iban"), QStringLiteral("ibanString")});
    pairs.append({
        {QStringLiteral("urlString"), QStringLiteral("url")},
        {QStringLiteral("currencyCode"), QStringLiteral("currency")},
        {QStringLiteral("dateCreated"), QStringLiteral("created")},
        {QStringLiteral("dateUpdated"), QStringLiteral("updated")},
        {QStringLiteral("deleted_"), QStringLiteral("_deleted")},
        {QStringLiteral("tagsJson"), QStringLiteral("tags")},
        {QStringLiteral("taxDetailsJson"), QStringLiteral("taxDetails")},
        {QStringLiteral("sTaxRatesJson"), QStringLiteral("sTaxRates")},
    });
    return pairs;
}

// Logs before throwing, so the reason is on record even when a caller swallows the exception.
[[noreturn]] void fail(const QString &message)
{
    vqLog().error(message);
    throw VqThrowException(message);
}

} // namespace

VqSyncManager::VqSyncManager(const std::shared_ptr<VqStorageDocument> &library)
    : m_library(library), m_mapKind(syncRecordKinds()), m_mapFieldRead(fieldPairs(true)),
      m_mapFieldWrite(fieldPairs(false))
{
    // writtenSoFar() depends on this limit too: with two operations at once, its empty marker
    // could finish before a batch queued ahead of it.
    m_writeQueue.setMaxConcurrentOperationCount(1);
    m_syncQueue.setMaxConcurrentOperationCount(1);
    m_releaseQueue.setMaxConcurrentOperationCount(1);
}

VqSyncManager::~VqSyncManager()
{
    // The context may outlive the manager, so the registrations must go. An event that arrives
    // meanwhile does nothing, because the weak pointers no longer lock.
    detachChangeObserver();
}

std::shared_ptr<VqSyncManager>
VqSyncManager::create(const std::shared_ptr<VqStorageDocument> &library, bool forceRebuild)
{
    std::shared_ptr<VqSyncManager> manager(new VqSyncManager(library));
    const std::optional<QUrl> libraryUrl = library ? library->fileURL() : std::nullopt;
    if (!libraryUrl)
        fail(QStringLiteral("Library URL is nil"));
    vqLog().info(QStringLiteral("#sync init ") + libraryUrl->toString());

    const std::shared_ptr<VqStorage> storage = library->storage();
    SyncInfoFile info;
    try {
        // Thrown inside the try so that a missing storage ends in the same error as an unreadable
        // info file; past this block the storage is not null.
        if (!storage)
            throw VqThrowException(QStringLiteral("no storage"));
        info = storage->readStorageInfoFile();
    } catch (const std::exception &error) {
        vqLog().warning(QStringLiteral("#sync The info file could not be read: ")
                        + QString::fromUtf8(error.what()));
        fail(QStringLiteral("Library does not contain an info file"));
    }

    const QUrl localFolder = localLocationFolderUrl(info.workspaceId, *libraryUrl);
    // QUrl::resolved() puts the name inside the folder only if the folder's URL ends in a slash;
    // otherwise it replaces the last path component.
    const QUrl statusFileUrl = localFolder.resolved(QUrl(syncStatusFileName()));
    LoadedStatus loaded = loadOrCreateStatus(statusFileUrl, localFolder, *libraryUrl,
                                             info.workspaceId, forceRebuild, storage.get());

    SyncConfig &config = manager->m_config;
    config.workspaceId = info.workspaceId;
    config.localClientId = loaded.status.localClientId;
    config.statusFileUrl = statusFileUrl;
    config.transactionsFolderUrl = subfolderUrl(*libraryUrl, QStringLiteral("transactions"));
    config.filesFolderUrl = subfolderUrl(*libraryUrl, QStringLiteral("assets"));
    // Both subfolders are named after the client id of the status, so a rebuild, which brings a
    // new id, also starts new folders.
    config.localChangesFolderUrl = subfolderUrl(config.transactionsFolderUrl, config.localClientId);
    config.localFilesFolderUrl = subfolderUrl(config.filesFolderUrl, config.localClientId);

    // Without a stored hash the chain starts at the checksum of the info file, which the first
    // transaction then names as its predecessor.
    if (!loaded.status.localPreviousHash)
        loaded.status.localPreviousHash = storage->checksum({QStringLiteral("info.json")});
    manager->m_status.withLock([&](SyncStatus &status) { status = loaded.status; });
    // Configuration, status and journal have to be in place before the next calls, which put
    // batches into the journal and start writes that use all three.
    manager->m_journal.emplace(localFolder.resolved(QUrl(syncUnwrittenFileName())).toLocalFile());
    manager->m_freshBuild.store(loaded.freshBuild);
    manager->requeueUnwritten();
    if (loaded.endedSession)
        manager->writeEndedSession(*loaded.endedSession);
    vqLog().info(QStringLiteral("#sync init ready url=%1, firstRun=%2, workspaceId=%3")
                     .arg(libraryUrl->toString(),
                          loaded.freshBuild ? QStringLiteral("true") : QStringLiteral("false"),
                          info.workspaceId));
    return manager;
}

qint64 VqSyncManager::remoteIndex(const QString &clientId)
{
    // A client not met before answers 0.
    return m_status.withLock(
        [&](const SyncStatus &status) { return status.remoteClientIndex.value(clientId, 0); });
}

void VqSyncManager::setRemoteIndex(qint64 index, const QString &clientId)
{
    m_status.withLock(
        [&](SyncStatus &status) { status.remoteClientIndex.insert(clientId, index); });
}

std::optional<QString> VqSyncManager::remoteHash(const QString &clientId)
{
    // Nothing means either that no hashes are kept at all or that this client has none yet.
    return m_status.withLock([&](const SyncStatus &status) -> std::optional<QString> {
        if (!status.remoteClientHash)
            return std::nullopt;
        const auto found = status.remoteClientHash->constFind(clientId);
        if (found == status.remoteClientHash->constEnd())
            return std::nullopt;
        return *found;
    });
}

bool VqSyncManager::saveStatusToDisk()
{
    if (platform::QebQueue::isMain()) {
        std::weak_ptr<VqSyncManager> weak = weak_from_this();
        // The status is copied when the operation runs, not when it is queued, so it includes the
        // transactions written just before. If the manager is gone by then, nothing is written.
        m_writeQueue.addOperation([weak] {
            if (const auto self = weak.lock()) {
                self->writeQueuedTransactions();
                self->writeStatusCopy(self->statusForDisk(), true);
            }
        });
        return true;
    }
    // An operation on the write queue must not wait for that queue: it would wait for its own end.
    if (platform::OperationQueue::current() != &m_writeQueue)
        m_writeQueue.waitUntilAllOperationsAreFinished();
    writeQueuedTransactions();
    return writeStatusCopy(statusForDisk(), false);
}

bool VqSyncManager::writeStatusCopy(const SyncStatus &status, bool queued)
{
    // The message says "saved" only when the file was written.
    if (!writeSyncStatus(m_config.statusFileUrl, status)) {
        vqLog().warning(QStringLiteral("#sync Status not saved to disk: ")
                        + m_config.statusFileUrl.toString());
        return false;
    }
    vqLog().info(queued ? QStringLiteral("#sync Status saved to disk (async)")
                        : QStringLiteral("#sync Status saved to disk"));
    return true;
}

void VqSyncManager::attachChangeObserver(
    const std::shared_ptr<platform::ManagedObjectContext> &main)
{
    // Attaching twice without this would deliver each event twice and send each change twice.
    detachChangeObserver();
    std::weak_ptr<VqSyncManager> weak = weak_from_this();
    m_changeObserver
        = main->addObjectsDidChangeObserver([weak](const platform::ObjectsDidChangeEvent &event) {
              if (const auto self = weak.lock())
                  self->collectLocalChanges(event);
          });
    m_saveObserver = main->addDidSaveObserver([weak](const platform::ContextSaveEvent &) {
        const auto self = weak.lock();
        if (self && self->savesWaitForWrites())
            self->waitForWrites();
    });
    m_observed = main;
    m_writerId = platform::DeferredSaveWrites::addWriter(main.get(), [weak] {
        const auto self = weak.lock();
        // An empty wait tells the save that there is nothing to wait for.
        return self && self->savesWaitForWrites() ? self->writtenSoFar()
                                                  : platform::DeferredSaveWrites::Wait();
    });
}

platform::DeferredSaveWrites::Wait VqSyncManager::writtenSoFar()
{
    // The queue runs in order: once this block has run, every batch queued before it is
    // written (or its failure logged), as after waitForWrites.
    const std::shared_ptr<platform::Operation> written = m_writeQueue.addOperation([] {});
    return [written] { written->waitUntilFinished(); };
}

void VqSyncManager::detachChangeObserver()
{
    if (const auto main = m_observed.lock()) {
        main->removeObserver(m_changeObserver);
        main->removeObserver(m_saveObserver);
    }
    // Stands outside the block above because the writer is registered apart from the context and
    // must be removed even after the context is freed. The exchange to 0 makes a second detach
    // harmless.
    if (m_writerId)
        platform::DeferredSaveWrites::removeWriter(std::exchange(m_writerId, 0));
    m_observed.reset();
    m_changeObserver = 0;
    m_saveObserver = 0;
}

void VqSyncManager::waitForWrites()
{
    // On the write queue itself this wait could never end.
    if (platform::OperationQueue::current() == &m_writeQueue)
        return;
    // A save made for another thread leaves the wait to that thread (writtenSoFar).
    if (platform::DeferredSaveWrites::isOpen())
        return;
    m_writeQueue.waitUntilAllOperationsAreFinished();
}
