#pragma once

#include "Platform/Store/predicate.h"
#include "Platform/Store/sort-descriptor.h"

#include <QStringView>
#include <QVariantList>

// The shared conditions over the soft-delete flags. A flag without a value counts as false:
// every condition compares with "<> TRUE", which also matches records whose flag is absent.
// Each constant is made once, at first use; any thread.

// Neither deleted nor archived: "(deleted_ <> TRUE AND archived <> TRUE)".
const platform::Predicate &vqActivePredicate();
// Active and archived records: "(deleted_ <> TRUE)".
const platform::Predicate &vqNotDeletedPredicate();
// Archived records that are not deleted: "(deleted_ <> TRUE AND archived == TRUE)".
const platform::Predicate &vqArchivedPredicate();
// Every record; the neutral start of composed conditions.
const platform::Predicate &vqTruePredicate();
// Ascending by title, compared as people sort names (localized, case-blind).
const platform::SortDescriptor &vqTitleSortDescriptor();

// The predicate of `format` with `arguments` that never matches a deleted record: joined with
// vqNotDeletedPredicate() unless the format itself names "deleted_" (the caller decided).
// Throws PredicateError as Predicate::fromFormat() does.
platform::Predicate vqPredicateNotDeleted(QStringView format, const QVariantList &arguments = {});
