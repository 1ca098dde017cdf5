#pragma once

#include "TreeObjects/qk-tree-object.h"

namespace platform {
class ManagedObjectContext;
}

// The journal section of the source list: one node per financial year that holds documents,
// newest first, each with its weeks, months, quarters, trimesters or halves as the library's
// settings say, and the node of undated documents. Reads through `moc` (a private context of
// the factory) on its queue; any thread.
//
// A financial-year start day beyond a month's end (31 in April) counts as that month's last
// day, so every year and period exists. Weeks follow ISO 8601 numbering; a week at the end of
// a year that ISO numbers 1 again gets a uid of its own.
std::shared_ptr<QKGroupTreeObject> qkJournalSection(platform::ManagedObjectContext &moc);
