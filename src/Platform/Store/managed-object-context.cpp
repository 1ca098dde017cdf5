/*
 * Manages the records of one context, which belong to its executor's queue, and turns changes to
 * them into events. The registry finds records by id and holds them weakly, while m_pending holds
 * changed ones strongly so that unsaved work is not lost. A change passes through noteChange()
 * into m_pending and through addToEvent() into m_eventObjects. processPendingChanges() later
 * empties that list into one event, registers the undo step, tells the observers and lets go of
 * records that are gone. Settings such as the coordinator, parent and undo manager are guarded by
 * m_configLock instead of the queue.
 */
#include "Platform/Store/managed-object-context.h"

#include "Platform/Foundation/notification-center.h"
#include "Platform/Foundation/qeb-log.h"
#include "Platform/Foundation/undo-manager.h"
#include "Platform/Store/context-internals.h"
#include "Platform/Store/managed-object-class.h"
#include "Platform/Store/persistent-store-coordinator.h"
#include "Platform/Store/serial-executor.h"
#include "Platform/Store/store-error.h"
#include "Platform/Store/store-stamp.h"

#include <QMetaType>
#include <algorithm>
#include <utility>

namespace platform {

namespace {
// Counts down for records made while no store exists: the first gets key -1, the next -2. It is
// atomic because contexts on different queues share it.
std::atomic<std::int64_t> unassignedKeys {0};

void warn(const QString &message)
{
    QebLog::sharedObject().logLevel(3, __FILE__, "ManagedObjectContext", __LINE__, std::nullopt,
                                    message);
}
// Qt registers a value type at its first use in a QVariant, under a lock that the thread
// sanitizer cannot see, so two first uses on two threads look like a race inside Qt. The types
// that the store's notifications carry are registered once, before any context works.
void registerNotificationTypes()
{
    // All contexts share this flag. A second context built during the first registration waits
    // here until it is complete.
    static std::once_flag registered;
    std::call_once(registered, [] {
        QMetaType::fromType<ManagedObjectPtr>().id();
        QMetaType::fromType<QList<ManagedObjectPtr>>().id();
        QMetaType::fromType<ManagedObjectID>().id();
        QMetaType::fromType<std::shared_ptr<const ObjectsDidChangeEvent>>().id();
        QMetaType::fromType<std::shared_ptr<const ContextSaveEvent>>().id();
    });
}
} // namespace

ManagedObjectContext::ManagedObjectContext(ConcurrencyType type)
    : m_type(type),
      m_executor(type == ConcurrencyType::mainQueue ? SerialExecutor::mainThread()
                                                    : SerialExecutor::createPrivate()),
      m_observers(std::make_unique<Observers>())
{
    registerNotificationTypes();
}

// A context must be owned by a shared_ptr, because perform() and the listeners call
// shared_from_this() or weak_from_this() on it.
std::shared_ptr<ManagedObjectContext> ManagedObjectContext::create(ConcurrencyType type)
{
    return std::shared_ptr<ManagedObjectContext>(new ManagedObjectContext(type));
}

ManagedObjectContext::~ManagedObjectContext()
{
    // No task of this context runs any more (each one holds the context).
    for (auto it = m_registry.begin(); it != m_registry.end(); ++it) {
        // Callers may hold records longer than the context lives. The back pointer is a raw one,
        // so it is cleared here or it would dangle.
        if (ManagedObjectPtr object = it.value().lock())
            object->m_context = nullptr;
    }
    for (const ManagedObjectPtr &object : std::as_const(m_pending))
        object->m_context = nullptr;
    // The undo manager is shared and can outlive the context. Its actions are filed under this
    // address, so they have to go before the address becomes invalid.
    if (m_undoManager) {
        m_undoManager->removeCheckpointObserver(m_undoCheckpointObserver);
        m_undoManager->removeAllActions(this);
    }
    if (m_saveListener && m_coordinator)
        m_coordinator->removeSaveListener(m_saveListener);
}

// ---- configuration -------------------------------------------------------------------------

QString ManagedObjectContext::name() const
{
    std::lock_guard guard(m_configLock);
    return m_name;
}

void ManagedObjectContext::setName(const QString &name)
{
    std::lock_guard guard(m_configLock);
    m_name = name;
}

QString ManagedObjectContext::origin() const
{
    std::lock_guard guard(m_configLock);
    return m_origin;
}

void ManagedObjectContext::setOrigin(const QString &origin)
{
    std::lock_guard guard(m_configLock);
    m_origin = origin;
}

// A context without a coordinator of its own asks its parent, and so on up to the root; the result
// is null if none has one. The lock is released before the parent is asked, so this walk never
// holds two configuration locks at once.
std::shared_ptr<PersistentStoreCoordinator> ManagedObjectContext::persistentStoreCoordinator() const
{
    std::shared_ptr<ManagedObjectContext> parent;
    {
        std::lock_guard guard(m_configLock);
        if (m_coordinator)
            return m_coordinator;
        parent = m_parent;
    }
    return parent ? parent->persistentStoreCoordinator() : nullptr;
}

// Also serves to rebuild the save listener: the old one is always removed first, and a new one is
// added only if merging is on and there is a coordinator. Passing null leaves the parent as it is.
void ManagedObjectContext::setPersistentStoreCoordinator(
    std::shared_ptr<PersistentStoreCoordinator> coordinator)
{
    std::lock_guard guard(m_configLock);
    // A listener id of 0 means that none is registered. The removal must come before m_coordinator
    // is replaced, since the id belongs to the old coordinator.
    if (m_saveListener && m_coordinator) {
        m_coordinator->removeSaveListener(m_saveListener);
        m_saveListener = 0;
    }
    m_coordinator = std::move(coordinator);
    if (m_coordinator)
        m_parent.reset(); // one or the other, as on the platform
    if (m_automaticallyMerges && m_coordinator) {
        // The coordinator keeps the listener, so a strong reference here would keep the context
        // alive for as long as the listener stays registered.
        std::weak_ptr<ManagedObjectContext> weak = weak_from_this();
        m_saveListener = m_coordinator->addSaveListener([weak](const StoreSaveEvent &event) {
            auto self = weak.lock();
            // A context already has the values of its own save, so only saves from other contexts
            // are merged.
            if (!self || event.sourceContext == self.get())
                return;
            // Records may be touched only on the context's queue, so the merge is posted there
            // with a copy of the event, which must outlast this call.
            self->perform([self, event] { self->mergeStoreSave(event); });
        });
    }
}

std::shared_ptr<ManagedObjectContext> ManagedObjectContext::parentContext() const
{
    std::lock_guard guard(m_configLock);
    return m_parent;
}

void ManagedObjectContext::setParentContext(std::shared_ptr<ManagedObjectContext> parent)
{
    if (parent.get() == this)
        throw StoreError(StoreError::Code::invalidObject,
                         QStringLiteral("A context cannot be its own parent"));
    {
        std::lock_guard guard(m_configLock);
        m_parent = parent;
        // A real parent takes the coordinator's place, and the save listener goes with it. A null
        // parent leaves the coordinator untouched.
        if (m_parent && m_coordinator) {
            if (m_saveListener)
                m_coordinator->removeSaveListener(m_saveListener);
            m_saveListener = 0;
            m_coordinator.reset();
        }
    }
    if (parent) {
        // The parent's lock is taken only after this context's own lock is released, so the two
        // are never nested. Children are held weakly, and dead entries are swept out each time a
        // child is added.
        std::lock_guard guard(parent->m_configLock);
        std::erase_if(parent->m_children, [](const auto &weak) { return weak.expired(); });
        parent->m_children.push_back(weak_from_this());
    }
}

std::shared_ptr<UndoManager> ManagedObjectContext::undoManager() const
{
    std::lock_guard guard(m_configLock);
    return m_undoManager;
}

void ManagedObjectContext::setUndoManager(std::shared_ptr<UndoManager> undoManager)
{
    // The undo manager calls back into the context (undoManager()) while holding its own lock,
    // so its observer list is changed outside the configuration lock.
    std::shared_ptr<UndoManager> previous;
    std::uint64_t previousObserver = 0;
    {
        std::lock_guard guard(m_configLock);
        // Manager and observer id are swapped out together under the lock, so the id removed below
        // is the one that was stored with the previous manager.
        previous = std::exchange(m_undoManager, undoManager);
        previousObserver = std::exchange(m_undoCheckpointObserver, 0);
    }
    if (previous)
        previous->removeCheckpointObserver(previousObserver);
    if (!undoManager)
        return;
    // Grouping points hand the current event's changes to the undo manager first.
    std::weak_ptr<ManagedObjectContext> weak = weak_from_this();
    // The checkpoint may be reached on any thread, but pending changes can be processed only on
    // the context's queue; elsewhere the call does nothing.
    const auto observer = undoManager->addCheckpointObserver([weak] {
        if (auto self = weak.lock(); self && self->isOnQueue())
            self->processPendingChanges();
    });
    {
        std::lock_guard guard(m_configLock);
        // Another thread may have set a different manager between the two locked sections. The id
        // is stored only if the manager is still the same, as it would mean nothing to another
        // one.
        if (m_undoManager == undoManager) {
            m_undoCheckpointObserver = observer;
            return;
        }
    }
    undoManager->removeCheckpointObserver(observer); // replaced meanwhile
}

MergePolicy ManagedObjectContext::mergePolicy() const
{
    std::lock_guard guard(m_configLock);
    return m_mergePolicy;
}

void ManagedObjectContext::setMergePolicy(MergePolicy policy)
{
    std::lock_guard guard(m_configLock);
    m_mergePolicy = policy;
}

bool ManagedObjectContext::automaticallyMergesChangesFromParent() const
{
    std::lock_guard guard(m_configLock);
    return m_automaticallyMerges;
}

void ManagedObjectContext::setAutomaticallyMergesChangesFromParent(bool merges)
{
    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    {
        std::lock_guard guard(m_configLock);
        // Returning early on an unchanged value avoids removing and adding the same listener
        // again.
        if (m_automaticallyMerges == merges)
            return;
        m_automaticallyMerges = merges;
        coordinator = m_coordinator;
    }
    // Called after the lock is released, because the setter takes it again. In a child context the
    // coordinator is null, so only the flag changes and the parent stays.
    setPersistentStoreCoordinator(coordinator); // (re)registers the save listener of a root
}

// An unknown key gives an empty std::any, so callers should test has_value() before casting.
std::any ManagedObjectContext::userInfoValue(const QString &key) const
{
    std::lock_guard guard(m_configLock);
    return m_userInfo.value(key);
}

void ManagedObjectContext::setUserInfoValue(const QString &key, std::any value)
{
    std::lock_guard guard(m_configLock);
    m_userInfo.insert(key, std::move(value));
}

void ManagedObjectContext::removeUserInfoValue(const QString &key)
{
    std::lock_guard guard(m_configLock);
    m_userInfo.remove(key);
}

QStringList ManagedObjectContext::userInfoKeys() const
{
    std::lock_guard guard(m_configLock);
    return m_userInfo.keys();
}

// ---- queue ---------------------------------------------------------------------------------

bool ManagedObjectContext::isOnQueue() const
{
    return m_executor->isCurrent();
}

void ManagedObjectContext::assertOnQueue() const
{
    // Q_ASSERT_X disappears in builds without assertions, so there this check costs nothing and
    // stops nothing. Callers still have to stay on the queue.
    Q_ASSERT_X(isOnQueue(), "ManagedObjectContext", "used outside its queue");
}

// Runs the block later on the queue and then ends the event, so all changes the block makes arrive
// as one event. The task holds the context, which therefore lives until the block has run.
void ManagedObjectContext::perform(std::function<void()> block)
{
    m_executor->post([self = shared_from_this(), block = std::move(block)] {
        // While the depth is above 0, scheduleEventEnd() posts no task of its own, since the event
        // ends below.
        ++self->m_performDepth;
        try {
            block();
        } catch (const std::exception &e) {
            // No caller is waiting for the result, so the error is logged instead of passed on.
            // Changes made before the failure remain and are still delivered.
            warn(QStringLiteral("A perform block failed: ") + QString::fromUtf8(e.what()));
        }
        if (--self->m_performDepth == 0)
            self->processPendingChanges();
    });
}

void ManagedObjectContext::performAndWait(const std::function<void()> &block)
{
    // On the queue already, waiting for it would never end, so the block runs directly. Its
    // changes join the event that is already open, or one that scheduleEventEnd() closes later.
    if (m_executor->isCurrent()) {
        block();
        return;
    }
    auto self = shared_from_this();
    // Capturing by reference works because the caller's stack frame stays in place until the block
    // has finished.
    m_executor->runAndWait([&] {
        ++self->m_performDepth;
        try {
            block();
        } catch (...) {
            // Changes made before the exception are still in the context, so observers are told of
            // them before it is thrown on.
            if (--self->m_performDepth == 0)
                self->processPendingChanges();
            throw;
        }
        if (--self->m_performDepth == 0)
            self->processPendingChanges();
    });
}

// ---- records -------------------------------------------------------------------------------

ManagedObjectPtr ManagedObjectContext::insertNewObject(QStringView entityName)
{
    // In a child context this is the coordinator of the nearest ancestor that has one, so the name
    // is looked up in the same model that the later store will use.
    const auto coordinator = persistentStoreCoordinator();
    if (!coordinator)
        throw StoreError(StoreError::Code::noPersistentStore,
                         QStringLiteral("The context has no persistent store coordinator"));
    const EntityDescription *entity = coordinator->managedObjectModel().entityNamed(entityName);
    if (!entity)
        throw StoreError(StoreError::Code::unknownEntity,
                         QStringLiteral("The model has no entity \"%1\"").arg(entityName));
    return insertNewObject(*entity);
}

ManagedObjectPtr ManagedObjectContext::insertNewObject(const EntityDescription &entity)
{
    return insertNewObject(entity, {});
}

// Builds a record in a fixed order: default values, id, flags, registration, the given values and
// last awakeFromInsert(), which therefore sees a complete record.
ManagedObjectPtr
ManagedObjectContext::insertNewObject(const EntityDescription &entity,
                                      const std::vector<std::pair<int, QVariant>> &values)
{
    assertOnQueue();
    const auto coordinator = persistentStoreCoordinator();
    if (!coordinator)
        throw StoreError(StoreError::Code::noPersistentStore,
                         QStringLiteral("The context has no persistent store coordinator"));
    // The models are compared by address, so an entity from another instance of the same model is
    // refused too, as are abstract entities.
    if (&entity.model() != &coordinator->managedObjectModel() || entity.isAbstract())
        throw StoreError(
            StoreError::Code::unknownEntity,
            QStringLiteral("\"%1\" is no entity that records can be made of").arg(entity.name()));
    ManagedObjectPtr object = ManagedObjectClassRegistry::shared().makeObject(entity);
    object->m_entity = &entity;
    object->m_context = this;
    // The values are kept in the order of the entity's attributes; an attribute's index is its
    // position in m_values throughout this class.
    object->m_values.reserve(std::size_t(entity.attributeCount()));
    for (const AttributeDescription *a : entity.attributes())
        object->m_values.push_back(a->initialValue());
    // The key is taken now, so the id never changes; it stays temporary until the store has
    // the record. Without a store the record waits for one (serial 0) and gets its key then.
    const auto store = coordinator->firstStore();
    const std::int64_t key = store ? store->reservePrimaryKey(entity) : --unassignedKeys;
    object->m_id = ManagedObjectID::make(entity, store ? store->serial() : 0, key, true);
    // Must be set before noteChange(), which puts the record into m_pending only if hasChanges()
    // is true.
    object->m_inserted = true;
    object->ensureChangeState();
    object->m_insertedInEvent = true;
    registerObject(object);
    noteChange(*object, true);
    for (const auto &[index, value] : values)
        object->setPrimitiveValueAt(index, value);
    object->awakeFromInsert();
    return object;
}

// Makes the record findable by id, replacing an earlier entry under the same id. The entry is
// weak, so registration alone does not keep a record alive.
void ManagedObjectContext::registerObject(const ManagedObjectPtr &object)
{
    m_registry.insert(object->m_id, object);
    if (m_registry.size() > m_registryPurgeAt) {
        for (auto it = m_registry.begin(); it != m_registry.end();) {
            if (it.value().expired())
                it = m_registry.erase(it);
            else
                ++it;
        }
        // Sweeping only after the registry has outgrown twice its live size keeps the average cost
        // per insertion low. With 900 entries left the next sweep comes above 1800; with 300 left
        // it comes above 1024, the lower bound.
        m_registryPurgeAt = std::max<qsizetype>(1024, m_registry.size() * 2);
    }
}

void ManagedObjectContext::dropObject(ManagedObject &object)
{
    // m_pending may hold the last strong reference, so without this one the record could be
    // destroyed before its fields are reset below.
    const ManagedObjectPtr keep = object.shared_from_this();
    const auto it = m_registry.find(object.m_id);
    // The id may meanwhile lead to a different record, whose entry has to stay.
    if (it != m_registry.end() && it.value().lock().get() == &object)
        m_registry.erase(it);
    m_pending.remove(&object);
    object.m_pending = false;
    object.m_inEvent = false;
    object.m_context = nullptr;
}

// Turns values read from the source into a registered record. It does not call noteChange(), so
// the record starts out clean: not pending and not part of an event. It is registered before
// awakeFromFetch(), so a lookup of the same id inside that hook finds this record instead of
// making a second one.
ManagedObjectPtr ManagedObjectContext::materialize(const EntityDescription &entity,
                                                   const ManagedObjectID &id,
                                                   std::vector<QVariant> values, std::int64_t stamp)
{
    ManagedObjectPtr object = ManagedObjectClassRegistry::shared().makeObject(entity);
    object->m_entity = &entity;
    object->m_context = this;
    object->m_id = id;
    object->m_values = std::move(values);
    object->m_baseStamp = stamp;
    registerObject(object);
    object->awakeFromFetch();
    return object;
}

// The common last step of every change made in this context. With tracked false the record becomes
// pending but is not added to the current event.
void ManagedObjectContext::noteChange(ManagedObject &object, bool tracked)
{
    object.m_ownStamp = nextStoreStamp();
    ++object.m_changeGeneration;
    // The strong reference keeps an edited record alive even if no caller holds it. The reverse
    // step, leaving m_pending when nothing differs any more, is done by recomputeHasChanges().
    if (!object.m_pending && object.hasChanges()) {
        object.m_pending = true;
        m_pending.insert(&object, object.shared_from_this());
        m_hasChanges.store(true, std::memory_order_release);
    }
    if (tracked)
        addToEvent(object);
}

// Outside a perform block, the first change posts one task that ends the event. Further changes
// made before that task runs join the same event, because the flag prevents a second task.
void ManagedObjectContext::scheduleEventEnd()
{
    if (m_performDepth > 0 || m_eventEndScheduled)
        return; // a perform block ends its event itself
    m_eventEndScheduled = true;
    std::weak_ptr<ManagedObjectContext> weak = weak_from_this();
    m_executor->post([weak] {
        if (auto self = weak.lock()) {
            // Cleared before processing, so that changes made by observers during delivery can
            // schedule the next event.
            self->m_eventEndScheduled = false;
            self->processPendingChanges();
        }
    });
}

// Sets one attribute as a change of this context. The local flag decides how the event treats it:
// true reports an update that can be undone, false a refresh that cannot.
void ManagedObjectContext::assignValue(ManagedObject &object, int index, const QVariant &value,
                                       bool local)
{
    const QString &key = object.m_entity->attributes()[std::size_t(index)]->name();
    object.beginObservation(key);
    // An equal value leaves no trace in the event or in m_pending, though the observation calls
    // still run as a pair.
    if (!(object.m_values[std::size_t(index)] == value)) {
        // The old value has to be recorded before it is overwritten, because both the event and
        // the undo step are built from it.
        object.recordEventOldValue(index, local);
        object.m_values[std::size_t(index)] = value;
        object.markAttributeChanged(index);
        object.settleEventEntry(index);
        noteChange(object, true);
    }
    object.endObservation(key);
}

void ManagedObjectContext::addToEvent(ManagedObject &object)
{
    // A record enters the list once per event, however many of its attributes change. The list
    // holds it strongly, so it survives until delivery.
    if (object.m_inEvent)
        return;
    object.m_inEvent = true;
    m_eventObjects.push_back(object.shared_from_this());
    scheduleEventEnd();
}

// Indexes listed in keep are left alone, as are values that are already equal. With keep {2}, four
// values and the first one equal, only indexes 1 and 3 are replaced.
void ManagedObjectContext::takeOutsideValues(ManagedObject &object,
                                             const std::vector<QVariant> &values,
                                             const std::vector<int> &keep)
{
    // Values found in the parent or the store replace the record's own: observed and posted
    // as refreshed, but no change of this context (not pending, not undoable).
    for (std::size_t i = 0; i < values.size() && i < object.m_values.size(); ++i) {
        if (std::find(keep.begin(), keep.end(), int(i)) != keep.end()
            || object.m_values[i] == values[i])
            continue;
        const QString &key = object.m_entity->attributes()[i]->name();
        object.beginObservation(key);
        object.recordEventOldValue(int(i), false);
        object.m_values[i] = values[i];
        object.endObservation(key);
        addToEvent(object);
    }
}

// Only marks the record. It stays registered and pending so that a save can remove it from the
// store, while a record that was never saved is dropped at the end of the event. Deleting twice
// does nothing; null or a record of another context throws.
void ManagedObjectContext::deleteObject(const ManagedObjectPtr &object)
{
    assertOnQueue();
    if (!object || object->m_context != this)
        throw StoreError(StoreError::Code::invalidObject,
                         QStringLiteral("%1 does not belong to this context")
                             .arg(object ? object->description() : QStringLiteral("null")));
    if (object->m_deleted)
        return;
    // Runs while the record is not yet marked, so the hook still sees it as a live one.
    object->prepareForDeletion();
    object->ensureChangeState();
    object->m_deleted = true;
    object->m_deletedInEvent = true;
    noteChange(*object, true);
}

void ManagedObjectContext::undeleteObject(const ManagedObjectPtr &object)
{
    if (object->m_context == this && object->m_deleted) {
        object->m_deleted = false;
        // If the deletion is still in the open event, the two cancel out. If observers have
        // already been told of it, the record has to be announced to them again as inserted.
        if (object->m_deletedInEvent)
            object->m_deletedInEvent = false; // deleted and restored within one event
        else
            object->m_insertedInEvent = true;
        noteChange(*object, true);
        // noteChange() only adds to m_pending, so this removes the record again if the deletion
        // was its only change.
        recomputeHasChanges();
        return;
    }
    if (object->m_context)
        return; // it lives in another context
    // Gone from the context (an inserted record deleted, or a deletion already saved): it
    // comes back as a new insertion under its old id.
    object->m_context = this;
    object->m_deleted = false;
    object->m_inserted = true;
    object->ensureChangeState();
    // There is no saved state to compare with any more, so every attribute counts as changed, as
    // in a new record.
    object->m_changes->hasCommitted = false;
    std::fill(object->m_changes->changed.begin(), object->m_changes->changed.end(), 1);
    object->m_insertedInEvent = true;
    registerObject(object);
    noteChange(*object, true);
}

// Returns null for an unknown id and also for an entry whose record has already been destroyed.
ManagedObjectPtr ManagedObjectContext::registeredObject(const ManagedObjectID &id) const
{
    const auto it = m_registry.constFind(id);
    return it == m_registry.constEnd() ? nullptr : it.value().lock();
}

ManagedObjectPtr ManagedObjectContext::objectWithID(const ManagedObjectID &id)
{
    assertOnQueue();
    if (id.isNull())
        return nullptr;
    // The registry comes first so that one id leads to one record within the context. A record
    // that is marked deleted but not yet saved is therefore still returned.
    if (ManagedObjectPtr object = registeredObject(id))
        return object;
    std::optional<SourceRecord> source = sourceRecord(id);
    if (!source || source->deleted)
        return nullptr;
    // The id is rebuilt with the entity that the source reports, so that the record and its id
    // agree; serial, key and temporary flag are kept.
    const ManagedObjectID exact = ManagedObjectID::make(*source->entity, id.storeSerial(),
                                                        id.primaryKey(), id.isTemporaryID());
    return materialize(*source->entity, exact, std::move(source->values), source->stamp);
}

ManagedObjectPtr ManagedObjectContext::existingObject(const ManagedObjectID &id)
{
    ManagedObjectPtr object = objectWithID(id);
    if (!object)
        throw StoreError(StoreError::Code::objectNotFound,
                         QStringLiteral("No record has the id %1").arg(id.description()));
    return object;
}

// The result holds strong references in a separate list, so callers can change the registry or
// drop records while walking it.
std::vector<ManagedObjectPtr> ManagedObjectContext::registeredObjects() const
{
    std::vector<ManagedObjectPtr> objects;
    for (auto it = m_registry.begin(); it != m_registry.end(); ++it) {
        if (ManagedObjectPtr object = it.value().lock())
            objects.push_back(std::move(object));
    }
    return objects;
}

// A record that was inserted and then deleted before a save appears neither here nor in
// deletedObjects(), because there is nothing to write or remove.
std::vector<ManagedObjectPtr> ManagedObjectContext::insertedObjects() const
{
    std::vector<ManagedObjectPtr> objects;
    for (const ManagedObjectPtr &object : m_pending) {
        if (object->m_inserted && !object->m_deleted)
            objects.push_back(object);
    }
    return objects;
}

std::vector<ManagedObjectPtr> ManagedObjectContext::updatedObjects() const
{
    std::vector<ManagedObjectPtr> objects;
    for (const ManagedObjectPtr &object : m_pending) {
        if (object->isUpdated())
            objects.push_back(object);
    }
    return objects;
}

std::vector<ManagedObjectPtr> ManagedObjectContext::deletedObjects() const
{
    std::vector<ManagedObjectPtr> objects;
    for (const ManagedObjectPtr &object : m_pending) {
        if (object->m_deleted && !object->m_inserted)
            objects.push_back(object);
    }
    return objects;
}

// Drops records without remaining changes from m_pending and updates the flag. It is needed
// wherever changes are taken back.
void ManagedObjectContext::recomputeHasChanges()
{
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        ManagedObject &object = *it.value();
        if (object.hasChanges()) {
            ++it;
            continue;
        }
        // Has to come before the erase, which may destroy the record.
        object.m_pending = false;
        it = m_pending.erase(it);
    }
    m_hasChanges.store(!m_pending.isEmpty(), std::memory_order_release);
}

