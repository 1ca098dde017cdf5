#pragma once

#include "Platform/Store/predicate.h"
#include "Platform/Store/sql-fragment.h"

namespace platform {

// Translates a predicate into an SQLite condition for a WHERE clause. Column names come only
// from the resolver; every value is a bound parameter in storage form. A row matches the SQL
// exactly when Predicate::evaluate() matches the record read from it (NULL rule included):
// comparisons that SQL would leave unknown are guarded so that NOT stays a plain negation.
// Chains of AND and OR of any length translate in linear time into SQL nested only as deep as
// the logarithm of their length (SQLite refuses 1000 levels); "key == constant" terms of an OR
// on one key become one IN list. The connection needs registerStoreFunctions().
//
// Throws PredicateError::unknownKeyPath for a key path the resolver refuses, and
// ::unsupportedInSql for SELF, unsubstituted variables, a LIKE pattern or BETWEEN bounds that
// are key paths.
SqlFragment sqlForPredicate(const Predicate &predicate, const ColumnResolver &resolver);

} // namespace platform
