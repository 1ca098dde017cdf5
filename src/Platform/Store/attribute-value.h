#pragma once

#include "Platform/Foundation/decimal.h"
#include "Platform/Store/attribute-type.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <optional>
#include <type_traits>

namespace platform {

// The canonical in-memory form of attribute values, the one every record holds, whether the
// value was set by code or read from the store (store-value-codec.h reads the same types):
// texts QString, dates QDateTime (compared by the moment; read from the store in local time),
// bytes QByteArray,
// decimals Decimal, Booleans bool, integer16 and integer32 int, integer64 qint64, float32
// float, float64 double. "No value" is an invalid QVariant.

// An invalid QVariant, a null pointer value and an invalid date are "no value". A null QString
// is not: it is the empty text.
bool isAbsentValue(const QVariant &value);

// Numbers and Booleans: the types a non-optional ("scalar") attribute may have.
bool isScalarType(AttributeType type);
// The value a scalar attribute reads as when it holds nothing (0 or false); invalid for the
// other types.
QVariant zeroValue(AttributeType type);

// Brings `value` into the canonical form of `type`, or gives no result when it cannot be one:
// a text for a number, a fraction for an integer, a number out of the type's range, a
// floating-point number for a decimal (money never passes through a double). Numbers convert
// between the numeric forms as the store converts them (store-value-codec.h); a Boolean takes
// any integral number, non-zero being true. An absent value stays absent.
std::optional<QVariant> canonicalAttributeValue(AttributeType type, const QVariant &value);

// Typed views of canonical values, for the typed accessors of the record classes. Each reads
// an absent value as the type's "nothing": an empty optional, or zero / false for scalars.
template<class T>
struct AttributeValueTraits;

template<class T>
struct AttributeValueTraits<std::optional<T>>
{
    static std::optional<T> fromVariant(const QVariant &v)
    {
        if (isAbsentValue(v))
            return std::nullopt;
        return AttributeValueTraits<T>::fromVariant(v);
    }
    static QVariant toVariant(const std::optional<T> &v)
    {
        return v ? AttributeValueTraits<T>::toVariant(*v) : QVariant();
    }
};

template<>
struct AttributeValueTraits<QString>
{
    static QString fromVariant(const QVariant &v) { return v.toString(); }
    static QVariant toVariant(const QString &v) { return v; }
};

template<>
struct AttributeValueTraits<QByteArray>
{
    static QByteArray fromVariant(const QVariant &v) { return v.toByteArray(); }
    static QVariant toVariant(const QByteArray &v) { return v; }
};

template<>
struct AttributeValueTraits<QDateTime>
{
    static QDateTime fromVariant(const QVariant &v) { return v.toDateTime(); }
    static QVariant toVariant(const QDateTime &v) { return v; }
};

template<>
struct AttributeValueTraits<Decimal>
{
    static Decimal fromVariant(const QVariant &v)
    {
        return v.metaType() == QMetaType::fromType<Decimal>() ? v.value<Decimal>() : Decimal();
    }
    static QVariant toVariant(const Decimal &v) { return QVariant::fromValue(v); }
};

template<>
struct AttributeValueTraits<bool>
{
    static bool fromVariant(const QVariant &v) { return v.toBool(); }
    static QVariant toVariant(bool v) { return v; }
};

template<>
struct AttributeValueTraits<double>
{
    static double fromVariant(const QVariant &v) { return v.toDouble(); }
    static QVariant toVariant(double v) { return v; }
};

template<>
struct AttributeValueTraits<float>
{
    static float fromVariant(const QVariant &v) { return float(v.toDouble()); }
    static QVariant toVariant(float v) { return v; }
};

template<class Integer>
requires std::is_integral_v<Integer> &&(
    !std::is_same_v<Integer, bool>)struct AttributeValueTraits<Integer>
{
    static Integer fromVariant(const QVariant &v) { return Integer(v.toLongLong()); }
    static QVariant toVariant(Integer v)
    {
        if constexpr (sizeof(Integer) <= sizeof(int) && std::is_signed_v<Integer>)
            return int(v);
        else
            return qint64(v);
    }
};

} // namespace platform