// ---- events --------------------------------------------------------------------------------

QVariantMap ObjectsDidChangeEvent::Entry::oldValues() const
{
    // Translates attribute indexes into names. For a deleted record the list holds all its values,
    // so the map describes the whole record.
    QVariantMap values;
    const auto &attributes = object->entity().attributes();
    for (const auto &[index, value] : changes)
        values.insert(attributes[std::size_t(index)]->name(), value);
    return values;
}

// What changedValuesForCurrentEvent() answers while the event is delivered, by index.
std::vector<std::pair<int, QVariant>>
ManagedObjectContext::eventChanges(const ManagedObject &object)
{
    // Reads the list being delivered, so it gives the right answer only after
    // processPendingChanges() has moved the event's entries there. A deleted record reports all
    // its current values; others report the old values of what changed.
    std::vector<std::pair<int, QVariant>> changes;
    const auto *state = object.m_changes.get();
    if (state->deliveringDeleted) {
        changes.reserve(object.m_values.size());
        for (std::size_t i = 0; i < object.m_values.size(); ++i)
            changes.emplace_back(int(i), object.m_values[i]);
        return changes;
    }
    changes.reserve(state->delivering.size());
    for (const auto &entry : state->delivering)
        changes.emplace_back(entry.index, entry.oldValue);
    return changes;
}

