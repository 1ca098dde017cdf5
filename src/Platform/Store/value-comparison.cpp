/*
 * Orders and equates QVariant values by sorting each into a ValueClass and comparing only within
 * one class. compareValues is the centre: numbers go through numberValue to compareNumbers, texts
 * are folded and put in code point order, dates become millisecond counts and bytes go to memcmp.
 * valuesEqual adds nulls, lists and other types to this, and identicalValues builds on valuesEqual
 * for constants. An empty optional means that there is no order, which callers must not read as
 * equal. Nothing is kept between calls.
 */
#include "Platform/Store/value-comparison.h"

#include "Platform/Foundation/integer-meta-types.h"
#include "Platform/Foundation/local-time.h"

#include <QDateTime>
#include <cmath>
#include <cstring>
#include <limits>

namespace platform {

namespace {

// std::strong_ordering does not convert to int; it can only be tested against a literal 0.
int order(std::strong_ordering ordering)
{
    return ordering < 0 ? -1 : (ordering > 0 ? 1 : 0);
}

// Exact comparison of an integer with a double (no rounding of the integer to a double).
std::optional<int> compareIntegerWithReal(qint64 i, double d)
{
    if (std::isnan(d))
        return std::nullopt;
    // 2^63 is the first double above every qint64, while -2^63 is itself a qint64, hence >= on one
    // side and < on the other. Both tests, which also catch the infinities, must come before the
    // cast, because converting an out-of-range double to qint64 is undefined.
    constexpr double twoTo63 = 9223372036854775808.0;
    if (d >= twoTo63)
        return -1;
    if (d < -twoTo63)
        return 1;
    const auto whole = static_cast<qint64>(d); // truncates toward zero; exact in this range
    if (i != whole)
        return i < whole ? -1 : 1;
    // With equal whole parts the fraction decides: 2 against 2.5 leaves 0.5 and gives -1, while -2
    // against -2.5 leaves -0.5 and gives 1.
    const double fraction = d - static_cast<double>(whole);
    return fraction > 0 ? -1 : (fraction < 0 ? 1 : 0);
}

int signOf(const Decimal &a)
{
    return a.isZero() ? 0 : (a.isNegative() ? -1 : 1);
}

// A double too small for the decimal to hold its digits (below about 1e-110) against a
// decimal: both are scaled by 10^230, exactly, into the range where they compare.
int compareDecimalWithTinyReal(const Decimal &a, double d)
{
    const int signA = signOf(a);
    // d must not be zero here, since zero would count as negative. A zero decimal has sign 0, so
    // the next test already settles it.
    const int signD = d > 0 ? 1 : -1;
    if (signA != signD)
        return signA < signD ? -1 : 1;
    constexpr int scale = 230;
    // From 1e-102 up a decimal is larger in magnitude than every such double.
    if (a.exponent() + scale > Decimal::maxExponent)
        return signA;
    const Decimal scaledA = Decimal::fromParts(a.mantissa(), a.exponent() + scale, a.isNegative());
    const Decimal scaledD = Decimal::fromDoubleInRange(d, scale).value_or(Decimal());
    return order(scaledA <=> scaledD);
}

// The order of the tests matters. A NaN double is unordered even against a NaN decimal, and a NaN
// decimal must be caught before the magnitude tests, so that it comes before negative infinity
// too.
std::optional<int> compareDecimalWithReal(const Decimal &a, double d)
{
    if (std::isnan(d))
        return std::nullopt;
    if (a.isNaN())
        return -1; // the Decimal rule: NaN orders before every number
    if (const std::optional<Decimal> exact = Decimal::fromDoubleInRange(d))
        return order(a <=> *exact);
    // Beyond the decimal's range: larger than every decimal (infinity included), or tiny.
    if (std::abs(d) > 1)
        return d > 0 ? -1 : 1;
    return compareDecimalWithTinyReal(a, d);
}

std::optional<int> reversed(std::optional<int> result)
{
    if (result)
        return -*result;
    return result;
}

// Bytes compare as unsigned values. When one array is a prefix of the other, the shorter comes
// first: "ab" before "abc". SQLite orders BLOBs the same way.
int compareBytes(const QByteArray &a, const QByteArray &b)
{
    const qsizetype common = std::min(a.size(), b.size());
    const int c = common ? std::memcmp(a.constData(), b.constData(), size_t(common)) : 0;
    if (c != 0)
        return c < 0 ? -1 : 1;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

} // namespace

ValueClass valueClass(const QVariant &value)
{
    if (!value.isValid())
        return ValueClass::null;
    const QMetaType type = value.metaType();
    // The meta type id of Decimal is not a compile-time constant, so it cannot be a case label
    // below. A Decimal NaN stays a number, unlike a floating-point one.
    if (type == QMetaType::fromType<Decimal>())
        return ValueClass::number;
    if (isIntegerMetaType(type.id()))
        return ValueClass::number;
    switch (type.id()) {
    case QMetaType::Nullptr:
        return ValueClass::null;
    case QMetaType::Bool:
        return ValueClass::number;
    case QMetaType::Double:
    case QMetaType::Float:
        // SQLite stores a NaN as NULL; seen as null before the save too, it answers alike.
        return std::isnan(value.toDouble()) ? ValueClass::null : ValueClass::number;
    case QMetaType::QString:
        return ValueClass::text;
    case QMetaType::QDateTime:
        return value.toDateTime().isValid() ? ValueClass::date : ValueClass::null;
    case QMetaType::QByteArray:
        return ValueClass::bytes;
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return ValueClass::list;
    default:
        return ValueClass::other;
    }
}

// valueClass reports a floating-point NaN as null, so a caller that must tell it from a real null
// has to ask here. A Decimal NaN answers false.
bool isNaNNumber(const QVariant &value)
{
    const int type = value.metaType().id();
    return (type == QMetaType::Double || type == QMetaType::Float) && std::isnan(value.toDouble());
}

std::optional<NumberValue> numberValue(const QVariant &value)
{
    if (valueClass(value) != ValueClass::number)
        return std::nullopt;
    NumberValue number;
    const QMetaType type = value.metaType();
    if (type == QMetaType::fromType<Decimal>()) {
        number.kind = NumberValue::Kind::decimal;
        number.decimal = value.value<Decimal>();
    } else if (type.id() == QMetaType::Double || type.id() == QMetaType::Float) {
        number.kind = NumberValue::Kind::real;
        number.real = value.toDouble();
    } else if (type.id() == QMetaType::ULongLong || type.id() == QMetaType::ULong) {
        const qulonglong unsignedValue = value.toULongLong();
        // A cast to qint64 would turn such a value negative. The double may be rounded, but it is
        // at least 2^63, so compareIntegerWithReal still puts it above every qint64.
        if (unsignedValue > qulonglong(std::numeric_limits<qint64>::max())) {
            number.kind = NumberValue::Kind::real;
            number.real = double(unsignedValue);
        } else {
            number.integer = qint64(unsignedValue);
        }
    } else {
        // Booleans arrive here too and become 0 or 1; the kind keeps its default, integer.
        number.integer = value.toLongLong();
    }
    return number;
}

// Large integers can lose digits: 9007199254740993 becomes 9007199254740992. compareNumbers
// therefore does not go through this function.
double toDouble(const NumberValue &number)
{
    switch (number.kind) {
    case NumberValue::Kind::integer:
        return double(number.integer);
    case NumberValue::Kind::real:
        return number.real;
    case NumberValue::Kind::decimal:
        return number.decimal.toDouble();
    }
    return 0;
}

// The helpers for mixed pairs take their arguments in a fixed order, with the double last. The
// opposite pairing calls the same helper and flips the sign with reversed, so swapping a and b
// cannot give contradictory answers; an unordered result stays unordered.
std::optional<int> compareNumbers(const NumberValue &a, const NumberValue &b)
{
    using Kind = NumberValue::Kind;
    switch (a.kind) {
    case Kind::integer:
        switch (b.kind) {
        case Kind::integer:
            return a.integer < b.integer ? -1 : (a.integer > b.integer ? 1 : 0);
        case Kind::real:
            return compareIntegerWithReal(a.integer, b.real);
        case Kind::decimal:
            return order(Decimal(std::int64_t(a.integer)) <=> b.decimal);
        }
        break;
    case Kind::real:
        switch (b.kind) {
        case Kind::integer:
            return reversed(compareIntegerWithReal(b.integer, a.real));
        case Kind::real:
            // Without this test both comparisons below would be false for a NaN, and it would come
            // out equal to every double.
            if (std::isnan(a.real) || std::isnan(b.real))
                return std::nullopt;
            return a.real < b.real ? -1 : (a.real > b.real ? 1 : 0);
        case Kind::decimal:
            return reversed(compareDecimalWithReal(b.decimal, a.real));
        }
        break;
    case Kind::decimal:
        switch (b.kind) {
        case Kind::integer:
            return order(a.decimal <=> Decimal(std::int64_t(b.integer)));
        case Kind::real:
            return compareDecimalWithReal(a.decimal, b.real);
        case Kind::decimal:
            return order(a.decimal <=> b.decimal);
        }
        break;
    }
    return std::nullopt;
}

bool valuesEqual(const QVariant &a, const QVariant &b, TextFoldOptions options)
{
    const ValueClass ca = valueClass(a);
    const ValueClass cb = valueClass(b);
    if (ca != cb)
        return false;
    switch (ca) {
    case ValueClass::null:
        return true;
    case ValueClass::list: {
        // listElements brings both list types to one form, so a QStringList equals a QVariantList
        // of the same texts. Elements are compared by recursion with the same options, which also
        // lets nulls inside lists match.
        const QVariantList la = listElements(a);
        const QVariantList lb = listElements(b);
        if (la.size() != lb.size())
            return false;
        for (qsizetype i = 0; i < la.size(); ++i) {
            if (!valuesEqual(la[i], lb[i], options))
                return false;
        }
        return true;
    }
    case ValueClass::other:
        return a == b;
    default: {
        // An unordered pair gives no value and counts as not equal.
        const std::optional<int> c = compareValues(a, b, options);
        return c && *c == 0;
    }
    }
}

std::optional<int> compareValues(const QVariant &a, const QVariant &b, TextFoldOptions options)
{
    const ValueClass ca = valueClass(a);
    if (ca != valueClass(b))
        return std::nullopt;
    switch (ca) {
    // Both values are known to be of class number here, which is exactly when numberValue returns
    // a value, so the dereferences are valid.
    case ValueClass::number:
        return compareNumbers(*numberValue(a), *numberValue(b));
    case ValueClass::text: {
        const QString ta = a.toString();
        const QString tb = b.toString();
        if (!options)
            return compareCodePoints(ta, tb);
        // Folding also composes the text. An "e" followed by U+0301 orders before the single
        // character "é" without options, but equals it once caseInsensitive is set.
        return compareCodePoints(foldText(ta, options), foldText(tb, options));
    }
    case ValueClass::date: {
        const qint64 ma = msecsSinceEpoch(a.toDateTime());
        const qint64 mb = msecsSinceEpoch(b.toDateTime());
        return ma < mb ? -1 : (ma > mb ? 1 : 0);
    }
    case ValueClass::bytes:
        return compareBytes(a.toByteArray(), b.toByteArray());
    default:
        return std::nullopt;
    }
}

QVariantList listElements(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::QStringList) {
        QVariantList elements;
        for (const QString &text : value.toStringList())
            elements.append(text);
        return elements;
    }
    if (value.metaType().id() == QMetaType::QVariantList)
        return value.toList();
    return {};
}

// The numeric type is not part of the identity: 1, 1.0 and true are all identical. Texts are
// compared without folding, so "A" and "a" differ.
bool identicalValues(const QVariant &a, const QVariant &b)
{
    if (valueClass(a) == ValueClass::number && valueClass(b) == ValueClass::number) {
        const NumberValue na = *numberValue(a);
        const NumberValue nb = *numberValue(b);
        const auto isNaN = [](const NumberValue &n) {
            return n.kind == NumberValue::Kind::real && std::isnan(n.real);
        };
        if (isNaN(na) || isNaN(nb))
            return isNaN(na) && isNaN(nb);
        const std::optional<int> c = compareNumbers(na, nb);
        return c && *c == 0;
    }
    if (valueClass(a) == ValueClass::list && valueClass(b) == ValueClass::list) {
        const QVariantList la = listElements(a);
        const QVariantList lb = listElements(b);
        if (la.size() != lb.size())
            return false;
        for (qsizetype i = 0; i < la.size(); ++i) {
            // Recurses into this function rather than valuesEqual, so that nested elements follow
            // the same rules as top-level constants.
            if (!identicalValues(la[i], lb[i]))
                return false;
        }
        return true;
    }
    return valuesEqual(a, b);
}

} // namespace platform
