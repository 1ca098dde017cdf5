/*
 * Sorts loosely typed QVariant nodes into a small set of kinds and converts them to decimals,
 * doubles, 64-bit integers, dates and base64 text. The number conversions switch on vqJSONKindOf
 * rather than on Qt type ids, so a type added to a kind there must also suit the accessor used for
 * that kind here. A kind that a conversion does not accept gives nullopt. Payloads are read
 * through constData() with a cast only after the node's type has been established.
 */
#include "Libs/Extensions/json-value.h"

#include <QDateTime>
#include <QUrl>
#include <cmath>

namespace {

// A type registered at run time has no constant id that could be a case label, so it is compared
// by its QMetaType; the static keeps one such object for later calls.
const QMetaType &decimalType()
{
    static const QMetaType type = QMetaType::fromType<platform::Decimal>();
    return type;
}

const QMetaType &encodableType()
{
    static const QMetaType type = QMetaType::fromType<VqJSONEncodablePointer>();
    return type;
}

std::optional<qint64> int64FromDouble(double value)
{
    // 2^63 is exactly representable; every double below it in magnitude that is integral fits.
    constexpr double limit = 9223372036854775808.0;
    // Written as a negation so that NaN, which fails both comparisons, is turned away too. -2^63
    // is a valid qint64 and passes; 2^63 is not and gives nothing. The test has to precede the
    // cast, which is undefined for a double out of range.
    if (!(value >= -limit && value < limit) || std::trunc(value) != value)
        return std::nullopt;
    return qint64(value);
}

} // namespace

VqJSONKind vqJSONKindOf(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return VqJSONKind::absent;
    case QMetaType::Nullptr:
        return VqJSONKind::null;
    case QMetaType::Bool:
        return VqJSONKind::boolean;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        return VqJSONKind::integer;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::ULong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return VqJSONKind::unsignedInteger;
    case QMetaType::Double:
    case QMetaType::Float:
        return VqJSONKind::floating;
    case QMetaType::QString:
        return VqJSONKind::text;
    case QMetaType::QByteArray:
        return VqJSONKind::bytes;
    case QMetaType::QUrl:
        return VqJSONKind::url;
    case QMetaType::QDateTime:
        return VqJSONKind::date;
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return VqJSONKind::object;
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return VqJSONKind::array;
    default:
        break;
    }
    if (value.metaType() == decimalType())
        return VqJSONKind::decimal;
    // A stored but empty pointer counts as null, so a value of kind encodable can be dereferenced
    // without another check.
    if (value.metaType() == encodableType())
        return value.value<VqJSONEncodablePointer>() ? VqJSONKind::encodable : VqJSONKind::null;
    return VqJSONKind::other;
}

QVariant vqJSONNull()
{
    return QVariant::fromValue(nullptr);
}

const VqJSONEncodable *vqJSONEncodableIn(const QVariant &value)
{
    if (value.metaType() != encodableType())
        return nullptr;
    // The result is borrowed: the shared pointer inside the variant owns the object, so it must
    // not be used once the last owner is gone.
    return static_cast<const VqJSONEncodablePointer *>(value.constData())->get();
}

std::optional<platform::Decimal> vqJSONDecimalValue(const QVariant &value)
{
    switch (vqJSONKindOf(value)) {
    case VqJSONKind::decimal:
        return *static_cast<const platform::Decimal *>(value.constData());
    case VqJSONKind::boolean:
    case VqJSONKind::integer:
        return platform::Decimal(std::int64_t(value.toLongLong()));
    case VqJSONKind::unsignedInteger:
        // Built from the unsigned value directly, because one above 2^63 - 1 would turn negative
        // on its way through std::int64_t.
        return platform::Decimal::fromParts(value.toULongLong(), 0, false);
    case VqJSONKind::floating:
        // Infinities and NaN give nothing here, whereas vqJSONDoubleValue passes them on to its
        // caller.
        if (!std::isfinite(value.toDouble()))
            return std::nullopt;
        return platform::Decimal::fromDouble(value.toDouble());
    default:
        return std::nullopt;
    }
}

std::optional<double> vqJSONDoubleValue(const QVariant &value)
{
    switch (vqJSONKindOf(value)) {
    case VqJSONKind::decimal:
        return static_cast<const platform::Decimal *>(value.constData())->toDouble();
    case VqJSONKind::boolean:
    case VqJSONKind::integer:
        return double(value.toLongLong());
    case VqJSONKind::unsignedInteger:
        return double(value.toULongLong());
    case VqJSONKind::floating:
        return value.toDouble();
    default:
        return std::nullopt;
    }
}

std::optional<qint64> vqJSONInt64Value(const QVariant &value)
{
    switch (vqJSONKindOf(value)) {
    case VqJSONKind::decimal:
        return static_cast<const platform::Decimal *>(value.constData())->toInt64();
    case VqJSONKind::boolean:
    case VqJSONKind::integer:
        return value.toLongLong();
    case VqJSONKind::unsignedInteger:
        // 9223372036854775807 is the last value that converts; one more gives nothing instead of
        // wrapping to a negative number.
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(value.toULongLong());
    case VqJSONKind::floating:
        return int64FromDouble(value.toDouble());
    default:
        return std::nullopt;
    }
}

namespace {
// 2001-01-01 00:00:00 UTC in milliseconds since 1970.
constexpr qint64 referenceDateMSecs = 978307200000;
} // namespace

double vqJSONDateNumber(const QDateTime &date)
{
    // Subtracting whole milliseconds first keeps that step exact; only the division can round.
    // 978307201500 ms gives 1.5, and a date before 2001 gives a negative number.
    return double(date.toMSecsSinceEpoch() - referenceDateMSecs) / 1000.0;
}

std::optional<QDateTime> vqJSONDateValue(const QVariant &value)
{
    // vqJSONDoubleValue would take true as 1, and so as a date one second after the reference.
    if (vqJSONKindOf(value) == VqJSONKind::boolean)
        return std::nullopt;
    const std::optional<double> seconds = vqJSONDoubleValue(value);
    // The bound keeps the arithmetic below within qint64: 1e14 seconds are 1e17 milliseconds, far
    // under 9.2e18 even with the reference added.
    if (!seconds || !std::isfinite(*seconds) || std::abs(*seconds) > 1e14)
        return std::nullopt;
    // Rounding, not truncating, keeps a product that falls just short of a whole millisecond from
    // losing one. 1.5 becomes 1500, and so 978307201500 ms since 1970.
    return QDateTime::fromMSecsSinceEpoch(
        referenceDateMSecs + qint64(std::llround(*seconds * 1000.0)), Qt::UTC);
}

QString vqJSONBytesText(const QByteArray &bytes)
{
    // The base64 alphabet is ASCII, so Latin-1 decoding is exact. The single byte 0xFB becomes
    // "-w", where plain base64 has "+w==".
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool vqJSONIsNumber(const QVariant &value)
{
    switch (vqJSONKindOf(value)) {
    case VqJSONKind::integer:
    case VqJSONKind::unsignedInteger:
    case VqJSONKind::floating:
    case VqJSONKind::decimal:
        return true;
    default:
        return false;
    }
}