// Ends the current event: sorts its records into inserted, updated, deleted and refreshed,
// registers undo, informs the observers and cleans up.
void ManagedObjectContext::processPendingChanges()
{
    // A nested call, for example from an undo checkpoint or an observer, returns at once. Changes
    // made during delivery collect in the emptied list and form the next event.
    if (m_processing || m_eventObjects.empty())
        return;
    m_processing = true;
    const std::vector<ManagedObjectPtr> objects = std::move(m_eventObjects);
    m_eventObjects.clear();

    auto event = std::make_shared<ObjectsDidChangeEvent>();
    event->context = this;
    // While changes from elsewhere are being applied, their origin replaces the context's own, so
    // observers can tell where the event came from.
    event->origin = m_applyingOrigin ? *m_applyingOrigin : origin();
    std::vector<ManagedObjectPtr> gone;
    std::vector<UndoStep> undoSteps;
    for (const ManagedObjectPtr &object : objects) {
        object->m_inEvent = false;
        object->ensureChangeState();
        ManagedObject::ChangeState &state = *object->m_changes;
        // The entries move to a second list, so new changes made by observers are recorded
        // separately while the old ones can still be read.
        state.delivering = std::move(state.event);
        state.event.clear();
        state.deliveringDeleted = object->m_deletedInEvent;
        state.isDelivering = true;
        const bool inserted = object->m_insertedInEvent;
        const bool deleted = object->m_deletedInEvent;
        object->m_insertedInEvent = false;
        object->m_deletedInEvent = false;
        if (object->m_inserted && object->m_deleted)
            gone.push_back(object); // an inserted record that was deleted leaves no trace
        // Inserted and deleted within one event: observers never heard of the record, so there is
        // nothing to announce or undo. If the insertion was announced in an earlier event, the
        // deletion is reported below.
        if (inserted && deleted)
            continue;
        // What undo must take back: an insertion, a deletion (of a record that is still
        // pending, not one merged from elsewhere), values changed here.
        UndoStep step {object, inserted && object->m_inserted, deleted && object->m_pending, {}};
        // Undoing an insertion removes the whole record, so its old values are not needed. Values
        // that came from outside are left out, because undo takes back only what was changed here.
        if (!inserted) {
            for (const auto &entry : state.delivering) {
                if (entry.local)
                    step.oldValues.emplace_back(entry.index, entry.oldValue);
            }
        }
        if (step.inserted || step.deleted || !step.oldValues.empty())
            undoSteps.push_back(std::move(step));
        if (inserted) {
            event->inserted.push_back({object, eventChanges(*object)});
        } else if (deleted) {
            event->deleted.push_back({object, eventChanges(*object)});
            if (!object->m_pending)
                gone.push_back(object); // a deletion merged from elsewhere: already final
        } else {
            // A record can be both: if its first attribute was changed here and its second was
            // merged, it is listed as updated and as refreshed, each time with the full list of
            // changes. One without entries is in neither list.
            const bool local = std::any_of(state.delivering.begin(), state.delivering.end(),
                                           [](const auto &e) { return e.local; });
            const bool merged = std::any_of(state.delivering.begin(), state.delivering.end(),
                                            [](const auto &e) { return !e.local; });
            if (local)
                event->updated.push_back({object, eventChanges(*object)});
            if (merged)
                event->refreshed.push_back({object, eventChanges(*object)});
        }
    }

    // Done before the observers run, so that changes they make belong to a later undo step.
    registerUndo(std::move(undoSteps));

    if (!event->inserted.empty() || !event->updated.empty() || !event->deleted.empty()
        || !event->refreshed.empty()) {
        for (const auto &observer : m_observers->snapshot(m_observers->didChange))
            observer(*event);
        postObjectsDidChange(event);
    }

    for (const ManagedObjectPtr &object : objects) {
        if (object->m_changes) {
            object->m_changes->isDelivering = false;
            object->m_changes->delivering.clear();
        }
    }
    // Dropped only after delivery, because observers may still need the deleted record together
    // with its context.
    for (const ManagedObjectPtr &object : gone)
        dropObject(*object);
    recomputeHasChanges();
    m_processing = false;
}

