#pragma once

#include "Platform/Foundation/decimal.h"

#include <QDateTime>
#include <QVariant>
#include <concepts>
#include <memory>
#include <optional>

// The value tree: how loosely typed values (record attributes, dictionaries read from JSON or
// property lists, values crossing the web bridge) are held. A node is a QVariant holding one of
//   nothing (an invalid QVariant: the value is absent),
//   the null object (std::nullptr_t, see vqJSONNull),
//   bool, an integer type (qint64 from the reader), float or double, platform::Decimal,
//   QString, QByteArray (bytes), QUrl, QDateTime,
//   QVariantMap or QVariantHash (text keys), QVariantList or QStringList,
//   a VqJSONEncodable (see vqJSONEncodableVariant).
// The reader produces only null, bool, qint64, platform::Decimal, QString, QVariantMap and
// QVariantList (and double for a number beyond the decimal's range): integers, fractions and
// Booleans stay apart, and a fraction keeps the exact value of its decimal text.

enum class VqJSONKind {
    absent,
    null,
    boolean,
    integer, // a signed integer type
    unsignedInteger,
    floating, // float or double
    decimal,
    text,
    bytes,
    url,
    date,
    object, // QVariantMap or QVariantHash
    array, // QVariantList or QStringList
    encodable,
    other,
};

VqJSONKind vqJSONKindOf(const QVariant &value);
// Whether the value is a number of any kind; a Boolean is none here.
bool vqJSONIsNumber(const QVariant &value);

// The null object: present, but without a value (JSON null).
QVariant vqJSONNull();

// A value with a JSON form of its own. Such values are written and made JSON-ready through
// their form; nothing else in the JSON area looks inside them.
class VqJSONEncodable
{
public:
    virtual ~VqJSONEncodable() = default;
    // The value's JSON form as a value tree.
    virtual QVariant jsonValue() const = 0;
};

using VqJSONEncodablePointer = std::shared_ptr<const VqJSONEncodable>;

// Puts a copy of `value` into a value tree.
template<std::derived_from<VqJSONEncodable> T>
QVariant vqJSONEncodableVariant(T value)
{
    return QVariant::fromValue(VqJSONEncodablePointer(std::make_shared<T>(std::move(value))));
}

// The encodable value held by `value`, or null when it holds none.
const VqJSONEncodable *vqJSONEncodableIn(const QVariant &value);

// Numbers read from JSON. A Boolean counts as 1 or 0, because earlier writers wrote the numbers
// 0 and 1 as false and true; readers of such files must take them back as numbers. Anything
// that is not a number (texts included) gives nothing.
std::optional<platform::Decimal> vqJSONDecimalValue(const QVariant &value);
std::optional<double> vqJSONDoubleValue(const QVariant &value);
// Integral values that fit into 64 bits only (3.0 gives 3, 3.5 and 1e30 give nothing).
std::optional<qint64> vqJSONInt64Value(const QVariant &value);

// The shared coders' date form: seconds since 2001-01-01 00:00:00 UTC as a number.
double vqJSONDateNumber(const QDateTime &date);
// A date from that form (any number, Booleans excepted); nothing for anything else.
std::optional<QDateTime> vqJSONDateValue(const QVariant &value);

// Bytes in JSON texts: URL-safe base64 ("-" and "_") without "=".
QString vqJSONBytesText(const QByteArray &bytes);
