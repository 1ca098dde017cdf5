#pragma once

#include "Platform/Store/managed-object-id.h"
#include "Platform/Store/managed-object.h"

#include <QMetaType>
#include <QVariantMap>
#include <memory>
#include <vector>

namespace platform {

class ManagedObjectContext;

// Names and user-info keys of the notifications that contexts post on the default
// NotificationCenter, with the context as the notification's object. The same events reach
// the context's direct observers (ManagedObjectContext::add…Observer) first.
namespace store_notifications {
inline constexpr char objectsDidChange[] = "ManagedObjectContextObjectsDidChange";
inline constexpr char willSave[] = "ManagedObjectContextWillSave";
inline constexpr char didSave[] = "ManagedObjectContextDidSave";
// QList<ManagedObjectPtr>; objects-did-change carries all four, did-save the first three.
inline constexpr char insertedObjects[] = "inserted";
inline constexpr char updatedObjects[] = "updated";
inline constexpr char deletedObjects[] = "deleted";
inline constexpr char refreshedObjects[] = "refreshed";
// QList<ManagedObjectID> (did-save): the ids, permanent after a save into the store.
inline constexpr char insertedObjectIDs[] = "insertedObjectIDs";
inline constexpr char updatedObjectIDs[] = "updatedObjectIDs";
inline constexpr char deletedObjectIDs[] = "deletedObjectIDs";
// QString (objects-did-change): the origin of the event's changes (ManagedObjectContext::origin).
inline constexpr char origin[] = "origin";
// The event itself: std::shared_ptr<const ObjectsDidChangeEvent> or ContextSaveEvent.
inline constexpr char event[] = "event";
} // namespace store_notifications

// One processPendingChanges() of a context: what changed in the event, with the old values.
// Delivered on the context's queue; the objects may be read there only.
struct ObjectsDidChangeEvent
{
    struct Entry
    {
        ManagedObjectPtr object;
        // changedValuesForCurrentEvent() of the object as the event ended: the changed keys
        // with their old values (all values of a deleted object). Made on request.
        QVariantMap oldValues() const;
        // The same by attribute index.
        std::vector<std::pair<int, QVariant>> changes;
    };
    ManagedObjectContext *context = nullptr;
    QString origin; // who made these changes; empty for the program's own work
    std::vector<Entry> inserted;
    std::vector<Entry> updated;
    std::vector<Entry> deleted;
    std::vector<Entry> refreshed; // changed by a merge or refresh, not by the context's own work
};

// A save of a context (into its parent or the store).
struct ContextSaveEvent
{
    ManagedObjectContext *context = nullptr;
    std::vector<ManagedObjectPtr> inserted;
    std::vector<ManagedObjectPtr> updated;
    std::vector<ManagedObjectPtr> deleted;
    std::vector<ManagedObjectID> insertedIDs;
    std::vector<ManagedObjectID> updatedIDs;
    std::vector<ManagedObjectID> deletedIDs;
};

// A save into the store, as the coordinator passes it to other root contexts.
struct StoreSaveEvent
{
    const void *sourceContext = nullptr;
    QString origin; // the saving context's origin
    std::vector<ManagedObjectID> inserted;
    std::vector<ManagedObjectID> updated;
    std::vector<ManagedObjectID> deleted;
};

} // namespace platform

Q_DECLARE_METATYPE(std::shared_ptr<const platform::ObjectsDidChangeEvent>)
Q_DECLARE_METATYPE(std::shared_ptr<const platform::ContextSaveEvent>)
