#pragma once

#include "Database/Storage/storage-file-coordinator.h"
#include "Database/Storage/sync-presenter.h"
#include "Database/Sync/sync-manager.h"

#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

// An open library of a benchmark: its coordinated storage (with the key of an encrypted
// library), its folder presenter and its sync manager, over a folder whose info file exists.
class BenchLibrary : public VqStorageDocument, public std::enable_shared_from_this<BenchLibrary>
{
public:
    explicit BenchLibrary(const QString &folder)
        : m_url(QUrl::fromLocalFile(folder)), m_presenter(VqSyncPresenter::create(m_url))
    { }

    void open(std::optional<platform::crypto::SymmetricKey> key, bool forceRebuild)
    {
        m_storage = std::make_shared<VqStorageFileCoordinator>(weak_from_this());
        m_storage->setFileExtension(VqStorage::defaultFileExtension.toString());
        m_storage->setEncryptionKey(std::move(key));
        m_sync = VqSyncManager::create(shared_from_this(), forceRebuild);
    }

    std::optional<QUrl> fileURL() const override { return m_url; }
    std::shared_ptr<VqSyncPresenter> presenter() const override { return m_presenter; }
    std::shared_ptr<VqStorage> storage() const override { return m_storage; }
    std::shared_ptr<VqSyncEngine> sync() const override { return m_sync; }
    const std::shared_ptr<VqSyncManager> &manager() const { return m_sync; }

private:
    QUrl m_url;
    std::shared_ptr<VqSyncPresenter> m_presenter;
    std::shared_ptr<VqStorageFileCoordinator> m_storage;
    std::shared_ptr<VqSyncManager> m_sync;
};
