// Saving a context: into its parent (applied there as the parent's own changes) or into the
// stores, and merging what other contexts saved.
#include "Platform/Store/context-internals.h"
#include "Platform/Store/managed-object-class.h"
#include "Platform/Store/managed-object-context.h"
#include "Platform/Store/persistent-store-coordinator.h"
#include "Platform/Store/sqlite-store.h"
#include "Platform/Store/store-error.h"
#include "Platform/Store/store-stamp.h"

#include <algorithm>
#include <map>
#include <utility>

namespace platform {

namespace {

// Marks the changes applied while it lives as made by `origin`.
struct ApplyingOrigin
{
    // Refers to the caller's own optional, so the guard must not outlive the context it marks.
    std::optional<QString> &slot;
    std::optional<QString> previous;
    // The earlier origin is kept and put back by the destructor, on an exception too, so one guard
    // may be nested inside another.
    ApplyingOrigin(std::optional<QString> &s, const QString &origin)
        : slot(s), previous(std::exchange(s, origin))
    { }
    ~ApplyingOrigin() { slot = std::move(previous); }
};

// Clears the flag however the save ends, so a save that threw can be tried again. It resets to
// false rather than to an earlier value, which is enough because save() refuses to start while the
// flag is set.
struct SavingFlag
{
    bool &flag;
    explicit SavingFlag(bool &f) : flag(f) { flag = true; }
    ~SavingFlag() { flag = false; }
};

// Turns the per-attribute marks into ascending indexes: marks 0, 1, 1 give {1, 2}. No change state
// means no changes, and `count` must not exceed the number of marks.
std::vector<int> changedAttributes(const ManagedObject::ChangeState *state, std::size_t count)
{
    std::vector<int> changed;
    if (!state)
        return changed;
    for (std::size_t i = 0; i < count; ++i) {
        if (state->changed[i])
            changed.push_back(int(i));
    }
    return changed;
}

} // namespace

// Observers run on a snapshot, with the lock released, so one may add or remove observers without
// a deadlock. One that is removed during the round is still called this time.
void ManagedObjectContext::postWillSave()
{
    for (const auto &observer : m_observers->snapshot(m_observers->willSave))
        observer(*this);
    postNotification(QLatin1String(store_notifications::willSave), {});
}

// Must be called on the context's queue. The changes go one level up: a context with a parent
// hands them to that parent, and the context at the top writes them to the stores.
void ManagedObjectContext::save()
{
    assertOnQueue();
    // The flag stays set until the didSave observers have returned, so a willSave or didSave
    // observer that calls save() ends up here.
    if (m_saving)
        throw StoreError(StoreError::Code::saveInProgress,
                         QStringLiteral("The context is already saving"));
    SavingFlag saving(m_saving);
    processPendingChanges();
    if (!hasChanges())
        return;
    postWillSave();
    // The willSave observers may have changed records or undone changes, so the pending work is
    // processed and the test for changes is made a second time.
    processPendingChanges();
    if (!hasChanges())
        return;
    if (parentContext())
        saveToParent();
    else
        saveToStore();
}

namespace {
// Copies the pointers out of the hash, so the save can walk them while it alters m_pending, and
// gives them a repeatable order where the hash has none. The comparison looks at the primary key
// alone: records of different stores or entities may be interleaved.
std::vector<ManagedObjectPtr>
pendingInKeyOrder(const QHash<ManagedObject *, ManagedObjectPtr> &pending)
{
    std::vector<ManagedObjectPtr> objects(pending.begin(), pending.end());
    std::sort(objects.begin(), objects.end(),
              [](const ManagedObjectPtr &a, const ManagedObjectPtr &b) {
                  return a->objectID().primaryKey() < b->objectID().primaryKey();
              });
    return objects;
}
} // namespace

// Works in three steps: gives keys to records that have no store, sorts all changes into one batch
// per store, then saves each batch and brings its objects up to date. Observers, the coordinator
// and the child contexts hear of it after the last batch.
void ManagedObjectContext::saveToStore()
{
    const auto coordinator = persistentStoreCoordinator();
    if (!coordinator || coordinator->persistentStores().empty())
        throw StoreError(StoreError::Code::noPersistentStore,
                         QStringLiteral("The context has no persistent store to save into"));
    const std::vector<ManagedObjectPtr> objects = pendingInKeyOrder(m_pending);

    // Records inserted while no store was attached get their key in the first store now.
    for (const ManagedObjectPtr &object : objects) {
        // Store serial 0 marks an ID that was made without a store.
        if (object->m_id.storeSerial() != 0 || !object->m_inserted)
            continue;
        const auto store = coordinator->firstStore();
        // The registry is keyed by ID, so the entry is taken out under the old ID before the ID
        // changes and put back under the new one. Otherwise the old key would remain and lookups
        // by the new one would fail.
        m_registry.remove(object->m_id);
        object->m_id = ManagedObjectID::make(*object->m_entity, store->serial(),
                                             store->reservePrimaryKey(*object->m_entity), true);
        m_registry.insert(object->m_id, object);
    }

    struct Batch
    {
        std::shared_ptr<SqliteStore> store;
        std::vector<StoreChange> changes;
        std::vector<ManagedObjectPtr> objects;
    };
    std::map<std::uint32_t, Batch> batches;
    for (const ManagedObjectPtr &object : objects) {
        // Created and deleted between two saves: the store has no row to insert or remove.
        if (object->m_inserted && object->m_deleted)
            continue;
        Batch &batch = batches[object->m_id.storeSerial()];
        if (!batch.store) {
            // Looked up once per batch. All batches are built before the first is saved, so a
            // removed store stops the save before anything is written.
            batch.store = coordinator->storeForSerial(object->m_id.storeSerial());
            if (!batch.store)
                throw StoreError(
                    StoreError::Code::noPersistentStore,
                    QStringLiteral("The store of %1 was removed").arg(object->description()));
        }
        StoreChange change;
        change.entity = object->m_entity;
        change.primaryKey = object->m_id.primaryKey();
        // The version this context last knew the record at. A stored row with another version was
        // changed by someone else in the meantime.
        change.expectedVersion = object->m_baseStamp;
        if (object->m_inserted) {
            change.kind = StoreChange::Kind::insert;
            // Points into the object instead of copying, so the object's values must stay as they
            // are until the store's save has returned.
            change.values = &object->m_values;
            // A stamp of 0 means that the record has none yet, and a new one is drawn.
            change.newVersion = object->currentStamp() ? object->currentStamp() : nextStoreStamp();
        } else if (object->m_deleted) {
            change.kind = StoreChange::Kind::remove;
        } else {
            change.kind = StoreChange::Kind::update;
            change.values = &object->m_values;
            change.changedAttributes
                = changedAttributes(object->m_changes.get(), object->m_values.size());
            // Pending, but with no attribute marked as changed: nothing to write, and the record
            // appears in no event.
            if (change.changedAttributes.empty())
                continue;
            change.newVersion = object->m_ownStamp ? object->m_ownStamp : nextStoreStamp();
        }
        // Both lists grow together: changes[i] belongs to objects[i], and the store's
        // mergedRows[i] is read by the same index. A step that skips a record must do so before
        // this point.
        batch.changes.push_back(std::move(change));
        batch.objects.push_back(object);
    }

    const MergePolicy policy = mergePolicy();
    auto event = std::make_shared<ContextSaveEvent>();
    event->context = this;
    StoreSaveEvent storeEvent;
    storeEvent.sourceContext = this;
    storeEvent.origin = origin();
    for (auto &[serial, batch] : batches) {
        // The batch's objects are updated after this returns. If it throws, they keep their
        // changes and stamps.
        const StoreSaveResult result = batch.store->save(batch.changes, policy);
        for (std::size_t i = 0; i < batch.objects.size(); ++i) {
            ManagedObject &object = *batch.objects[i];
            const StoreChange &change = batch.changes[i];
            switch (change.kind) {
            case StoreChange::Kind::remove:
                // The event takes the pointer and the ID before the object is dropped, so
                // observers can still look at the deleted record. The `continue` passes over the
                // stamp and change updates below, which are for records that live on.
                event->deleted.push_back(batch.objects[i]);
                event->deletedIDs.push_back(object.m_id);
                storeEvent.deleted.push_back(object.m_id);
                dropObject(object);
                continue;
            case StoreChange::Kind::insert:
                object.m_inserted = false;
                // The permanent ID replaces the temporary one, so the registry entry is moved here
                // as well.
                m_registry.remove(object.m_id);
                object.m_id = object.m_id.permanent();
                m_registry.insert(object.m_id, batch.objects[i]);
                event->inserted.push_back(batch.objects[i]);
                event->insertedIDs.push_back(object.m_id);
                storeEvent.inserted.push_back(object.m_id);
                break;
            case StoreChange::Kind::update:
                event->updated.push_back(batch.objects[i]);
                event->updatedIDs.push_back(object.m_id);
                storeEvent.updated.push_back(object.m_id);
                // Set where the store merged the row with changes from elsewhere. The object then
                // takes over the row's values, and the list says which attributes this save set
                // itself.
                if (result.mergedRows[i])
                    takeOutsideValues(object, result.mergedRows[i]->values,
                                      change.changedAttributes);
                break;
            }
            // The saved version becomes the base for the next save. With base 40 and own stamp 57,
            // the row is written as 57, the base becomes 57 and the own stamp 0, so the next save
            // expects to find 57.
            object.m_baseStamp = change.newVersion;
            object.m_ownStamp = 0;
            object.clearChanges();
        }
    }
    recomputeHasChanges();
    processPendingChanges();
    // This context's observers hear of the save before the coordinator passes it on. By now the
    // objects have their permanent IDs and new base stamps.
    finishSave(event);
    coordinator->notifySave(storeEvent);
    std::vector<ManagedObjectID> changed = storeEvent.updated;
    changed.insert(changed.end(), storeEvent.deleted.begin(), storeEvent.deleted.end());
    // Inserted records are left out, as the children are told of updated and deleted ones. No
    // child is excepted, because the save did not come from one.
    notifyMergingChildren(nullptr, changed);
}

// Copies the changes into a ChildSave, lets the parent apply it, then settles this context's
// objects against the parent's answer. The records become unsaved changes of the parent and reach
// a store when the topmost context saves.
void ManagedObjectContext::saveToParent()
{
    const auto parent = parentContext();
    ChildSave save;
    save.policy = mergePolicy();
    std::vector<ManagedObjectPtr> objects;
    // The change count of each object as it was sent. A different count after the parent has
    // answered shows that the object was written to in between.
    std::vector<std::uint64_t> generations;
    for (const ManagedObjectPtr &object : pendingInKeyOrder(m_pending)) {
        if (object->m_inserted && object->m_deleted)
            continue;
        ChildSave::Entry entry;
        entry.id = object->m_id;
        entry.entity = object->m_entity;
        entry.baseStamp = object->m_baseStamp;
        if (object->m_inserted) {
            entry.kind = StoreChange::Kind::insert;
            // A copy, unlike in saveToStore(): the parent works on its own queue and must not read
            // this context's objects.
            entry.values = object->m_values;
        } else if (object->m_deleted) {
            entry.kind = StoreChange::Kind::remove;
        } else {
            entry.kind = StoreChange::Kind::update;
            entry.values = object->m_values;
            entry.changed = changedAttributes(object->m_changes.get(), object->m_values.size());
            if (entry.changed.empty())
                continue;
        }
        // The three lists and the parent's result share one index, so records are skipped before
        // this point.
        save.entries.push_back(std::move(entry));
        objects.push_back(object);
        generations.push_back(object->m_changeGeneration);
    }

    // Nothing in this context has been altered yet, so when the parent reports a conflict the
    // changes are still pending here.
    const ChildSaveResult result
        = parent->performAndWaitResult([&] { return parent->applyChildSave(save, this); });

    auto event = std::make_shared<ContextSaveEvent>();
    event->context = this;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        ManagedObject &object = *objects[i];
        const ChildSave::Entry &entry = save.entries[i];
        if (entry.kind == StoreChange::Kind::remove) {
            event->deleted.push_back(objects[i]);
            event->deletedIDs.push_back(object.m_id);
            dropObject(object);
            continue;
        }
        if (entry.kind == StoreChange::Kind::insert) {
            event->inserted.push_back(objects[i]);
            event->insertedIDs.push_back(object.m_id);
        } else {
            event->updated.push_back(objects[i]);
            event->updatedIDs.push_back(object.m_id);
        }
        // The parent now holds the record, so a later save sends it as an update. The ID is left
        // as it is, the same one the parent uses.
        object.m_inserted = false;
        // The parent's stamp after applying. The next save from here meets no conflict as long as
        // the parent's stamp is still this one.
        object.m_baseStamp = result.entries[i].stamp;
        if (object.m_changeGeneration == generations[i]) {
            // What the parent holds now, the child's unchanged attributes included.
            if (!result.entries[i].asSent)
                takeOutsideValues(object, result.entries[i].values, entry.changed);
            object.m_ownStamp = 0;
            object.clearChanges();
        } else if (object.m_changes) {
            // Written again while the parent applied the save: the new writes stay pending
            // on top of what the parent now holds.
            object.m_changes->hasCommitted = true;
            // The committed values are what the parent now holds. For an insert held as sent they
            // come from the entry, since the result's list is empty.
            object.m_changes->committed
                = result.entries[i].asSent ? entry.values : result.entries[i].values;
            // Runs over each attribute, after the new committed values are in place, because the
            // parent may have returned another value even for one the child did not set.
            for (std::size_t a = 0; a < object.m_values.size(); ++a)
                object.markAttributeChanged(int(a));
        }
    }
    recomputeHasChanges();
    processPendingChanges();
    finishSave(event);
}

