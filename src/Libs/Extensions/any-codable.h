#pragma once

#include <QStringList>
#include <QVariant>

// A value of any JSON type inside a typed record, so that dictionaries of mixed values can sit
// in records that are read and written with the shared coders (json-decode.h, vqJSONEncode).
// It holds the null object, a QString, a qint64, a double, a bool, a QVariantMap or a
// QVariantList of such values.
class VqAnyCodable
{
public:
    VqAnyCodable() = default;
    explicit VqAnyCodable(QVariant value) : m_value(std::move(value)) { }

    const QVariant &value() const { return m_value; }

    // From a decoded JSON value (vqJSONParse), trying in order: null, text, integer (a whole
    // number that fits into 64 bits, so 3 and 3.0 give 3), floating-point number (3.5),
    // Boolean, an object and an array of such values. Any other value throws VqJSONError
    // (dataCorrupted) "Unsupported type" with the coding path below `codingPath`.
    static VqAnyCodable decode(const QVariant &json, const QStringList &codingPath = {});

    // The JSON-ready form of the wrapped value: null, a text, a signed integer (qint64), a
    // float or double, a bool, an object or an array of such values. Any other type (a date, a
    // decimal, bytes) throws VqJSONError (invalidValue) "Unsupported type: <type name>" with the
    // coding path below `codingPath`.
    QVariant encode(const QStringList &codingPath = {}) const;

    bool operator==(const VqAnyCodable &other) const { return m_value == other.m_value; }

private:
    QVariant m_value;
};
