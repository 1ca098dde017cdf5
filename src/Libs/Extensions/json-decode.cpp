/*
 * Reads typed values out of parsed JSON and reports a mismatch as VqJSONError. The field readers
 * share one path: member() looks up the key and settles whether it may be missing, then a value
 * reader checks the type. Optional covers only a missing or null member; a value of the wrong type
 * still throws.
 */
#include "Libs/Extensions/json-decode.h"

#include "Libs/Extensions/json-reader.h"
#include "Libs/Extensions/json-value.h"
#include "Libs/Extensions/value-description.h"

QVariantMap vqJSONDecodeObject(QByteArrayView json)
{
    return vqJSONAsObject(vqJSONParse(json));
}

QVariantMap vqJSONAsObject(const QVariant &value)
{
    // The exact type is checked first because toMap() would give an empty map for a value that is
    // no map, hiding the error.
    if (value.typeId() != QMetaType::QVariantMap)
        throw VqJSONError(VqJSONError::Code::notAnObject,
                          QStringLiteral("Expected a JSON object, found ") + vqTypeName(value));
    return value.toMap();
}

void vqThrowJSONTypeMismatch(const QString &key, const QVariant &value)
{
    // -1 says that there is no byte offset, since the text is no longer at hand; the coding path
    // holds just this key.
    throw VqJSONError(VqJSONError::Code::typeMismatch,
                      QStringLiteral("Unexpected value %1 (%2) for key %3")
                          .arg(vqValueDescription(value), vqTypeName(value), key),
                      -1, {key});
}

namespace {

// The member's value; nothing when an optional member is missing or null.
std::optional<QVariant> member(const QVariantMap &object, const QString &key, bool required)
{
    const auto found = object.constFind(key);
    // Null counts as missing only for an optional member. A required null is returned as a value
    // and left to the typed reader.
    if (found == object.cend() || (!required && vqJSONKindOf(*found) == VqJSONKind::null)) {
        if (required)
            throw VqJSONError(VqJSONError::Code::keyNotFound,
                              QStringLiteral("No value for the key ") + key, -1, {key});
        return std::nullopt;
    }
    return *found;
}

} // namespace

QString vqJSONTextValue(const QString &key, const QVariant &value)
{
    if (value.typeId() != QMetaType::QString)
        vqThrowJSONTypeMismatch(key, value);
    return value.toString();
}

qint64 vqJSONIntegerValue(const QString &key, const QVariant &value)
{
    // Booleans are ruled out before the conversion, so that true can never be read as 1.
    const std::optional<qint64> number
        = vqJSONKindOf(value) == VqJSONKind::boolean ? std::nullopt : vqJSONInt64Value(value);
    if (!number)
        vqThrowJSONTypeMismatch(key, value);
    return *number;
}

QString vqJSONRequiredText(const QVariantMap &object, const QString &key)
{
    // The dereference needs no check: with `required` true, member() either returns a value or
    // throws.
    return vqJSONTextValue(key, *member(object, key, true));
}

std::optional<QString> vqJSONOptionalText(const QVariantMap &object, const QString &key)
{
    const auto value = member(object, key, false);
    return value ? std::optional(vqJSONTextValue(key, *value)) : std::nullopt;
}

qint64 vqJSONRequiredInteger(const QVariantMap &object, const QString &key)
{
    return vqJSONIntegerValue(key, *member(object, key, true));
}

std::optional<qint64> vqJSONOptionalInteger(const QVariantMap &object, const QString &key)
{
    const auto value = member(object, key, false);
    return value ? std::optional(vqJSONIntegerValue(key, *value)) : std::nullopt;
}

std::optional<QVariantMap> vqJSONOptionalObject(const QVariantMap &object, const QString &key)
{
    const auto value = member(object, key, false);
    if (!value)
        return std::nullopt;
    if (value->typeId() != QMetaType::QVariantMap)
        vqThrowJSONTypeMismatch(key, *value);
    return value->toMap();
}
