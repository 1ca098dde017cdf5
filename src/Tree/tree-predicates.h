#pragma once

#include "Platform/Store/predicate.h"
#include "Platform/Store/sort-descriptor.h"

#include <optional>
#include <vector>

// The conditions and sort orders that every source-list build shares, each made once; any
// thread.
const platform::Predicate &qkUnconfirmedPredicate(); // active and not confirmed
const platform::Predicate &qkTrashPredicate(); // archived, not deleted
const std::vector<platform::SortDescriptor> &qkSortByDate();
const std::vector<platform::SortDescriptor> &qkSortByCreation();
const std::vector<platform::SortDescriptor> &qkSortByUpdate();

// The badge of a record or journal node: its documents that are still unconfirmed while the
// user default "ShowUnconfirmed" is on (read anew on every call), else none.
std::optional<platform::Predicate>
qkUnconfirmedBadgePredicate(const platform::Predicate &predicate);
