/*
 * Converts between parsed JSON values and the small set of types that VqAnyCodable holds.
 * decodeValue() and encodeValue() each walk a nested value recursively and build a new one; on the
 * way down they extend a path of keys and indices, which serves only to tell where an unsupported
 * value sits. One such value throws and ends the whole conversion, so no partial result comes
 * back.
 */
#include "Libs/Extensions/any-codable.h"

#include "Libs/Extensions/json-error.h"
#include "Libs/Extensions/json-value.h"
#include "Libs/Extensions/value-description.h"

namespace {

QStringList below(const QStringList &path, const QString &component)
{
    QStringList result = path;
    result.append(component);
    return result;
}

// The path "items", "2", "date" gives " at items.2.date"; at the top level nothing is added.
QString pathText(const QStringList &path)
{
    return path.isEmpty() ? QString() : QStringLiteral(" at ") + path.join(QLatin1Char('.'));
}

QVariant decodeValue(const QVariant &json, const QStringList &path);

template<class Map>
QVariant decodeObject(const Map &object, const QStringList &path)
{
    QVariantMap result;
    for (auto it = object.cbegin(); it != object.cend(); ++it)
        result.insert(it.key(), decodeValue(it.value(), below(path, it.key())));
    return result;
}

template<class List>
QVariant decodeArray(const List &array, const QStringList &path)
{
    QVariantList result;
    result.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i)
        result.append(decodeValue(QVariant(array.at(i)), below(path, QString::number(i))));
    return result;
}

QVariant decodeValue(const QVariant &json, const QStringList &path)
{
    switch (vqJSONKindOf(json)) {
    case VqJSONKind::null:
        return vqJSONNull();
    case VqJSONKind::text:
        return json;
    case VqJSONKind::integer:
    case VqJSONKind::unsignedInteger:
    case VqJSONKind::floating:
    case VqJSONKind::decimal:
        // A whole number is an integer first; only what no integer holds is a double.
        if (const std::optional<qint64> integer = vqJSONInt64Value(json))
            return QVariant(*integer);
        // Reached when the number is no 64-bit integer, such as 3.5 or 2^63. The dereference
        // relies on every numeric kind having a double value.
        return QVariant(*vqJSONDoubleValue(json));
    case VqJSONKind::boolean:
        return QVariant(json.toBool());
    case VqJSONKind::object:
        // The kind covers both a hash and a map. A hash has to be told apart first, because the
        // cast below reads the stored object directly as a QVariantMap.
        if (json.typeId() == QMetaType::QVariantHash)
            return decodeObject(json.toHash(), path);
        return decodeObject(*static_cast<const QVariantMap *>(json.constData()), path);
    case VqJSONKind::array:
        // A QStringList counts as an array too but is not stored as a QVariantList, so it must not
        // reach the cast.
        if (json.typeId() == QMetaType::QStringList)
            return decodeArray(json.toStringList(), path);
        return decodeArray(*static_cast<const QVariantList *>(json.constData()), path);
    default:
        throw VqJSONError(VqJSONError::Code::dataCorrupted,
                          QStringLiteral("Unsupported type") + pathText(path), -1, path);
    }
}

QVariant encodeValue(const QVariant &value, const QStringList &path)
{
    switch (value.typeId()) {
    case QMetaType::Nullptr:
        return vqJSONNull();
    case QMetaType::QString:
        return value;
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Int:
    case QMetaType::Short:
        // The narrower signed types are widened to qint64, so the result has one integer type.
        return QVariant(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return value;
    case QMetaType::Bool:
        return value;
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        QVariantMap result;
        // toMap() also turns a hash into a map, so the keys come out sorted.
        const QVariantMap object = value.toMap();
        for (auto it = object.cbegin(); it != object.cend(); ++it)
            result.insert(it.key(), encodeValue(it.value(), below(path, it.key())));
        return result;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        const QVariantList array = value.toList();
        QVariantList result;
        result.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i)
            result.append(encodeValue(array.at(i), below(path, QString::number(i))));
        return result;
    }
    // Unsigned integers end here, as does the invalid QVariant of a default-constructed
    // VqAnyCodable.
    default:
        throw VqJSONError(VqJSONError::Code::invalidValue,
                          QStringLiteral("Unsupported type: ") + vqTypeName(value) + pathText(path),
                          -1, path);
    }
}

} // namespace

VqAnyCodable VqAnyCodable::decode(const QVariant &json, const QStringList &codingPath)
{
    return VqAnyCodable(decodeValue(json, codingPath));
}

QVariant VqAnyCodable::encode(const QStringList &codingPath) const
{
    return encodeValue(m_value, codingPath);
}
