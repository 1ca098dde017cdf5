#include "Platform/Store/attribute-value.h"

#include "Platform/Store/value-comparison.h"

#include <cmath>
#include <limits>

namespace platform {

namespace {

std::optional<qint64> integerOf(const NumberValue &n)
{
    switch (n.kind) {
    case NumberValue::Kind::integer:
        return n.integer;
    case NumberValue::Kind::real:
        // 2^63 itself is out of range; every integral double below it converts exactly.
        if (!std::isfinite(n.real) || std::trunc(n.real) != n.real
            || n.real >= 9223372036854775808.0 || n.real < -9223372036854775808.0)
            return std::nullopt;
        return qint64(n.real);
    case NumberValue::Kind::decimal:
        return n.decimal.toInt64();
    }
    return std::nullopt;
}

template<class Integer>
std::optional<QVariant> integerInRange(const NumberValue &n)
{
    const std::optional<qint64> i = integerOf(n);
    if (!i || *i < std::numeric_limits<Integer>::min() || *i > std::numeric_limits<Integer>::max())
        return std::nullopt;
    if constexpr (std::is_same_v<Integer, qint64>)
        return QVariant(*i);
    else
        return QVariant(int(*i));
}

double realOf(const NumberValue &n)
{
    switch (n.kind) {
    case NumberValue::Kind::integer:
        return double(n.integer);
    case NumberValue::Kind::real:
        return n.real;
    case NumberValue::Kind::decimal:
        return n.decimal.toDouble();
    }
    return 0;
}

} // namespace

bool isAbsentValue(const QVariant &value)
{
    if (!value.isValid() || value.typeId() == QMetaType::Nullptr)
        return true;
    if (value.typeId() == QMetaType::QDateTime)
        return !value.toDateTime().isValid();
    return false;
}

bool isScalarType(AttributeType type)
{
    switch (type) {
    case AttributeType::boolean:
    case AttributeType::integer16:
    case AttributeType::integer32:
    case AttributeType::integer64:
    case AttributeType::float32:
    case AttributeType::float64:
        return true;
    default:
        return false;
    }
}

QVariant zeroValue(AttributeType type)
{
    switch (type) {
    case AttributeType::boolean:
        return false;
    case AttributeType::integer16:
    case AttributeType::integer32:
        return 0;
    case AttributeType::integer64:
        return qint64(0);
    case AttributeType::float32:
        return 0.0f;
    case AttributeType::float64:
        return 0.0;
    default:
        return {};
    }
}

std::optional<QVariant> canonicalAttributeValue(AttributeType type, const QVariant &value)
{
    if (isAbsentValue(value))
        return QVariant();
    switch (type) {
    case AttributeType::text:
        if (value.typeId() != QMetaType::QString)
            return std::nullopt;
        // A null QString is the empty text, so that "no value" has exactly one spelling.
        return value.toString().isNull() ? QVariant(QString(QLatin1String(""))) : value;
    case AttributeType::date:
        if (value.typeId() != QMetaType::QDateTime)
            return std::nullopt;
        // Kept as given: QDateTime holds whole milliseconds, as the store does, and compares by
        // the moment, so a UTC and a local spelling of one moment are one value. (Converting
        // here would cost a time-zone lookup per write.)
        return value;
    case AttributeType::bytes:
        if (value.typeId() != QMetaType::QByteArray)
            return std::nullopt;
        return value.toByteArray().isNull() ? QVariant(QByteArray("")) : value;
    default:
        break;
    }
    const std::optional<NumberValue> n = numberValue(value);
    if (!n)
        return std::nullopt;
    switch (type) {
    case AttributeType::boolean:
        switch (n->kind) {
        case NumberValue::Kind::integer:
            return QVariant(n->integer != 0);
        case NumberValue::Kind::real:
            return QVariant(n->real != 0);
        case NumberValue::Kind::decimal:
            return QVariant(!n->decimal.isZero());
        }
        return std::nullopt;
    case AttributeType::integer16:
        return integerInRange<qint16>(*n);
    case AttributeType::integer32:
        return integerInRange<qint32>(*n);
    case AttributeType::integer64:
        return integerInRange<qint64>(*n);
    case AttributeType::float32:
        return QVariant(float(realOf(*n)));
    case AttributeType::float64:
        return QVariant(realOf(*n));
    case AttributeType::decimal:
        // Money never passes through a double: a floating-point value is refused.
        switch (n->kind) {
        case NumberValue::Kind::integer:
            return QVariant::fromValue(Decimal(std::int64_t(n->integer)));
        case NumberValue::Kind::decimal:
            return QVariant::fromValue(n->decimal);
        case NumberValue::Kind::real:
            return std::nullopt;
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

} // namespace platform
