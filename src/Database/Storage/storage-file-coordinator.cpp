/*
 * Checks that the library can still be used, then leaves the file work to the helpers inherited
 * from the storage. Reads and writes both need the folder presenter; listing the clients needs
 * only the folder.
 */
#include "Database/Storage/storage-file-coordinator.h"

#include "Database/Storage/storage-error.h"
#include "Database/Storage/sync-presenter.h"
#include "Platform/Files/atomic-write.h"
#include "Platform/QebKit/qeb-queue.h"

std::shared_ptr<VqSyncPresenter> VqStorageFileCoordinator::requirePresenter() const
{
    const std::shared_ptr<VqStorageDocument> document = library();
    std::shared_ptr<VqSyncPresenter> presenter = document ? document->presenter() : nullptr;
    if (!presenter)
        throw VqStorageError(VqStorageError::Code::missingLibrary,
                             QStringLiteral("The library or its folder presenter is gone"));
    return presenter;
}

void VqStorageFileCoordinator::writeRaw(const QStringList &path, const QByteArray &data,
                                        WriteMode mode)
{
    if (platform::QebQueue::isMain())
        throw VqStorageError(VqStorageError::Code::onMainThread,
                             QStringLiteral("Library files are not written on the main thread"));
    const std::shared_ptr<VqSyncPresenter> presenter = requirePresenter();
    // The local presenter stays alive until the write returns, because writeFileAt gets only a raw
    // pointer to the record of own writes.
    writeFileAt(path, data, mode, presenter->ownWrites().get());
}

std::optional<QByteArray> VqStorageFileCoordinator::readRaw(const QStringList &path,
                                                            std::optional<bool> relaxed,
                                                            std::optional<bool>,
                                                            std::optional<qint64> maximumSize)
{
    // Called for its throw alone: the presenter is not used, but a read must fail once the library
    // is gone, just as a write does.
    requirePresenter();
    return readFileAt(path, relaxed.value_or(false), maximumSize);
}

QStringList VqStorageFileCoordinator::clientIds()
{
    return vqStorageClientIdList(url());
}