// Registers one undo action for the whole event. Its steps hold the records strongly, so a deleted
// one still exists when it is to be restored.
void ManagedObjectContext::registerUndo(std::vector<UndoStep> steps)
{
    const std::shared_ptr<UndoManager> undo = undoManager();
    if (steps.empty() || !undo || !undo->isUndoRegistrationEnabled())
        return;
    // The context holds the undo manager, which holds this action. A strong reference would close
    // the circle and keep both alive.
    std::weak_ptr<ManagedObjectContext> weak = weak_from_this();
    undo->registerUndo(this, [weak, steps = std::move(steps)] {
        auto self = weak.lock();
        if (!self)
            return;
        // Steps are taken back in reverse, last change first, and a deleted record is restored
        // before its old values are assigned.
        for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
            ManagedObject &object = *step->object;
            if (step->inserted) {
                if (object.m_context == self.get())
                    self->deleteObject(step->object);
                continue;
            }
            if (step->deleted)
                self->undeleteObject(step->object);
            if (object.m_context != self.get())
                continue;
            // Assigned as local changes, so the undoing registers a step of its own. If a title
            // went from A to B, this sets A and the new event records B as the old value.
            for (auto v = step->oldValues.rbegin(); v != step->oldValues.rend(); ++v)
                self->assignValue(object, v->first, v->second, true);
        }
    });
}

