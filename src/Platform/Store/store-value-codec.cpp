/*
 * Converts attribute values to and from their SQLite form and orders stored decimal texts. On
 * writing, bindAttributeValue binds the common kinds directly and sends the rest through
 * storageValue, whose result is an invalid variant for NULL, a qint64, a double, a QString or a
 * QByteArray; bindStorage picks the SQLite call from that type. On reading, columnValue goes the
 * other way, led by the attribute type. compareStoredDecimals gives the order behind the collation
 * that sqlColumnDefinition puts on decimal columns.
 */
#include "Platform/Store/store-value-codec.h"

#include "Platform/Foundation/decimal.h"
#include "Platform/Foundation/local-time.h"
#include "Platform/Store/attribute-value.h"
#include "Platform/Store/store-sql-functions.h"
#include "Platform/Store/value-comparison.h"

#include <QDateTime>
#include <cmath>
#include <limits>
#include <sqlite3.h>

namespace platform {

namespace {

// Converts without rounding: the real 3.0 gives 3, while 3.5 gives nullopt.
std::optional<qint64> integerOf(const NumberValue &number)
{
    switch (number.kind) {
    case NumberValue::Kind::integer:
        return number.integer;
    case NumberValue::Kind::real:
        // NaN fails the first test, as it equals nothing, and infinity fails the second. The bound
        // lies just under 2^63 (about 9.223e18), because casting a double outside the range of
        // qint64 is undefined.
        if (std::trunc(number.real) == number.real && std::abs(number.real) < 9.2e18)
            return qint64(number.real);
        return std::nullopt;
    case NumberValue::Kind::decimal: {
        const std::optional<std::int64_t> value = number.decimal.toInt64();
        if (value)
            return qint64(*value);
        return std::nullopt;
    }
    }
    return std::nullopt;
}

std::optional<QVariant> integerStorage(const NumberValue &number, AttributeType type)
{
    // The whole-number rule holds for booleans too: 0.5 is refused and does not count as true.
    const std::optional<qint64> value = integerOf(number);
    if (!value)
        return std::nullopt;
    switch (type) {
    case AttributeType::boolean:
        // Any nonzero number is stored as 1, so 7 and 1 are the same boolean in the file.
        return QVariant(qint64(*value != 0));
    case AttributeType::integer16:
        // Values out of range are refused and not cut: 40000 would turn into -25536 in 16 bits.
        if (*value < std::numeric_limits<qint16>::min()
            || *value > std::numeric_limits<qint16>::max())
            return std::nullopt;
        break;
    case AttributeType::integer32:
        if (*value < std::numeric_limits<qint32>::min()
            || *value > std::numeric_limits<qint32>::max())
            return std::nullopt;
        break;
    default:
        break;
    }
    return QVariant(*value);
}

QString columnText(sqlite3_stmt *statement, int column)
{
    // The text is fetched before its size, since this call may convert the column to UTF-8 and
    // change the byte count.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(statement, column));
}

// Takes numbers as well as text, because an SQL expression such as sum() yields a number even over
// a text column.
Decimal decimalFromColumn(sqlite3_stmt *statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return Decimal(std::int64_t(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT:
        return Decimal::fromDouble(sqlite3_column_double(statement, column));
    default: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
        // Text that is no decimal reads as not-a-number, so one bad row does not stop the reading
        // of the others.
        return decimalFromStorageText(QByteArrayView(text, sqlite3_column_bytes(statement, column)))
            .value_or(Decimal::notANumber());
    }
    }
}

// A decimal text in plain form: optional "-", digits, optional "." and digits.
struct PlainDecimal
{
    // The sign as written, so it is also set for "-0"; comparisons must test isZero() as well.
    bool negative = false;
    QByteArrayView whole; // without leading zeros
    QByteArrayView fraction; // without trailing zeros
    bool isZero() const { return whole.isEmpty() && fraction.isEmpty(); }
};

// Empty text passes, so plainDecimal has to test for emptiness itself.
bool isDigits(QByteArrayView text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Splits a text without copying; the views point into the caller's bytes and must not outlive
// them. "-007.50" gives negative, whole "7" and fraction "5".
std::optional<PlainDecimal> plainDecimal(QByteArrayView text)
{
    PlainDecimal plain;
    if (text.startsWith('-')) {
        plain.negative = true;
        text = text.sliced(1);
    }
    const qsizetype point = text.indexOf('.');
    QByteArrayView whole = point < 0 ? text : text.first(point);
    QByteArrayView fraction = point < 0 ? QByteArrayView() : text.sliced(point + 1);
    // Refuses "", ".5", "5.", "+1" and "1e5". A second point as in "1.2.3" lands in the fraction
    // "2.3" and fails the digit test there.
    if (whole.isEmpty() || !isDigits(whole) || !isDigits(fraction)
        || (point >= 0 && fraction.isEmpty()))
        return std::nullopt;
    // Zeros are cut only after the checks, since "0" legitimately ends up with an empty whole
    // part, the form that isZero() looks for.
    while (!whole.isEmpty() && whole.front() == '0')
        whole = whole.sliced(1);
    while (!fraction.isEmpty() && fraction.back() == '0')
        fraction.chop(1);
    plain.whole = whole;
    plain.fraction = fraction;
    return plain;
}

int compareMagnitudes(const PlainDecimal &a, const PlainDecimal &b)
{
    // Without leading zeros the longer whole part is the larger number: "100" is above "99",
    // although by bytes it would sort first.
    if (a.whole.size() != b.whole.size())
        return a.whole.size() < b.whole.size() ? -1 : 1;
    // At equal length, byte order of digits is numeric order.
    const int wholeOrder = a.whole.compare(b.whole);
    if (wholeOrder != 0)
        return wholeOrder < 0 ? -1 : 1;
    // Fractions compare from the left whatever their length: .25 is below .3, although 25 is more
    // than 3.
    const int fractionOrder = a.fraction.compare(b.fraction); // no trailing zeros: prefix is less
    return fractionOrder < 0 ? -1 : (fractionOrder > 0 ? 1 : 0);
}

int comparePlain(const PlainDecimal &a, const PlainDecimal &b)
{
    // Makes "0", "-0" and "0.00" equal, whatever their signs.
    if (a.isZero() && b.isZero())
        return 0;
    const bool aNegative = a.negative && !a.isZero();
    const bool bNegative = b.negative && !b.isZero();
    if (aNegative != bNegative)
        return aNegative ? -1 : 1;
    const int magnitude = compareMagnitudes(a, b);
    // Below zero the larger magnitude is the smaller number: for -2 and -3 the magnitudes give -1,
    // so the result is 1.
    return aNegative ? -magnitude : magnitude;
}

} // namespace

// The scalar flag matters for the boolean, integer and float types alone. Their NOT NULL comes
// with a default because SQLite refuses to add a NOT NULL column to an existing table without one
// that is not NULL.
QString sqlColumnDefinition(AttributeType type, bool scalar)
{
    switch (type) {
    case AttributeType::text:
        return QStringLiteral("TEXT");
    case AttributeType::date:
        return QStringLiteral("INTEGER");
    case AttributeType::bytes:
        return QStringLiteral("BLOB");
    case AttributeType::decimal:
        // TEXT affinity keeps the digits exactly as written, where a numeric affinity could turn
        // them into a binary real. The collation then makes comparisons, sorting and indexes on
        // the column numeric.
        return QStringLiteral("TEXT COLLATE ") + QLatin1String(store_sql::decimalCollation);
    case AttributeType::boolean:
    case AttributeType::integer16:
    case AttributeType::integer32:
    case AttributeType::integer64:
        return scalar ? QStringLiteral("INTEGER NOT NULL DEFAULT 0") : QStringLiteral("INTEGER");
    case AttributeType::float32:
    case AttributeType::float64:
        return scalar ? QStringLiteral("REAL NOT NULL DEFAULT 0") : QStringLiteral("REAL");
    }
    return {};
}

// Two empty results differ here: an optional holding an invalid variant means NULL, while nullopt
// means that the value does not fit the type.
std::optional<QVariant> storageValue(const QVariant &value, AttributeType type)
{
    const ValueClass kind = valueClass(value);
    if (kind == ValueClass::null)
        return QVariant();
    switch (type) {
    case AttributeType::text:
        if (kind == ValueClass::text)
            return QVariant(value.toString());
        return std::nullopt;
    case AttributeType::date:
        if (kind == ValueClass::date)
            return QVariant(msecsSinceEpoch(value.toDateTime()));
        return std::nullopt;
    case AttributeType::bytes:
        if (kind == ValueClass::bytes)
            return QVariant(value.toByteArray());
        return std::nullopt;
    case AttributeType::decimal: {
        const std::optional<NumberValue> number = numberValue(value);
        if (!number || number->kind == NumberValue::Kind::real)
            return std::nullopt; // money never passes through a double
        // Integers are also written as decimal text, so that the column holds one kind of value.
        return QVariant(number->kind == NumberValue::Kind::decimal
                            ? number->decimal.toString()
                            : Decimal(std::int64_t(number->integer)).toString());
    }
    case AttributeType::boolean:
    case AttributeType::integer16:
    case AttributeType::integer32:
    case AttributeType::integer64: {
        const std::optional<NumberValue> number = numberValue(value);
        if (!number)
            return std::nullopt;
        return integerStorage(*number, type);
    }
    case AttributeType::float32:
    case AttributeType::float64: {
        const std::optional<NumberValue> number = numberValue(value);
        if (!number)
            return std::nullopt;
        const double real = toDouble(*number);
        // Rounding to float before storing makes the file hold the value that a later read
        // returns: 0.1 is stored as about 0.10000000149.
        return QVariant(type == AttributeType::float32 ? double(float(real)) : real);
    }
    }
    return std::nullopt;
}

QVariant columnValue(sqlite3_stmt *statement, int column, AttributeType type, bool scalar)
{
    // A NULL in a scalar column reads as the type's zero, so callers get a value of the right
    // type.
    if (sqlite3_column_type(statement, column) == SQLITE_NULL)
        return scalar ? zeroValue(type) : QVariant();
    // The attribute type, not the type of the stored cell, decides the result; SQLite converts the
    // cell where the two differ.
    switch (type) {
    case AttributeType::text:
        return columnText(statement, column);
    case AttributeType::date:
        // The milliseconds count from the epoch in UTC, and the QDateTime built from them is in
        // local time.
        return QDateTime::fromMSecsSinceEpoch(sqlite3_column_int64(statement, column));
    case AttributeType::bytes:
        // SQLite returns a null pointer for a blob of length zero, from which QByteArray makes an
        // empty array.
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, column)),
                          sqlite3_column_bytes(statement, column));
    case AttributeType::decimal:
        // Decimal is no built-in variant type, so it has to be wrapped with fromValue.
        return QVariant::fromValue(decimalFromColumn(statement, column));
    case AttributeType::boolean:
        return sqlite3_column_int64(statement, column) != 0;
    case AttributeType::integer16:
    case AttributeType::integer32:
        // Both narrow integer types come back as int; the range checks in integerStorage keep
        // written values within it.
        return int(sqlite3_column_int64(statement, column));
    case AttributeType::integer64:
        return qint64(sqlite3_column_int64(statement, column));
    case AttributeType::float32:
        return float(sqlite3_column_double(statement, column));
    case AttributeType::float64:
        return sqlite3_column_double(statement, column);
    }
    return {};
}