// Runs on the parent's queue in two passes. The first finds the targets and gathers conflicts
// without writing, the second applies the entries, so a conflict in one record rejects the whole
// save with nothing half applied.
ChildSaveResult ManagedObjectContext::applyChildSave(const ChildSave &save,
                                                     ManagedObjectContext *child)
{
    assertOnQueue();
    std::vector<ManagedObjectPtr> targets(save.entries.size());
    QStringList conflicts;
    for (std::size_t i = 0; i < save.entries.size(); ++i) {
        const ChildSave::Entry &entry = save.entries[i];
        // Has no target yet: the second pass creates it.
        if (entry.kind == StoreChange::Kind::insert)
            continue;
        ManagedObjectPtr object = objectWithID(entry.id);
        // An update of a record that is gone is a conflict under every policy. A removal is not,
        // since the record is already gone; its target stays null.
        if (!object || object->m_deleted) {
            if (entry.kind == StoreChange::Kind::update)
                conflicts.append(
                    entry.id.description()
                    + QStringLiteral(": deleted in the parent context since it was fetched"));
            continue;
        }
        // Differing stamps matter under the error policy alone. If the child started from 10 and
        // the parent is at 14, the other policies let the child's changed attributes overwrite the
        // parent's, and the rest keep the parent's values.
        if (object->currentStamp() != entry.baseStamp && save.policy == MergePolicy::error)
            conflicts.append(
                entry.id.description()
                + QStringLiteral(": changed in the parent context since it was fetched"));
        targets[i] = std::move(object);
    }
    // Thrown after all entries were checked, so the error lists every conflict at once.
    if (!conflicts.isEmpty())
        throw StoreError(StoreError::Code::mergeConflict,
                         QStringLiteral("The save met changes made elsewhere:\n")
                             + conflicts.join(QLatin1Char('\n')),
                         conflicts);

    // The child's changes become this context's own: observed, posted and undoable here, as
    // an event of the child's origin.
    processPendingChanges();
    // Lives until the function returns, so the changes processed after the loop still count as the
    // child's. The parent's own earlier changes were processed just before, and so do not get this
    // origin.
    const ApplyingOrigin applying(m_applyingOrigin, child->origin());
    std::vector<ManagedObjectID> changedIDs;
    // Inserts that the parent took with every value the child sent, and the change count of
    // each right after: unchanged later, the parent holds it as sent.
    std::vector<std::optional<std::uint64_t>> insertedGenerations(save.entries.size());
    for (std::size_t i = 0; i < save.entries.size(); ++i) {
        const ChildSave::Entry &entry = save.entries[i];
        switch (entry.kind) {
        case StoreChange::Kind::insert: {
            ManagedObjectPtr object
                = ManagedObjectClassRegistry::shared().makeObject(*entry.entity);
            object->m_entity = entry.entity;
            object->m_context = this;
            // Parent and child use the same ID, which is how later saves of the child find this
            // record.
            object->m_id = entry.id;
            object->m_inserted = true;
            object->m_insertedInEvent = true;
            const auto &attributes = entry.entity->attributes();
            // An object with observers takes the slower path, where each value goes through
            // assignValue(). So does an entry whose number of values differs from the entity's
            // attributes.
            if (entry.values.size() == attributes.size() && !object->hasObservers()) {
                // The child's values are taken at once, not assigned over the defaults one by
                // one: as assigning each would, the ones that differ from the default are
                // changes of this event with the default as their old value.
                object->m_values = entry.values;
                object->ensureChangeState();
                for (std::size_t a = 0; a < attributes.size(); ++a) {
                    const QVariant &initial = attributes[a]->initialValue();
                    // With defaults {0, 5} and sent values {0, 7}, attribute 0 takes the default's
                    // own value and gets no mark, while attribute 1 is recorded as changed from 5.
                    if (object->m_values[a] == initial)
                        object->m_values[a] = initial;
                    else {
                        object->m_changes->event.push_back({int(a), initial, true});
                        object->m_changes->changed[a] = 1;
                    }
                }
                registerObject(object);
                noteChange(*object, true);
                // Read after noteChange(), so that the insert itself does not count as a later
                // write.
                insertedGenerations[i] = object->m_changeGeneration;
            } else {
                // Starts from the defaults, so attributes for which the child sent no value keep
                // theirs. Without a full set of values no change count is noted below, and the
                // child is sent the parent's values back.
                for (const AttributeDescription *a : attributes)
                    object->m_values.push_back(a->initialValue());
                object->ensureChangeState();
                registerObject(object);
                noteChange(*object, true);
                for (std::size_t a = 0; a < entry.values.size(); ++a)
                    assignValue(*object, int(a), entry.values[a], true);
                if (entry.values.size() == attributes.size())
                    insertedGenerations[i] = object->m_changeGeneration;
            }
            targets[i] = std::move(object);
            break;
        }
        case StoreChange::Kind::update:
            // The entry carries all values, but the ones the child set are assigned, so the
            // parent's changes to other attributes survive. The target exists: a missing one was a
            // conflict in the first pass.
            for (int a : entry.changed)
                assignValue(*targets[i], a, entry.values[std::size_t(a)], true);
            changedIDs.push_back(entry.id);
            break;
        case StoreChange::Kind::remove:
            if (targets[i])
                deleteObject(targets[i]);
            // Reported even when the record was already gone here, as a sibling context may still
            // hold it.
            changedIDs.push_back(entry.id);
            break;
        }
    }
    // Observers called from here may write to the records again, so stamps and values are
    // collected afterwards.
    processPendingChanges();

    ChildSaveResult result;
    result.entries.resize(save.entries.size());
    for (std::size_t i = 0; i < save.entries.size(); ++i) {
        // Removals keep an empty result entry, which holds their place in the list; the child does
        // not read it.
        if (!targets[i] || save.entries[i].kind == StoreChange::Kind::remove)
            continue;
        result.entries[i].stamp = targets[i]->currentStamp();
        // An unchanged count proves that nothing wrote to the record since the insert, so copying
        // its values back can be spared.
        if (insertedGenerations[i] && targets[i]->m_changeGeneration == *insertedGenerations[i]) {
            result.entries[i].asSent = true;
            continue;
        }
        result.entries[i].values = targets[i]->m_values;
    }
    // The saving child is left out because it learns the outcome from the result.
    notifyMergingChildren(child, changedIDs);
    return result;
}