// The notification center's copies of the events (for observers of other modules).
void ManagedObjectContext::postObjectsDidChange(
    const std::shared_ptr<const ObjectsDidChangeEvent> &event)
{
    const auto objects = [](const std::vector<ObjectsDidChangeEvent::Entry> &entries) {
        QList<ManagedObjectPtr> list;
        for (const auto &entry : entries)
            list.append(entry.object);
        return QVariant::fromValue(list);
    };
    // The event goes along as a shared pointer, so a listener can also read the old values, which
    // the plain record lists do not carry.
    postNotification(
        QLatin1String(store_notifications::objectsDidChange),
        {{QLatin1String(store_notifications::insertedObjects), objects(event->inserted)},
         {QLatin1String(store_notifications::updatedObjects), objects(event->updated)},
         {QLatin1String(store_notifications::deletedObjects), objects(event->deleted)},
         {QLatin1String(store_notifications::refreshedObjects), objects(event->refreshed)},
         {QLatin1String(store_notifications::origin), event->origin},
         {QLatin1String(store_notifications::event), QVariant::fromValue(event)}});
}

// Sends ids beside the records because records belong to this context's queue, while ids let a
// listener in another context look up its own copies.
void ManagedObjectContext::postSaveNotification(
    const std::shared_ptr<const ContextSaveEvent> &event)
{
    const auto objects = [](const std::vector<ManagedObjectPtr> &list) {
        return QVariant::fromValue(QList<ManagedObjectPtr>(list.begin(), list.end()));
    };
    const auto ids = [](const std::vector<ManagedObjectID> &list) {
        return QVariant::fromValue(QList<ManagedObjectID>(list.begin(), list.end()));
    };
    postNotification(
        QLatin1String(store_notifications::didSave),
        {{QLatin1String(store_notifications::insertedObjects), objects(event->inserted)},
         {QLatin1String(store_notifications::updatedObjects), objects(event->updated)},
         {QLatin1String(store_notifications::deletedObjects), objects(event->deleted)},
         {QLatin1String(store_notifications::insertedObjectIDs), ids(event->insertedIDs)},
         {QLatin1String(store_notifications::updatedObjectIDs), ids(event->updatedIDs)},
         {QLatin1String(store_notifications::deletedObjectIDs), ids(event->deletedIDs)},
         {QLatin1String(store_notifications::event), QVariant::fromValue(event)}});
}

