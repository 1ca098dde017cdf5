#pragma once

#include "Platform/Store/managed-object.h"
#include "Platform/Store/predicate.h"
#include "Platform/Store/sort-descriptor.h"

#include <QStringView>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
class ManagedObjectContext;
}

// The records of the entity named `entityName` (sub-entities included) that match the
// predicate, in the order of the sort descriptor, fetched on the context's queue. An empty list
// when the context reaches no coordinator, and, with one error line, when the fetch fails (a
// predicate over a key the entity lacks, a removed store).
std::vector<platform::ManagedObjectPtr>
vqFetchRecordObjects(platform::ManagedObjectContext &moc, QStringView entityName,
                     const std::optional<platform::Predicate> &predicate,
                     const std::optional<platform::SortDescriptor> &sortDescriptor);

// The same, typed, for a record class T of Database/Schema (its entity has the class's name):
// vqFetchRecords<DocumentSchema>(moc, Predicate::fromFormat("contact = %@", {uid})).
template<class T>
std::vector<std::shared_ptr<T>>
vqFetchRecords(platform::ManagedObjectContext &moc,
               const std::optional<platform::Predicate> &predicate = std::nullopt,
               const std::optional<platform::SortDescriptor> &sortDescriptor = std::nullopt)
{
    std::vector<std::shared_ptr<T>> records;
    for (platform::ManagedObjectPtr &object :
         vqFetchRecordObjects(moc, T::entityName, predicate, sortDescriptor)) {
        if (auto record = std::dynamic_pointer_cast<T>(std::move(object)))
            records.push_back(std::move(record));
    }
    return records;
}
