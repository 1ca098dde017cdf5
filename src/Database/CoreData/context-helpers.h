#pragma once

#include "Platform/Store/fetch-request.h"
#include "Platform/Store/managed-object.h"
#include "Platform/Store/predicate.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace platform {
class ManagedObjectContext;
class PersistentStoreCoordinator;
} // namespace platform

// The fetch, count and save helpers that every part of the program uses on a database context.
// Each runs its work on the context's queue and waits for it (at once when already there), so
// it may be called from any thread; the records it answers belong to that context's queue.
// None throws: a failure is logged as a warning and answered with the empty value.

// Records of the entity (sub-entities included) after `setupBlock` configured the request. The
// block runs on the calling thread, before the context's queue is entered. A request that asks
// for anything but records (dictionaries, ids) answers an empty list.
std::vector<platform::ManagedObjectPtr>
vqFetch(platform::ManagedObjectContext &moc, const QString &entityName,
        const std::function<void(platform::FetchRequest &)> &setupBlock);
// Records of the entity (sub-entities included) that match the predicate (all without one).
std::vector<platform::ManagedObjectPtr>
vqFetch(platform::ManagedObjectContext &moc, const QString &entityName,
        const std::optional<platform::Predicate> &predicate);
std::vector<platform::ManagedObjectPtr> vqFetchRequest(platform::ManagedObjectContext &moc,
                                                       const platform::FetchRequest &request);
// The number of matching records of exactly this entity: records of its sub-entities do not
// count.
std::int64_t vqCount(platform::ManagedObjectContext &moc, const QString &entityName,
                     const std::optional<platform::Predicate> &predicate);

// Saves the context when it has changes and a usable store is reachable; true when it saved or
// had nothing to save. A failed save leaves the changes in the context.
bool vqSaveAndHandleError(platform::ManagedObjectContext &moc);
// The same with `block` run on the queue first; the block does not run when no usable store is
// reachable. A block that throws is logged like a failed save, and nothing is saved.
bool vqPerformAndWaitAndSave(platform::ManagedObjectContext &moc,
                             const std::function<void()> &block);

// The store check of the save helpers: a coordinator can be saved into while it holds a store
// with a URL (a closing library removes its stores while background work may still run).
bool vqHasUsableStore(const platform::PersistentStoreCoordinator &coordinator);