void ManagedObjectContext::postNotification(const QString &name, const QVariantMap &userInfo)
{
    NotificationCenter::defaultCenter().post(name, this, userInfo);
}

// ---- reset, rollback, refresh --------------------------------------------------------------

void ManagedObjectContext::reset()
{
    assertOnQueue();
    // Records that callers still hold are cut off from the context, so a later deleteObject() on
    // them throws instead of touching a cleared registry.
    for (const ManagedObjectPtr &object : registeredObjects())
        object->m_context = nullptr;
    for (const ManagedObjectPtr &object : std::as_const(m_pending))
        object->m_context = nullptr;
    m_registry.clear();
    m_pending.clear();
    // Emptied as well, so changes that had not been delivered are discarded without an event.
    m_eventObjects.clear();
    m_hasChanges.store(false, std::memory_order_release);
    // The old undo steps refer to records that no longer belong to this context.
    if (const auto undo = undoManager())
        undo->removeAllActions(this);
}

// Returns every pending record to its last committed state: new records vanish, deleted ones come
// back and changed values are reset. Observers are told in one event, and the undo history is
// emptied.
void ManagedObjectContext::rollback()
{
    assertOnQueue();
    const auto undo = undoManager();
    // Stays off until the event below has been processed; otherwise the rollback itself would
    // become an undo step.
    if (undo)
        undo->disableUndoRegistration();
    // A copy, because processPendingChanges() removes entries from m_pending and the records are
    // needed again afterwards.
    const std::vector<ManagedObjectPtr> pending(m_pending.begin(), m_pending.end());
    for (const ManagedObjectPtr &object : pending) {
        if (object->m_inserted) {
            if (!object->m_deleted) {
                // Marked as deleted so that processPendingChanges() drops it. If it was also
                // inserted in this event, it disappears without an announcement.
                object->m_deleted = true;
                object->m_deletedInEvent = true;
                noteChange(*object, true);
            }
            continue;
        }
        if (object->m_deleted) {
            object->m_deleted = false;
            // As in undeleteObject(), a deletion that was already announced returns as an
            // insertion, while one from the open event is simply cancelled.
            if (!object->m_deletedInEvent)
                object->m_insertedInEvent = true;
            object->m_deletedInEvent = false;
            noteChange(*object, true);
        }
        if (object->m_changes && object->m_changes->hasCommitted) {
            // Copied because assignValue() works on the same change state while the loop is
            // reading.
            const std::vector<QVariant> committed = object->m_changes->committed;
            for (std::size_t i = 0; i < committed.size(); ++i)
                assignValue(*object, int(i), committed[i], false);
        }
        object->m_ownStamp = 0;
    }
    processPendingChanges();
    for (const ManagedObjectPtr &object : pending) {
        if (object->m_context == this) {
            // Only now, since clearing the changes before the event was processed could lose the
            // old values it reports. Dropped records no longer have this context and are skipped.
            object->clearChanges();
            object->m_ownStamp = 0;
        }
    }
    recomputeHasChanges();
    if (undo) {
        undo->enableUndoRegistration();
        undo->removeAllActions(this);
    }
}

