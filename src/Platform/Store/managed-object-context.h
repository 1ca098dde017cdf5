#pragma once

#include "Platform/Store/fetch-request.h"
#include "Platform/Store/managed-object-id.h"
#include "Platform/Store/managed-object.h"
#include "Platform/Store/merge-policy.h"
#include "Platform/Store/store-notifications.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

namespace platform {

class EntityDescription;
class PersistentStoreCoordinator;
class SerialExecutor;
class UndoManager;
struct PendingOverlay;
struct UnsavedView;
struct ChildSave;
struct ChildSaveResult;

// A scratch pad of records: fetches materialise records into it, changes collect in it, and
// save() hands them on, to the parent context or (for a root context) to the stores of the
// coordinator.
//
// Queues. A main-queue context belongs to the Qt main thread; a private-queue context has a
// serial executor of its own. Records and every member not marked "any thread" are used only
// on the context's queue: inside perform() / performAndWait(), or on the main thread for the
// main-queue context. performAndWait() runs at once when already on the queue; from another
// thread it hands the block over and waits, without deadlocking on chains of waits: every wait
// of the program serves the work handed to the waiting thread (the rule is stated once, in
// Libs/Extensions/main-thread.h). Each perform block, and each event loop pass of the main
// thread, is one event: its changes are posted as one objects-did-change at its end.
//
// Parents. A child context reads through its parent (seeing the parent's unsaved changes) and
// its save() pushes its changes into the parent, on the parent's queue, where they become the
// parent's own pending changes (observers, notifications and undo included). A root context's
// save() writes the store in one transaction per store.
//
// Conflicts. Every state of a record has a version: the store's row version, or the version of
// the record in a context once changed there. A save compares the version its snapshot came
// from with the current one in the parent or store; the merge policy decides (merge-policy.h).
//
// Ownership. Contexts are shared objects (create()); a child keeps its parent alive, a queued
// block keeps its context alive, records do not: a record whose context is gone is detached
// (managedObjectContext() is null) and refuses writes.
class ManagedObjectContext : public std::enable_shared_from_this<ManagedObjectContext>
{
public:
    enum class ConcurrencyType { mainQueue, privateQueue };
    using ObserverId = std::uint64_t;

    // Any thread. A main-queue context needs a QCoreApplication.
    static std::shared_ptr<ManagedObjectContext> create(ConcurrencyType type);
    ~ManagedObjectContext();
    ManagedObjectContext(const ManagedObjectContext &) = delete;
    ManagedObjectContext &operator=(const ManagedObjectContext &) = delete;

    ConcurrencyType concurrencyType() const { return m_type; }

    // Configuration: any thread; set it up before the context is used.
    QString name() const;
    void setName(const QString &name);
    // Who makes this context's changes, for observers that must tell apart, for example, a
    // user's edits from changes replayed from elsewhere. Empty means the program's own work.
    // Every objects-did-change carries the origin of its changes: the context's own for its
    // own work, the saving child's for what a child save brought in, and the saving context's
    // for what a merge of a store save brought in. A child save and a merge therefore each
    // end the current event first, so that no event mixes two origins.
    QString origin() const;
    void setOrigin(const QString &origin);
    // A root context's own coordinator; for a child, its root's (found through the parents).
    std::shared_ptr<PersistentStoreCoordinator> persistentStoreCoordinator() const;
    void setPersistentStoreCoordinator(std::shared_ptr<PersistentStoreCoordinator> coordinator);
    std::shared_ptr<ManagedObjectContext> parentContext() const;
    void setParentContext(std::shared_ptr<ManagedObjectContext> parent);
    std::shared_ptr<UndoManager> undoManager() const;
    void setUndoManager(std::shared_ptr<UndoManager> undoManager);
    MergePolicy mergePolicy() const;
    void setMergePolicy(MergePolicy policy);
    // A root context merges what other root contexts of its coordinator save; a child merges
    // what its siblings save into the parent. Merged records are refreshed, keeping the
    // context's own unsaved changes, and posted as refreshed.
    bool automaticallyMergesChangesFromParent() const;
    void setAutomaticallyMergesChangesFromParent(bool merges);

    // Free-form values of the context (opaque objects included). Any thread.
    std::any userInfoValue(const QString &key) const;
    void setUserInfoValue(const QString &key, std::any value);
    void removeUserInfoValue(const QString &key);
    QStringList userInfoKeys() const;

