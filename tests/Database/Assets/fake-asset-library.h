#pragma once

#include "Database/Assets/asset-cache.h"
#include "Database/Storage/storage-document.h"
#include "Database/Storage/storage-system.h"
#include "Database/Sync/sync-engine.h"

#include <QString>
#include <QUrl>

// Stands in for the sync engine: a configuration and a status in its lock box.
class FakeSyncEngine : public VqSyncEngine
{
public:
    FakeSyncEngine(QString workspaceId, QString clientId)
        : m_config {std::move(workspaceId), std::move(clientId)}
    { }

    SyncConfig config() const override { return m_config; }
    VqThreadSafe<SyncStatus> &statusStorage() override { return m_status; }

    qint64 assetIndex() const { return m_status.value().localAssetIndex; }
    void setAssetIndex(qint64 index)
    {
        m_status.withLock([&](SyncStatus &status) { status.localAssetIndex = index; });
    }

private:
    SyncConfig m_config;
    VqThreadSafe<SyncStatus> m_status;
};

// Stands in for an open library document: a folder with plain storage (the tests run on the
// main thread, where the coordinated storage would refuse to write), an asset cache and a sync
// engine of client "C".
class FakeAssetLibrary : public VqStorageDocument
{
public:
    explicit FakeAssetLibrary(const QString &folder,
                              const QString &workspaceId = QStringLiteral("ws"))
        : m_url(QUrl::fromLocalFile(folder)), m_storage(std::make_shared<VqStorageSystem>(m_url)),
          m_sync(std::make_shared<FakeSyncEngine>(workspaceId, QStringLiteral("C")))
    {
        m_storage->setFileExtension(VqStorage::defaultFileExtension.toString());
    }

    std::optional<QUrl> fileURL() const override { return m_url; }
    std::shared_ptr<VqSyncPresenter> presenter() const override { return {}; }
    std::shared_ptr<VqStorage> storage() const override
    {
        return m_hasStorage ? m_storage : nullptr;
    }
    VqAssetCache *assetCache() const override { return &m_cache; }
    std::shared_ptr<VqSyncEngine> sync() const override { return m_sync; }
    VqTmpFolderState *tmpFolderState() const override { return &m_tmpFolder; }
    std::optional<VqLeftoverAssets> leftoverAssets() const override { return leftovers; }

    // None: the integrity check removes nothing.
    std::optional<VqLeftoverAssets> leftovers;

    VqStorageSystem &plainStorage() { return *m_storage; }
    FakeSyncEngine &fakeSync() { return *m_sync; }
    void dropStorage() { m_hasStorage = false; }
    QString filePath(const QString &relative) const
    {
        return m_url.toLocalFile() + QLatin1Char('/') + relative;
    }

private:
    QUrl m_url;
    std::shared_ptr<VqStorageSystem> m_storage;
    std::shared_ptr<FakeSyncEngine> m_sync;
    mutable VqAssetCache m_cache;
    mutable VqTmpFolderState m_tmpFolder;
    bool m_hasStorage = true;
};