void ManagedObjectContext::finishSave(const std::shared_ptr<const ContextSaveEvent> &event)
{
    for (const auto &observer : m_observers->snapshot(m_observers->didSave))
        observer(*event);
    postSaveNotification(event);
}

// The children are collected under the lock but called after its release, so no child's work runs
// while the lock is held. Children that have already been destroyed are skipped.
void ManagedObjectContext::notifyMergingChildren(const ManagedObjectContext *except,
                                                 const std::vector<ManagedObjectID> &ids)
{
    if (ids.empty())
        return;
    std::vector<std::shared_ptr<ManagedObjectContext>> children;
    {
        std::lock_guard guard(m_configLock);
        for (const auto &weak : m_children) {
            if (auto child = weak.lock(); child && child.get() != except)
                children.push_back(std::move(child));
        }
    }
    for (const auto &child : children) {
        if (!child->automaticallyMergesChangesFromParent())
            continue;
        // The task holds its own copies of the pointer and the list, so it does not depend on this
        // call still running. Deleted IDs travel in the same list as updated ones.
        child->perform([child, ids] { child->mergeChanges(ids, {}, {}); });
    }
}

// Own changes are processed first, so they are not marked with the origin of the foreign save.
// mergeChanges() at the end closes the event, so inserted, updated and deleted records are
// processed together while the origin is still set.
void ManagedObjectContext::mergeStoreSave(const StoreSaveEvent &event)
{
    processPendingChanges();
    const ApplyingOrigin applying(m_applyingOrigin, event.origin);
    // The inserted records are read a table at a time, not one row each: a save may bring a
    // whole library (a rebuild), whose observers here read every record.
    std::map<std::pair<std::uint32_t, const EntityDescription *>, std::vector<std::int64_t>> keys;
    std::vector<ManagedObjectID> single;
    for (const ManagedObjectID &id : event.inserted) {
        if (registeredObject(id))
            continue;
        // Grouped by store and root entity, so records of two subentities with the same root are
        // read by one query. An ID without an entity cannot be grouped and is read singly by
        // mergeChanges().
        if (id.entity())
            keys[{id.storeSerial(), &id.entity()->rootEntity()}].push_back(id.primaryKey());
        else
            single.push_back(id);
    }
    const auto coordinator = persistentStoreCoordinator();
    std::vector<ManagedObjectPtr> read;
    for (const auto &[table, primaryKeys] : keys) {
        // Without the store there is nothing to read, and its records are passed over.
        const auto store = coordinator ? coordinator->storeForSerial(table.first) : nullptr;
        if (!store)
            continue;
        StoreQuery query;
        query.entity = table.second;
        query.includedKeys = &primaryKeys;
        for (StoreRow &row : store->fetchRows(query)) {
            // The row names its own entity, which may be a subentity of the root that was queried.
            const ManagedObjectID id
                = ManagedObjectID::make(*row.entity, table.first, row.primaryKey, false);
            if (registeredObject(id))
                continue;
            read.push_back(materialize(*row.entity, id, std::move(row.values), row.version));
        }
    }
    for (const ManagedObjectPtr &object : read) {
        object->ensureChangeState();
        // The record goes into the event but is not noted as a change to save: it is already in
        // the store.
        object->m_insertedInEvent = true;
        addToEvent(*object);
    }
    mergeChanges(event.updated, event.deleted, single);
}