// Reloads a record from its source. With mergeChanges, attributes changed here keep their values;
// without it, everything is replaced and a pending deletion is taken back.
void ManagedObjectContext::refreshObject(const ManagedObjectPtr &object, bool mergeChanges)
{
    assertOnQueue();
    if (!object || object->m_context != this)
        return;
    std::optional<SourceRecord> source = sourceRecord(object->m_id);
    if (!source || source->deleted)
        return; // nothing to refresh from: the record keeps what it has
    ManagedObject &o = *object;
    std::vector<QVariant> values = source->values;
    const bool keep = mergeChanges && o.m_changes && !o.m_inserted;
    if (keep) {
        // With own values (a, B, c), the second one changed here, and source values (x, b, z), the
        // result is (x, B, z).
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (o.m_changes->changed[i])
                values[i] = o.m_values[i];
        }
    }
    takeOutsideValues(o, values, {});
    o.m_baseStamp = source->stamp;
    if (!keep)
        o.m_deleted = false;
    // The source's values become the new baseline, even for attributes that keep their own value.
    // The change marks are renewed afterwards, since they depend on that baseline.
    if (o.m_changes) {
        o.m_changes->hasCommitted = true;
        o.m_changes->committed = std::move(source->values);
        for (std::size_t i = 0; i < o.m_values.size(); ++i)
            o.markAttributeChanged(int(i));
    }
    // A stamp of 0 stands for no changes of its own. If some remain, they get a new stamp, later
    // than the state just read.
    o.m_ownStamp = o.hasChanges() ? nextStoreStamp() : 0;
    recomputeHasChanges();
}

