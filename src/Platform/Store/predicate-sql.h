#pragma once

#include "Platform/Store/predicate.h"
#include "Platform/Store/sql-fragment.h"

namespace platform {

// Translates a predicate into an SQLite condition for a WHERE clause. Column names come only
// from the resolver; every value is a bound parameter in storage form. A row matches the SQL
// exactly when Predicate::evaluate() matches the record read from it (NULL rule included):
// comparisons that SQL would leave unknown are guarded so that NOT stays a plain negation.
// The connection needs registerStoreFunctions().
//
// Throws PredicateError::unknownKeyPath for a key path the resolver refuses, and
// ::unsupportedInSql for SELF, unsubstituted variables, a LIKE pattern or BETWEEN bounds that
// are key paths.
SqlFragment sqlForPredicate(const Predicate &predicate, const ColumnResolver &resolver);

} // namespace platform