    // Queue. Any thread. An exception escaping a perform() block is logged; one escaping a
    // performAndWait() block reaches the caller.
    void perform(std::function<void()> block);
    void performAndWait(const std::function<void()> &block);
    template<class Block>
    auto performAndWaitResult(Block &&block) -> std::invoke_result_t<Block>;
    bool isOnQueue() const;

    // Records. insertNewObject() makes a record of the entity's class with the model's
    // defaults, runs awakeFromInsert() and inserts it; throws StoreError::unknownEntity (also
    // for an abstract entity) and noPersistentStore when no coordinator is reachable.
    ManagedObjectPtr insertNewObject(QStringView entityName);
    ManagedObjectPtr insertNewObject(const EntityDescription &entity);
    // The same with attributes (by index) already holding the given values, written as
    // setPrimitiveValueAt() writes them, before awakeFromInsert() runs: defaults it sets only
    // where a value is missing (a new uid) are then neither made nor replaced.
    ManagedObjectPtr insertNewObject(const EntityDescription &entity,
                                     const std::vector<std::pair<int, QVariant>> &values);
    // Marks a record deleted (an inserted one simply goes). Throws invalidObject for a record
    // of another context.
    void deleteObject(const ManagedObjectPtr &object);
    // The record of an id in this context, read from the parent or store when it is not
    // registered yet; null when no such record exists.
    ManagedObjectPtr objectWithID(const ManagedObjectID &id);
    // The same; throws StoreError::objectNotFound instead of answering null.
    ManagedObjectPtr existingObject(const ManagedObjectID &id);
    // Only what the context holds already.
    ManagedObjectPtr registeredObject(const ManagedObjectID &id) const;
    std::vector<ManagedObjectPtr> registeredObjects() const;
    std::vector<ManagedObjectPtr> insertedObjects() const;
    std::vector<ManagedObjectPtr> updatedObjects() const;
    std::vector<ManagedObjectPtr> deletedObjects() const;
    // Any thread.
    bool hasChanges() const { return m_hasChanges.load(std::memory_order_acquire); }
    // True inside save(), also while a save waits and serves other work on this queue.
    bool isSaving() const { return m_saving; }

    // Fetching. Throws StoreError: unknownEntity, invalidPredicate (a key path or sort key the
    // entity does not have), noPersistentStore, problemsWithStore, io.
    std::vector<ManagedObjectPtr> fetch(const FetchRequest &request);
    FetchResult execute(const FetchRequest &request);
    std::int64_t count(const FetchRequest &request);

    // Ends the current event: posts objects-did-change for what changed since the last call
    // and registers the undo actions. Runs by itself at the end of each event.
    void processPendingChanges();
    // Saves the pending changes (nothing to do is no error). Throws StoreError:
    // mergeConflict, validation, noPersistentStore, problemsWithStore, io; after a failure the
    // changes stay pending.
    void save();
    // Forgets every record (they are detached), every pending change and their undo actions.
    void reset();
    // Throws away pending changes: inserted records go, deleted ones return, changed ones take
    // their last saved values.
    void rollback();
    // Reads the record again from the parent or store; with mergeChanges its unsaved changes
    // stay on top, otherwise they are dropped.
    void refreshObject(const ManagedObjectPtr &object, bool mergeChanges);
    void refreshAllObjects();

    // Direct observers, called on the context's queue before the notification center's.
    ObserverId
    addObjectsDidChangeObserver(std::function<void(const ObjectsDidChangeEvent &)> observer);
    ObserverId addWillSaveObserver(std::function<void(ManagedObjectContext &)> observer);
    ObserverId addDidSaveObserver(std::function<void(const ContextSaveEvent &)> observer);
    void removeObserver(ObserverId id);

protected:
    // For context classes of the program that add operations and no state; they are made
    // through a create() of their own that wraps `new` in a shared_ptr.
    explicit ManagedObjectContext(ConcurrencyType type);

private:
    friend class ManagedObject;

