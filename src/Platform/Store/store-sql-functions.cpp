/*
 * Implements the custom functions and collations that the store's SQL uses, as C callbacks for
 * SQLite. registerStoreFunctions hands two tables of callbacks to a connection, and SQLite then
 * calls them while it runs statements. A function reads its arguments as views into SQLite's own
 * memory, passes them to the matching, folding or number code and sets a result on the context.
 * Exceptions in that work become SQL errors, while the collations, which have no way to report
 * one, answer 0.
 */
#include "Platform/Store/store-sql-functions.h"

#include "Platform/Foundation/decimal.h"
#include "Platform/Store/like-pattern.h"
#include "Platform/Store/regex-match.h"
#include "Platform/Store/store-value-codec.h"
#include "Platform/Store/text-collation.h"
#include "Platform/Store/text-folding.h"
#include "Platform/Store/value-comparison.h"

#include <exception>
#include <sqlite3.h>

namespace platform {

namespace {

// SQLITE_DETERMINISTIC lets SQLite reuse a result for equal arguments, so a function registered
// with these flags must depend on its arguments alone. SQLITE_INNOCUOUS lets it be used from
// schema objects such as triggers and views even when the schema is untrusted.
constexpr int functionFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;

// The view borrows SQLite's buffer and holds only during the callback, as long as the value is not
// converted to another type.
QByteArrayView textOf(sqlite3_value *value)
{
    // The text must be fetched before its size: this call may convert the value to UTF-8, which
    // changes the byte count.
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
    return QByteArrayView(text, sqlite3_value_bytes(value));
}

void resultText(sqlite3_context *context, const QByteArray &text)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since the caller's array may be a temporary.
    // The explicit size keeps any NUL inside the text.
    sqlite3_result_text64(context, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                          SQLITE_UTF8);
}

// SQLite calls these from C; nothing may escape them.
template<typename Body>
void guarded(sqlite3_context *context, Body body)
{
    try {
        body();
    } catch (const std::exception &error) {
        // SQLite copies the message, so it may outlive the exception object; -1 means that it ends
        // at its NUL.
        sqlite3_result_error(context, error.what(), -1);
    } catch (...) {
        sqlite3_result_error(context, "folvara function failed", -1);
    }
}

void foldFunction(sqlite3_context *context, int, sqlite3_value **argv)
{
    guarded(context, [&] {
        // Anything but text comes back unchanged, so NULL stays NULL and the integer 5 stays 5.
        if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
            sqlite3_result_value(context, argv[0]);
            return;
        }
        // The mask keeps the two known option bits: 3 folds both case and diacritics, and 4
        // becomes 0.
        const auto options = TextFoldOptions::fromInt(sqlite3_value_int(argv[1]) & 3);
        resultText(context, foldUtf8(textOf(argv[0]), options));
    });
}

// The two texts of a matching function: NULL answers NULL, anything but text 0.
template<typename Match>
void matchTexts(sqlite3_context *context, sqlite3_value *first, sqlite3_value *second, Match match)
{
    guarded(context, [&] {
        // NULL is tested before the other types, so NULL paired with a number gives NULL and not
        // 0.
        if (sqlite3_value_type(first) == SQLITE_NULL || sqlite3_value_type(second) == SQLITE_NULL) {
            sqlite3_result_null(context);
            return;
        }
        // Numbers are not turned into text for matching: the integer 12 does not begin with '1'
        // here.
        if (sqlite3_value_type(first) != SQLITE_TEXT || sqlite3_value_type(second) != SQLITE_TEXT) {
            sqlite3_result_int(context, 0);
            return;
        }
        sqlite3_result_int(context, match(textOf(first), textOf(second)));
    });
}

void regexpFunction(sqlite3_context *context, int, sqlite3_value **argv)
{
    // A NULL flag reads as 0 and so means a case-sensitive match.
    const bool caseInsensitive = sqlite3_value_int(argv[2]) != 0;
    matchTexts(context, argv[0], argv[1], [&](QByteArrayView pattern, QByteArrayView text) {
        // The pattern is the first argument here, unlike in the functions below. A pattern without
        // a usable result counts as no match, so it does not abort the whole statement.
        return regexMatches(QString::fromUtf8(pattern), QString::fromUtf8(text), caseInsensitive)
            .value_or(false);
    });
}

void likeFunction(sqlite3_context *context, int, sqlite3_value **argv)
{
    matchTexts(context, argv[0], argv[1], [](QByteArrayView text, QByteArrayView pattern) {
        return likeMatches(QString::fromUtf8(text), QString::fromUtf8(pattern));
    });
}

// On the UTF-8 bytes, whose prefixes and suffixes are those of the text.
void beginsWithFunction(sqlite3_context *context, int, sqlite3_value **argv)
{
    matchTexts(context, argv[0], argv[1],
               [](QByteArrayView text, QByteArrayView part) { return text.startsWith(part); });
}