namespace {

// Binds a storage-form value; with `kept`, texts and bytes are bound without a copy and their
// bytes held there.
int bindStorage(sqlite3_stmt *statement, int index, const QVariant &value,
                std::vector<QByteArray> *kept)
{
    // An invalid variant stands for NULL. The index counts from 1, as in every SQLite bind call.
    if (!value.isValid())
        return sqlite3_bind_null(statement, index);
    switch (value.metaType().id()) {
    case QMetaType::LongLong:
        return sqlite3_bind_int64(statement, index, value.toLongLong());
    case QMetaType::Double:
        return sqlite3_bind_double(statement, index, value.toDouble());
    case QMetaType::QString: {
        QByteArray text = value.toString().toUtf8();
        // Without kept, SQLite must copy, because the local array ends with this function.
        if (!kept)
            return sqlite3_bind_text64(statement, index, text.constData(),
                                       sqlite3_uint64(text.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
        // A moved array keeps its buffer, so the bound pointer stays valid.
        const char *data = text.constData();
        // Pointer and size are taken before the move, which leaves the local array empty.
        const auto size = sqlite3_uint64(text.size());
        // The caller must leave the entries of kept alone until the statement is bound anew or
        // finalized. Growth of the vector is harmless, as it moves the arrays and not their
        // buffers.
        kept->push_back(std::move(text));
        return sqlite3_bind_text64(statement, index, data, size, SQLITE_STATIC, SQLITE_UTF8);
    }
    case QMetaType::QByteArray: {
        // The array shares its buffer with the variant. An entry in kept therefore keeps the bytes
        // alive after the variant is gone, and a later write to the variant's array detaches
        // first.
        QByteArray bytes = value.toByteArray();
        if (!kept)
            return sqlite3_bind_blob64(statement, index, bytes.constData(),
                                       sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
        const char *data = bytes.constData();
        const auto size = sqlite3_uint64(bytes.size());
        kept->push_back(std::move(bytes));
        return sqlite3_bind_blob64(statement, index, data, size, SQLITE_STATIC);
    }
    default:
        // Only the storage forms are accepted: a variant holding int or bool ends here, so
        // integers must arrive as qint64.
        return SQLITE_MISMATCH;
    }
}

} // namespace

// Binds a copy, so the value may be changed or destroyed right after the call.
int bindStorageValue(sqlite3_stmt *statement, int index, const QVariant &value)
{
    return bindStorage(statement, index, value, nullptr);
}

// Callers have two outcomes to check: nullopt means that the value does not fit the type and
// nothing was bound, otherwise the result is SQLite's code.
std::optional<int> bindAttributeValue(sqlite3_stmt *statement, int index, const QVariant &value,
                                      AttributeType type, std::vector<QByteArray> *kept)
{
    // The kinds that storageValue passes on unchanged or turns into one integer; every other
    // pair takes the general path, so both always agree.
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
        return sqlite3_bind_null(statement, index);
    case QMetaType::QString:
        if (type != AttributeType::text)
            break;
        return bindStorage(statement, index, value, kept);
    // The narrow integer types leave the switch, so that integerStorage checks their range: 40000
    // for integer16 gives nullopt.
    case QMetaType::LongLong:
        if (type == AttributeType::integer64)
            return sqlite3_bind_int64(statement, index, value.toLongLong());
        // Must reduce to 0 or 1 just as integerStorage does, or the same value would be stored
        // differently by the two paths.
        if (type == AttributeType::boolean)
            return sqlite3_bind_int64(statement, index, value.toLongLong() != 0);
        break;
    case QMetaType::Bool:
        if (type == AttributeType::boolean)
            return sqlite3_bind_int64(statement, index, value.toBool());
        break;
    case QMetaType::QDateTime: {
        const QDateTime date = value.toDateTime();
        // An invalid date is left to storageValue, so that its rule for such values is the one
        // that applies.
        if (type != AttributeType::date || !date.isValid())
            break;
        return sqlite3_bind_int64(statement, index, msecsSinceEpoch(date));
    }
    case QMetaType::QByteArray:
        if (type != AttributeType::bytes)
            break;
        return bindStorage(statement, index, value, kept);
    default:
        break;
    }
    const std::optional<QVariant> stored = storageValue(value, type);
    if (!stored)
        return std::nullopt;
    // The converted value ends with this function, but bindStorage has SQLite copy its bytes or
    // holds them in kept.
    return bindStorage(statement, index, *stored, kept);
}

// Values take consecutive parameters: three values from firstIndex 4 fill 4, 5 and 6. After a
// failure the earlier ones stay bound.
int bindStorageValues(sqlite3_stmt *statement, const QVariantList &values, int firstIndex)
{
    for (qsizetype i = 0; i < values.size(); ++i) {
        const int rc = bindStorageValue(statement, firstIndex + int(i), values[i]);
        if (rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

std::optional<Decimal> decimalFromStorageText(QByteArrayView text)
{
    // The view carries its length, so the bytes need no closing NUL.
    return Decimal::fromString(std::string_view(text.data(), size_t(text.size())));
}

// The order must be the same for each pair of texts however they are spelled, because SQLite
// searches indexes by it: "1.50" equals "1.5", and "10" comes after "9".
int compareStoredDecimals(QByteArrayView a, QByteArrayView b)
{
    // The texts this store writes are plain; comparing their digits avoids parsing.
    const std::optional<PlainDecimal> plainA = plainDecimal(a);
    const std::optional<PlainDecimal> plainB = plainDecimal(b);
    if (plainA && plainB)
        return comparePlain(*plainA, *plainB);
    // Reached when at least one text is not plain; both are then parsed, so that a plain text and
    // another spelling still compare by value.
    const std::optional<Decimal> decimalA = decimalFromStorageText(a);
    const std::optional<Decimal> decimalB = decimalFromStorageText(b);
    if (decimalA && decimalB) {
        const auto order = *decimalA <=> *decimalB;
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
    // Readable decimals sort before texts that are none.
    if (decimalA || decimalB)
        return decimalA ? -1 : 1;
    // Two unreadable texts fall back to byte order, so different ones do not count as equal.
    const int bytes = a.compare(b);
    return bytes < 0 ? -1 : (bytes > 0 ? 1 : 0);
}

} // namespace platform
