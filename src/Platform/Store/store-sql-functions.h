#pragma once

struct sqlite3;

namespace platform {

// The SQL functions and collations that the store's SQL (predicates, sort orders, decimal
// columns) relies on. Every connection must have them before it prepares a statement.
namespace store_sql {
// folvara_fold(text, options): foldText() with the TextFoldOptions bits (1 case, 2 diacritics).
inline constexpr char foldFunction[] = "folvara_fold";
// folvara_regexp(pattern, text, caseInsensitive): 1 when the ICU pattern matches the whole
// text, 0 when not or when the pattern does not compile; NULL for a NULL argument.
inline constexpr char regexpFunction[] = "folvara_regexp";
// folvara_like(text, pattern): likeMatches() of the two texts, NUL and every code point
// included (GLOB stops at NUL and reads U+FFFE and U+FFFF as U+FFFD); NULL for a NULL
// argument, 0 for one that is no text.
inline constexpr char likeFunction[] = "folvara_like";
// folvara_begins_with(text, part), folvara_ends_with(text, part): 1 when the text begins or
// ends with the part, compared as UTF-8 bytes (substr() and length() stop at NUL); NULL for a
// NULL argument, 0 for one that is no text.
inline constexpr char beginsWithFunction[] = "folvara_begins_with";
inline constexpr char endsWithFunction[] = "folvara_ends_with";
// folvara_decimal_compare(a, b): -1, 0 or 1 by compareNumbers() for integers, reals and
// decimal texts; NULL when either is NULL or no number.
inline constexpr char decimalCompareFunction[] = "folvara_decimal_compare";
// Numeric order of decimal texts (compareStoredDecimals()); the collation of decimal columns.
inline constexpr char decimalCollation[] = "folvara_decimal";
// compareLocalized() in the current locale, with and without case.
inline constexpr char localizedCollation[] = "folvara_localized";
inline constexpr char localizedCaseInsensitiveCollation[] = "folvara_localized_ci";
} // namespace store_sql

// Registers all of the above on the connection. Returns SQLITE_OK or the first failure code.
int registerStoreFunctions(sqlite3 *db);

} // namespace platform