void endsWithFunction(sqlite3_context *context, int, sqlite3_value **argv)
{
    matchTexts(context, argv[0], argv[1],
               [](QByteArrayView text, QByteArrayView part) { return text.endsWith(part); });
}

// Gives a number for integers, reals and readable decimal texts; NULL, blobs and other texts give
// nullopt.
std::optional<NumberValue> sqlNumber(sqlite3_value *value)
{
    NumberValue number;
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        // The kind is left at its default, which this case relies on being integer.
        number.integer = sqlite3_value_int64(value);
        return number;
    case SQLITE_FLOAT:
        number.kind = NumberValue::Kind::real;
        number.real = sqlite3_value_double(value);
        return number;
    case SQLITE_TEXT: {
        const std::optional<Decimal> decimal = decimalFromStorageText(textOf(value));
        if (!decimal)
            return std::nullopt;
        number.kind = NumberValue::Kind::decimal;
        number.decimal = *decimal;
        return number;
    }
    default:
        return std::nullopt;
    }
}

void decimalCompareFunction(sqlite3_context *context, int, sqlite3_value **argv)
{
    guarded(context, [&] {
        const std::optional<NumberValue> a = sqlNumber(argv[0]);
        const std::optional<NumberValue> b = sqlNumber(argv[1]);
        // No order exists when either side is no number or compareNumbers finds none; the result
        // is then NULL, which no SQL comparison treats as true.
        const std::optional<int> order = a && b ? compareNumbers(*a, *b) : std::nullopt;
        if (order)
            sqlite3_result_int(context, *order);
        else
            sqlite3_result_null(context);
    });
}

// Collations must not fail; the worst case of an exception here is treating texts as equal.
int decimalCollation(void *, int lengthA, const void *a, int lengthB, const void *b)
{
    try {
        // SQLite passes lengths in bytes and texts without a closing NUL, so the views must carry
        // the lengths.
        return compareStoredDecimals(QByteArrayView(static_cast<const char *>(a), lengthA),
                                     QByteArrayView(static_cast<const char *>(b), lengthB));
    } catch (...) {
        return 0;
    }
}

// The case rule is a template argument, so that one body yields two plain function pointers and
// needs no user data at registration.
template<bool caseInsensitive>
int localizedCollation(void *, int lengthA, const void *a, int lengthB, const void *b)
{
    try {
        return compareLocalized(QString::fromUtf8(static_cast<const char *>(a), lengthA),
                                QString::fromUtf8(static_cast<const char *>(b), lengthB),
                                caseInsensitive);
    } catch (...) {
        return 0;
    }
}

} // namespace

// Functions and collations belong to one connection, so each new connection needs its own call.
// The first failure ends the work and leaves the earlier entries registered.
int registerStoreFunctions(sqlite3 *db)
{
    using Function = void (*)(sqlite3_context *, int, sqlite3_value **);
    using Collation = int (*)(void *, int, const void *, int, const void *);
    static const struct
    {
        const char *name;
        // SQLite enforces this count when it prepares a statement, so the callbacks index argv
        // without checking: the 3 of the regular expression function is what makes argv[2] valid.
        int arguments;
        Function function;
    } functions[] = {
        {store_sql::foldFunction, 2, foldFunction},
        {store_sql::regexpFunction, 3, regexpFunction},
        {store_sql::likeFunction, 2, likeFunction},
        {store_sql::beginsWithFunction, 2, beginsWithFunction},
        {store_sql::endsWithFunction, 2, endsWithFunction},
        {store_sql::decimalCompareFunction, 2, decimalCompareFunction},
    };
    // Indexes are stored in the order of their collation, so a change to how one of these compares
    // makes existing indexes that use it wrong until they are rebuilt.
    static const struct
    {
        const char *name;
        Collation collation;
    } collations[] = {
        {store_sql::decimalCollation, decimalCollation},
        {store_sql::localizedCollation, localizedCollation<false>},
        {store_sql::localizedCaseInsensitiveCollation, localizedCollation<true>},
    };
    for (const auto &f : functions) {
        // Null step and final callbacks mark a scalar function; there is no user data and so no
        // destructor.
        const int rc = sqlite3_create_function_v2(db, f.name, f.arguments, functionFlags, nullptr,
                                                  f.function, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            return rc;
    }
    for (const auto &c : collations) {
        // SQLITE_UTF8 makes SQLite hand over UTF-8 whatever the encoding of the database, as the
        // callbacks expect.
        const int rc
            = sqlite3_create_collation_v2(db, c.name, SQLITE_UTF8, nullptr, c.collation, nullptr);
        if (rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

} // namespace platform
