#pragma once

#include "Libs/Extensions/json-error.h"

#include <QByteArrayView>
#include <QMap>
#include <QVariant>
#include <optional>

// The shared decoder's typed reading. Text is strict JSON (vqJSONParse); the typed readers
// throw VqJSONError with a description of what did not match, so that callers can log it.

// The object at the top of the text. Throws the reading errors or notAnObject.
QVariantMap vqJSONDecodeObject(QByteArrayView json);
// A decoded value that must be an object. Throws notAnObject.
QVariantMap vqJSONAsObject(const QVariant &value);

[[noreturn]] void vqThrowJSONTypeMismatch(const QString &key, const QVariant &value);

// Typed fields of a decoded object, as the shared decoder reads the members of a record. A
// required member that is missing throws keyNotFound; a value of another type throws
// typeMismatch; an optional member that is missing or null is nothing. An integer is a JSON
// number with a whole value within 64 bits (5 and 5.0, not 5.5 and never a Boolean).
QString vqJSONRequiredText(const QVariantMap &object, const QString &key);
// A value already taken out of its object (an entry of a map, an element of a list), read by
// the same rules; `key` names it in the error.
QString vqJSONTextValue(const QString &key, const QVariant &value);
qint64 vqJSONIntegerValue(const QString &key, const QVariant &value);
std::optional<QString> vqJSONOptionalText(const QVariantMap &object, const QString &key);
qint64 vqJSONRequiredInteger(const QVariantMap &object, const QString &key);
std::optional<qint64> vqJSONOptionalInteger(const QVariantMap &object, const QString &key);
// An optional member that holds an object.
std::optional<QVariantMap> vqJSONOptionalObject(const QVariantMap &object, const QString &key);

// An object whose every value converts with `convert` (a function from a QVariant to a
// std::optional<T>), such as tax details: vqJSONDecodeObjectOf<platform::Decimal>(text,
// vqJSONDecimalValue). Throws the errors of vqJSONDecodeObject, or typeMismatch naming the
// first key whose value does not convert.
template<class T, class Convert>
QMap<QString, T> vqJSONDecodeObjectOf(QByteArrayView json, Convert &&convert)
{
    QMap<QString, T> result;
    const QVariantMap object = vqJSONDecodeObject(json);
    for (auto it = object.cbegin(); it != object.cend(); ++it) {
        std::optional<T> value = convert(it.value());
        if (!value)
            vqThrowJSONTypeMismatch(it.key(), it.value());
        result.insert(it.key(), std::move(*value));
    }
    return result;
}