// Updated and deleted records matter here if this context has them registered; others are passed
// over. Inserted ones are loaded so that observers learn of them.
void ManagedObjectContext::mergeChanges(const std::vector<ManagedObjectID> &updated,
                                        const std::vector<ManagedObjectID> &deleted,
                                        const std::vector<ManagedObjectID> &inserted)
{
    for (const ManagedObjectID &id : updated) {
        if (ManagedObjectPtr object = registeredObject(id))
            refreshObject(object, true);
    }
    for (const ManagedObjectID &id : deleted) {
        ManagedObjectPtr object = registeredObject(id);
        // A record still unsaved here has no row in the store that could have been deleted.
        if (!object || object->m_inserted)
            continue;
        // Gone from the store: the record leaves this context, unsaved changes and all.
        object->ensureChangeState();
        object->m_deleted = true;
        object->m_deletedInEvent = true;
        // Taken off the pending list, so the next save does not ask the store to remove a row that
        // is already gone.
        m_pending.remove(object.get());
        object->m_pending = false;
        addToEvent(*object);
    }
    for (const ManagedObjectID &id : inserted) {
        if (registeredObject(id))
            continue;
        ManagedObjectPtr object = objectWithID(id);
        // The record may have been deleted again before this context came to read it.
        if (!object)
            continue;
        object->ensureChangeState();
        object->m_insertedInEvent = true;
        addToEvent(*object);
    }
    // Records may have left the pending list above, so the flag is worked out again before the
    // event is processed.
    recomputeHasChanges();
    processPendingChanges();
}

} // namespace platform
