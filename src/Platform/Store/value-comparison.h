#pragma once

#include "Platform/Foundation/decimal.h"
#include "Platform/Store/text-folding.h"

#include <QVariant>
#include <optional>

namespace platform {

// How predicates and sort descriptors see the values of the program's value tree. Values of
// different classes never compare equal and have no order between them (a text "5" is not the
// number 5); numbers compare by value whatever their type (Boolean, integer, floating point,
// Decimal). An invalid QVariant, a null pointer, an invalid QDateTime and a floating-point NaN
// (which SQLite stores as NULL) are null.
enum class ValueClass { null, number, text, date, bytes, list, other };

ValueClass valueClass(const QVariant &value);

// Whether the value is a floating-point NaN. An object's NaN is null (see above); a NaN
// constant of a predicate is a number that equals nothing, not even null.
bool isNaNNumber(const QVariant &value);

// A number read from a value, in the type in which it compares exactly.
struct NumberValue
{
    enum class Kind { integer, real, decimal };
    Kind kind = Kind::integer;
    qint64 integer = 0; // Booleans are 0 and 1
    double real = 0;
    Decimal decimal;
};

std::optional<NumberValue> numberValue(const QVariant &value);

// The nearest double (a Decimal through its shortest text).
double toDouble(const NumberValue &number);

// -1, 0 or 1; no value when unordered (a floating-point NaN). Integers and doubles compare
// exactly, as SQLite does; a double meets a Decimal through its shortest text
// (Decimal::fromDouble), so 0.1 equals the Decimal 0.1; a double beyond the decimal's range
// (1e300, 1e-300) compares by its exact value. The store's SQL decimal comparisons run this
// same function.
std::optional<int> compareNumbers(const NumberValue &a, const NumberValue &b);

// Equality as predicates see it: two nulls are equal, a null and a value are not. Texts compare
// folded by the options; lists element by element.
bool valuesEqual(const QVariant &a, const QVariant &b, TextFoldOptions options = {});

// Order of two values of one class (-1, 0, 1); no value for nulls, different classes, lists and
// unordered numbers. Texts compare by code points after folding.
std::optional<int> compareValues(const QVariant &a, const QVariant &b,
                                 TextFoldOptions options = {});

// The elements of a list value (QVariantList or QStringList); empty for any other value.
QVariantList listElements(const QVariant &value);

// Sameness of two constants for the structural equality of predicates: like valuesEqual
// without folding, except that NaN is the same as NaN.
bool identicalValues(const QVariant &a, const QVariant &b);

} // namespace platform
