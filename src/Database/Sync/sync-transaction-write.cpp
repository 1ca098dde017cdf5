// Transaction writing: this client's numbered, hash-chained transaction files.
#include "Database/Storage/numbered-file-path.h"
#include "Database/Storage/storage-document.h"
#include "Database/Storage/storage.h"
#include "Database/Sync/sync-manager.h"
#include "Database/Sync/transaction-file.h"
#include "Libs/Extensions/alerts.h"
#include "Libs/Extensions/checksum-text.h"
#include "Libs/Extensions/localization.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/QebKit/qeb-queue.h"
#include "Settings/UserDefaults/device-id.h"

#include <exception>
#include <utility>

void VqSyncManager::queueTransaction(QVariantList changes, qint64 timestamp)
{
    m_unwritten.withLock([&](QList<Batch> &batches) {
        batches.append({std::move(changes), timestamp});
    });
    std::weak_ptr<VqSyncManager> weak = weak_from_this();
    m_writeQueue.addOperation([weak] {
        if (const auto self = weak.lock())
            self->writeQueuedTransactions();
    });
}

void VqSyncManager::noteWriteFailure(const QString &reason)
{
    if (m_writeFailureShown.exchange(true))
        return;
    const QString message
        = vqLocalized(QStringLiteral("Your changes could not be written to the library"));
    const QString information = reason + QStringLiteral("\n\n")
        + vqLocalized(QStringLiteral(
            "They are kept and written as soon as the library's folder takes them again."));
    vqLog().userWarn(message + QStringLiteral(": ") + reason);
    // Not waited for: the main thread may be waiting for this very queue.
    platform::QebQueue::main([message, information] { vqShowAlert(message, information); }, true);
}

SyncStatus VqSyncManager::statusForDisk() const
{
    SyncStatus status = m_status.value();
    const QList<Batch> unwritten = m_unwritten.value();
    status.unwrittenTransactions.reset();
    if (!unwritten.isEmpty())
        status.unwrittenTransactions = unwritten;
    return status;
}

void VqSyncManager::requeueUnwritten()
{
    const std::optional<QList<Batch>> kept = m_status.withLock([](SyncStatus &status) {
        return std::exchange(status.unwrittenTransactions, std::nullopt);
    });
    if (!kept || kept->isEmpty())
        return;
    vqLog().user(QStringLiteral("Writing %1 saved change set(s) that could not be written before")
                     .arg(kept->size()));
    m_unwritten.withLock([&](QList<Batch> &batches) { batches = *kept + batches; });
    if (m_freshBuild.load())
        m_rebuildNextOpening.store(true);
    std::weak_ptr<VqSyncManager> weak = weak_from_this();
    m_writeQueue.addOperation([weak] {
        if (const auto self = weak.lock())
            self->writeQueuedTransactions();
    });
}

qsizetype VqSyncManager::unwrittenBatchCount() const
{
    return m_unwritten.value().size();
}

void VqSyncManager::writeQueuedTransactions()
{
    // Only writeQueue writes, so the front batch stays the front until it is stored.
    for (;;) {
        const std::optional<Batch> batch
            = m_unwritten.withLock([](const QList<Batch> &batches) -> std::optional<Batch> {
                  if (batches.isEmpty())
                      return std::nullopt;
                  return batches.front();
              });
        if (!batch || !writeTransaction(*batch))
            return;
        m_unwritten.withLock([](QList<Batch> &batches) { batches.removeFirst(); });
    }
}

bool VqSyncManager::writeTransaction(const Batch &batch)
{
    QStringList uids;
    for (const QVariant &change : batch.changes) {
        const QVariant id = change.toMap().value(QStringLiteral("_id"));
        if (id.typeId() == QMetaType::QString)
            uids.append(id.toString());
    }
    const QString &clientId = m_config.localClientId;
    const auto [index, previousHash] = m_status.withLock([](const SyncStatus &status) {
        return std::pair {status.localIndex, status.localPreviousHash};
    });
    // Only a client's first transaction names its device.
    const std::optional<QString> deviceId = index == 0 ? std::optional(vqDeviceId()) : std::nullopt;

    QByteArray stored;
    try {
        const QByteArray data
            = transactionData(batch.changes, batch.timestamp, previousHash, deviceId);
        const std::shared_ptr<VqStorageDocument> library = m_library.lock();
        const std::shared_ptr<VqStorage> storage = library ? library->storage() : nullptr;
        if (!storage) {
            vqLog().error(QStringLiteral("Error writing transaction: the library has no storage"));
            return false;
        }
        const std::optional<QStringList> path = vqNumberedFilePath(
            QStringLiteral("transactions"), clientId, index, storage->fileExtension());
        if (!path) {
            vqLog().error(
                QStringLiteral("Error writing transaction: no path for number %1").arg(index));
            return false;
        }
        stored = storage->write(data, *path);
    } catch (const std::exception &error) {
        const QString reason = QString::fromUtf8(error.what());
        vqLog().warning(QStringLiteral("Error writing transaction: ") + reason);
        noteWriteFailure(reason);
        return false;
    }
    m_writeFailureShown.store(false);

    // The number and the chain advance only now that the file exists.
    const QString checksum = dataChecksumText(stored);
    m_status.withLock([&](SyncStatus &status) {
        if (deviceId) {
            if (!status.clientToDeviceId)
                status.clientToDeviceId.emplace();
            status.clientToDeviceId->insert(clientId, *deviceId);
        }
        status.localIndex = index + 1;
        status.localPreviousHash = checksum;
        for (const QString &uid : uids)
            status.addTransaction(uid, clientId, index);
    });
    const qsizetype count = batch.changes.size();
    vqLog().user(QStringLiteral("Synced %1 change%2").arg(count).arg(count == 1 ? "" : "s"));
    return true;
}
