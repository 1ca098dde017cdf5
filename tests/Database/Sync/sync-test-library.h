#pragma once

#include "Database/Assets/duplicate-cache.h"
#include "Database/Storage/storage-file-coordinator.h"
#include "Database/Storage/storage-system.h"
#include "Database/Storage/sync-presenter.h"
#include "Database/Sync/sync-manager.h"
#include "Database/Sync/transaction-file.h"
#include "Libs/Extensions/uid.h"

#include <QFile>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

// An open library as the sync engine meets it: a library folder made by the program's own
// creation code (info file with or without a password), the coordinated storage of an open
// library with its folder presenter, a duplicate cache and, once opened, the sync manager.
class SyncTestLibrary : public VqStorageDocument,
                        public std::enable_shared_from_this<SyncTestLibrary>
{
public:
    // Makes the library in `folder` when it has no info file yet.
    static std::shared_ptr<SyncTestLibrary> create(const QString &folder,
                                                   std::optional<QString> password = {})
    {
        std::shared_ptr<SyncTestLibrary> library(new SyncTestLibrary(folder));
        VqStorageSystem creator(library->m_url);
        creator.setFileExtension(VqStorage::defaultFileExtension.toString());
        if (!QFile::exists(folder + QStringLiteral("/info.json")))
            // A workspace of its own: a machine that met a workspace encrypted never writes
            // it in the clear again.
            creator.writeNewInfoFile(vqUUID(), QStringLiteral("creator"), password);
        else if (password)
            creator.tryUnlock(*password, *creator.readStorageInfoFile().encryption);
        library->m_storage = std::make_shared<VqStorageFileCoordinator>(library);
        library->m_storage->setFileExtension(VqStorage::defaultFileExtension.toString());
        library->m_storage->setEncryptionKey(creator.encryptionKey());
        library->m_workspaceId = creator.readStorageInfoFile().workspaceId;
        return library;
    }

    // Makes the sync manager, as opening the library does.
    std::shared_ptr<VqSyncManager> open(bool forceRebuild = false)
    {
        m_sync = VqSyncManager::create(shared_from_this(), forceRebuild);
        return m_sync;
    }
    void close()
    {
        if (m_sync) {
            m_sync->detachChangeObserver();
            m_sync->saveStatusToDisk();
            m_sync->waitForWrites();
        }
        m_sync.reset();
    }

    std::optional<QUrl> fileURL() const override { return m_url; }
    std::shared_ptr<VqSyncPresenter> presenter() const override { return m_presenter; }
    std::shared_ptr<VqStorage> storage() const override
    {
        return m_hasStorage ? m_storage : nullptr;
    }
    std::shared_ptr<VqSyncEngine> sync() const override { return m_sync; }
    DuplicateCache *duplicatesCache() const override { return &m_duplicates; }

    // The library's state as sync reads it: `onStateRead` runs at each reading (a test closes
    // the library or starts a second round from there).
    bool isClosing() const override
    {
        if (onStateRead)
            onStateRead();
        return closing;
    }
    void clearEditedMark() override { ++editedMarksCleared; }
    std::function<void()> onStateRead;
    bool closing = false;
    int editedMarksCleared = 0;

    const std::shared_ptr<VqSyncManager> &manager() const { return m_sync; }
    QString folder() const { return m_url.toLocalFile(); }
    const QString &workspaceId() const { return m_workspaceId; }
    void setHasStorage(bool has) { m_hasStorage = has; }

    // The transaction as stored in this library, opened and parsed strictly; nothing when the
    // file is missing.
    std::optional<SyncTransactionDescription> transaction(const QString &clientId, qint64 index)
    {
        const auto stored = m_storage->readTransaction(clientId, index);
        if (!stored)
            return std::nullopt;
        return transactionParse(stored->content);
    }

private:
    explicit SyncTestLibrary(const QString &folder)
        : m_url(QUrl::fromLocalFile(folder)), m_presenter(VqSyncPresenter::create(m_url))
    { }

    QUrl m_url;
    std::shared_ptr<VqSyncPresenter> m_presenter;
    std::shared_ptr<VqStorageFileCoordinator> m_storage;
    std::shared_ptr<VqSyncManager> m_sync;
    mutable DuplicateCache m_duplicates;
    QString m_workspaceId;
    bool m_hasStorage = true;
};