void ManagedObjectContext::refreshAllObjects()
{
    // Merging keeps unsaved edits. The loop walks a separate list, because refreshing can release
    // records and change m_pending.
    for (const ManagedObjectPtr &object : registeredObjects())
        refreshObject(object, true);
}

// ---- observers -----------------------------------------------------------------------------

ManagedObjectContext::ObserverId ManagedObjectContext::addObjectsDidChangeObserver(
    std::function<void(const ObjectsDidChangeEvent &)> observer)
{
    // One lock and one counter serve all three kinds of observer, so an id is unique across them
    // and removeObserver() need not be told the kind.
    std::lock_guard guard(m_observers->lock);
    const ObserverId id = m_observers->nextId++;
    m_observers->didChange.entries.emplace_back(id, std::move(observer));
    return id;
}

ManagedObjectContext::ObserverId
ManagedObjectContext::addWillSaveObserver(std::function<void(ManagedObjectContext &)> observer)
{
    std::lock_guard guard(m_observers->lock);
    const ObserverId id = m_observers->nextId++;
    m_observers->willSave.entries.emplace_back(id, std::move(observer));
    return id;
}

ManagedObjectContext::ObserverId
ManagedObjectContext::addDidSaveObserver(std::function<void(const ContextSaveEvent &)> observer)
{
    std::lock_guard guard(m_observers->lock);
    const ObserverId id = m_observers->nextId++;
    m_observers->didSave.entries.emplace_back(id, std::move(observer));
    return id;
}

// Looks through all three lists, of which at most one contains the id. An unknown id changes
// nothing, so removing twice does no harm.
void ManagedObjectContext::removeObserver(ObserverId id)
{
    std::lock_guard guard(m_observers->lock);
    const auto drop = [id](auto &list) {
        std::erase_if(list.entries, [id](const auto &entry) { return entry.first == id; });
    };
    drop(m_observers->didChange);
    drop(m_observers->willSave);
    drop(m_observers->didSave);
}

} // namespace platform
