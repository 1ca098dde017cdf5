#pragma once

#include "Platform/Store/managed-object-id.h"
#include "Platform/Store/persistent-store.h"

#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

class EntityDescription;
class ManagedObjectModel;
class SqliteStore;
struct StoreSaveEvent;

// The model and the stores that root contexts read from and save into. Every member may be
// called from any thread.
class PersistentStoreCoordinator : public std::enable_shared_from_this<PersistentStoreCoordinator>
{
public:
    static std::shared_ptr<PersistentStoreCoordinator>
    create(std::shared_ptr<const ManagedObjectModel> model);
    ~PersistentStoreCoordinator();

    const ManagedObjectModel &managedObjectModel() const { return *m_model; }
    const std::shared_ptr<const ManagedObjectModel> &sharedModel() const { return m_model; }

    // Opens a store of `type` (PersistentStore::sqliteType) at a file URL and attaches it.
    // Throws StoreError: unsupportedStoreType, storeOpenFailed, migrationFailed (options:
    // store_options), problemsWithStore for a damaged file, io.
    std::shared_ptr<PersistentStore> addPersistentStore(const QString &type, const QUrl &url,
                                                        const QVariantMap &options = {});
    // Detaches and closes the store; work still holding it then fails with noPersistentStore.
    void removePersistentStore(const std::shared_ptr<PersistentStore> &store);
    std::vector<std::shared_ptr<PersistentStore>> persistentStores() const;
    std::shared_ptr<PersistentStore> persistentStoreForURL(const QUrl &url) const;

    // The id that an id's URI names (ManagedObjectID::uriRepresentation()); a null id for a
    // text that names no entity of the model or no attached store.
    ManagedObjectID managedObjectIDForURIRepresentation(const QUrl &uri) const;

    // For contexts: the store of an id (null when it is gone), the store new records go to.
    std::shared_ptr<SqliteStore> storeForSerial(std::uint32_t serial) const;
    std::shared_ptr<SqliteStore> firstStore() const;

    // Saves of root contexts, for the contexts that merge them (automaticallyMergesChanges…).
    using SaveListener = std::function<void(const StoreSaveEvent &)>;
    std::uint64_t addSaveListener(SaveListener listener);
    void removeSaveListener(std::uint64_t id);
    void notifySave(const StoreSaveEvent &event) const;

private:
    explicit PersistentStoreCoordinator(std::shared_ptr<const ManagedObjectModel> model);

    std::shared_ptr<const ManagedObjectModel> m_model;
    mutable std::mutex m_lock;
    std::vector<std::shared_ptr<SqliteStore>> m_stores;
    std::vector<std::pair<std::uint64_t, SaveListener>> m_listeners;
    std::uint64_t m_nextListener = 1;
};

} // namespace platform
