#include "Platform/Store/attribute-value.h"

#include "Platform/Store/store-value-codec.h"
#include "Platform/Store/value-comparison.h"

namespace platform {

bool isAbsentValue(const QVariant &value)
{
    if (!value.isValid() || value.typeId() == QMetaType::Nullptr)
        return true;
    // Read in place: toDateTime() would copy the date for every value read.
    if (value.typeId() == QMetaType::QDateTime)
        return !static_cast<const QDateTime *>(value.constData())->isValid();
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
    if (type == AttributeType::decimal) {
        // Money never passes through a double: a floating-point value is refused.
        const std::optional<NumberValue> n = numberValue(value);
        if (!n || n->kind == NumberValue::Kind::real)
            return std::nullopt;
        if (n->kind == NumberValue::Kind::integer)
            return QVariant::fromValue(Decimal(std::int64_t(n->integer)));
        return QVariant::fromValue(n->decimal);
    }
    // The other numbers convert as the store converts them (exact integers in range,
    // Booleans from integral numbers), then take the type the store reads them back as.
    const std::optional<QVariant> stored = storageValue(value, type);
    if (!stored || !stored->isValid())
        return std::nullopt;
    switch (type) {
    case AttributeType::boolean:
        return QVariant(stored->toLongLong() != 0);
    case AttributeType::integer16:
    case AttributeType::integer32:
        return QVariant(int(stored->toLongLong()));
    case AttributeType::integer64:
        return QVariant(stored->toLongLong());
    case AttributeType::float32:
        return QVariant(float(stored->toDouble()));
    case AttributeType::float64:
        return QVariant(stored->toDouble());
    default:
        return std::nullopt;
    }
}

} // namespace platform