    // Record bookkeeping.
    void noteChange(ManagedObject &object, bool tracked);
    void addToEvent(ManagedObject &object);
    void scheduleEventEnd();
    void registerObject(const ManagedObjectPtr &object);
    void dropObject(ManagedObject &object);
    ManagedObjectPtr materialize(const EntityDescription &entity, const ManagedObjectID &id,
                                 std::vector<QVariant> values, std::int64_t stamp);
    void undeleteObject(const ManagedObjectPtr &object);
    void assignValue(ManagedObject &object, int index, const QVariant &value, bool local);
    void recomputeHasChanges();
    struct UndoStep
    {
        ManagedObjectPtr object;
        bool inserted = false;
        bool deleted = false;
        std::vector<std::pair<int, QVariant>> oldValues;
    };
    void registerUndo(std::vector<UndoStep> steps);
    void postObjectsDidChange(const std::shared_ptr<const ObjectsDidChangeEvent> &event);
    static std::vector<std::pair<int, QVariant>> eventChanges(const ManagedObject &object);

    // Reading through the chain.
    struct SourceRecord;
    std::optional<SourceRecord> sourceRecord(const ManagedObjectID &id);
    std::optional<SourceRecord> recordForChild(const ManagedObjectID &id);
    std::shared_ptr<ManagedObjectContext> nearestChangedAncestor() const;
    PendingOverlay overlayForChild(const EntityDescription &root);
    PendingOverlay parentsOverlay(const EntityDescription &root);
    void addOwnPending(PendingOverlay &overlay, const EntityDescription &root) const;
    void gatherUnsaved(const EntityDescription &root, UnsavedView &view);

    // Fetching.
    struct FetchPlan;
    std::vector<ManagedObjectPtr> fetchObjects(const FetchPlan &plan);
    std::vector<ManagedObjectID> fetchIDs(const FetchPlan &plan);
    std::int64_t countRecords(const FetchPlan &plan);
    QList<QVariantMap> fetchDictionaries(const FetchPlan &plan);
    std::vector<QVariantList> fetchValueRows(const FetchPlan &plan);

    // Saving and merging.
    void saveToStore();
    void saveToParent();

    ChildSaveResult applyChildSave(const ChildSave &save, ManagedObjectContext *child);
    void takeOutsideValues(ManagedObject &object, const std::vector<QVariant> &values,
                           const std::vector<int> &keep);
    void finishSave(const std::shared_ptr<const ContextSaveEvent> &event);
    void notifyMergingChildren(const ManagedObjectContext *except,
                               const std::vector<ManagedObjectID> &ids);
    void mergeStoreSave(const StoreSaveEvent &event);
    void mergeChanges(const std::vector<ManagedObjectID> &updated,
                      const std::vector<ManagedObjectID> &deleted,
                      const std::vector<ManagedObjectID> &inserted);
    void postWillSave();
    void postNotification(const QString &name, const QVariantMap &userInfo);
    void postSaveNotification(const std::shared_ptr<const ContextSaveEvent> &event);

    void assertOnQueue() const;

    const ConcurrencyType m_type;
    const std::shared_ptr<SerialExecutor> m_executor;

    mutable std::mutex m_configLock; // guards the configuration and userInfo
    QString m_name;
    QString m_origin;
    std::shared_ptr<PersistentStoreCoordinator> m_coordinator;
    std::shared_ptr<ManagedObjectContext> m_parent;
    std::shared_ptr<UndoManager> m_undoManager;
    std::uint64_t m_undoCheckpointObserver = 0;
    MergePolicy m_mergePolicy = MergePolicy::error;
    bool m_automaticallyMerges = false;
    std::uint64_t m_saveListener = 0;
    std::vector<std::weak_ptr<ManagedObjectContext>> m_children;
    QHash<QString, std::any> m_userInfo;

    // Queue state.
    QHash<ManagedObjectID, std::weak_ptr<ManagedObject>> m_registry;
    qsizetype m_registryPurgeAt = 1024;
    QHash<ManagedObject *, ManagedObjectPtr> m_pending;
    std::vector<ManagedObjectPtr> m_eventObjects;
    bool m_eventEndScheduled = false;
    bool m_processing = false;
    bool m_saving = false;
    int m_performDepth = 0;
    // The origin of the changes being applied for a child save or a merge.
    std::optional<QString> m_applyingOrigin;
    std::atomic<bool> m_hasChanges {false};

    struct Observers;
    std::unique_ptr<Observers> m_observers;
};

template<class Block>
auto ManagedObjectContext::performAndWaitResult(Block &&block) -> std::invoke_result_t<Block>
{
    using Result = std::invoke_result_t<Block>;
    if constexpr (std::is_void_v<Result>) {
        performAndWait(std::forward<Block>(block));
    } else {
        std::optional<Result> result;
        performAndWait([&] { result.emplace(block()); });
        return std::move(*result);
    }
}

} // namespace platform
