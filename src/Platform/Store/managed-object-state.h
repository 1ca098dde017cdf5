#pragma once

// Internal to the store: the change bookkeeping of a record, shared by the record and its
// context.

#include "Platform/Store/managed-object.h"

#include <QVariant>
#include <vector>

namespace platform {

struct ManagedObject::ChangeState
{
    struct EventEntry
    {
        int index;
        QVariant oldValue;
        bool local; // a change of this context's own, not a merge or refresh
    };

    bool hasCommitted = false;
    std::vector<QVariant> committed; // the values as last fetched or saved
    std::vector<char> changed; // per attribute: differs from `committed` (or set after insert)
    std::vector<EventEntry> event; // first old value of each key changed in the current event
    // The event being posted: changedValuesForCurrentEvent() answers from it meanwhile.
    std::vector<EventEntry> delivering;
    bool deliveringDeleted = false;
    bool isDelivering = false;
};

} // namespace platform
