/*
 * Stores settings as one JSON object and converts values between QVariant and JSON. QSettings
 * calls readFile() and writeFile() through the registered format; they pass each top-level value
 * through fromJson() and toJson(). Bytes and dates, which JSON lacks, travel as objects with a
 * single tag key. storableUserDefaultsValue() chains both conversions without a file, so a caller
 * sees a value as the format would return it.
 */
#include "Platform/Foundation/user-defaults-file-format.h"

#include <QDateTime>
#include <QIODevice>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace platform {

namespace {

using nlohmann::json;

// An object is read as a tagged value only if the tag is its sole key and holds a string; toJson()
// and fromJson() must agree on this form.
const char *const dataTag = "$data";
const char *const dateTag = "$date";

std::string utf8(const QString &text)
{
    return text.toStdString();
}

// Gives no value for what JSON cannot hold. One such element makes the whole list or map fail, at
// any depth, rather than being left out.
std::optional<json> toJson(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return json(value.toBool());
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return json(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong number = value.toULongLong();
        // Numbers above the signed 64-bit maximum become doubles and may lose low digits: 2^63 + 1
        // becomes 2^63. fromJson() applies the same limit.
        if (number > qulonglong(std::numeric_limits<qint64>::max()))
            return json(double(number));
        return json(qint64(number));
    }
    case QMetaType::Float:
    case QMetaType::Double: {
        const double number = value.toDouble();
        // JSON has no NaN or infinity; the library would write null, which the reader drops.
        if (!std::isfinite(number))
            return std::nullopt;
        return json(number);
    }
    case QMetaType::QString:
        return json(utf8(value.toString()));
    case QMetaType::QByteArray:
        // The double braces build an object from one key and value pair: the bytes 01 02 become
        // {"$data": "AQI="}.
        return json {{dataTag, value.toByteArray().toBase64().toStdString()}};
    case QMetaType::QDateTime: {
        const QDateTime date = value.toDateTime();
        if (!date.isValid())
            return std::nullopt;
        // Keeps the instant to the millisecond but not the zone: 12:00 at +02:00 is stored as
        // 10:00 UTC and read back as UTC.
        return json {{dateTag, utf8(date.toUTC().toString(Qt::ISODateWithMs))}};
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        json array = json::array();
        const QVariantList list = value.toList();
        for (const QVariant &element : list) {
            auto converted = toJson(element);
            if (!converted)
                return std::nullopt;
            array.push_back(std::move(*converted));
        }
        return array;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        json object = json::object();
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            auto converted = toJson(it.value());
            if (!converted)
                return std::nullopt;
            object[utf8(it.key())] = std::move(*converted);
        }
        return object;
    }
    // Invalid variants end up here too, as do types without a case above.
    default:
        return std::nullopt;
    }
}

QString text(const std::string &utf8Text)
{
    return QString::fromStdString(utf8Text);
}

QVariant fromJson(const json &value)
{
    switch (value.type()) {
    case json::value_t::boolean:
        return value.get<bool>();
    case json::value_t::number_integer:
        return qlonglong(value.get<std::int64_t>());
    // The parser gives this type to non-negative integers, so an ordinary 5 in a file passes here
    // and still becomes a signed number.
    case json::value_t::number_unsigned: {
        const auto number = value.get<std::uint64_t>();
        if (number > std::uint64_t(std::numeric_limits<qint64>::max()))
            return double(number);
        return qlonglong(number);
    }
    case json::value_t::number_float:
        return value.get<double>();
    case json::value_t::string:
        return text(value.get<std::string>());
    case json::value_t::array: {
        QVariantList list;
        for (const json &element : value) {
            // Nulls are skipped, so [1, null, 2] becomes a list of two and later elements move up.
            if (!element.is_null())
                list.append(fromJson(element));
        }
        return list;
    }
    case json::value_t::object: {
        if (value.size() == 1) {
            const auto tagged = value.begin();
            if (tagged.key() == dataTag && tagged->is_string())
                return QByteArray::fromBase64(
                    QByteArray::fromStdString(tagged->get<std::string>()));
            if (tagged.key() == dateTag && tagged->is_string())
                return QDateTime::fromString(text(tagged->get<std::string>()), Qt::ISODateWithMs);
        }
        QVariantMap map;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!it->is_null())
                map.insert(text(it.key()), fromJson(*it));
        }
        return map;
    }
    default:
        return {};
    }
}

bool readFile(QIODevice &device, QSettings::SettingsMap &map)
{
    const QByteArray bytes = device.readAll();
    // An empty or blank file counts as valid settings without entries, not as a parse error.
    if (bytes.trimmed().isEmpty())
        return true;
    // The last argument turns exceptions off; malformed text gives a discarded value, and the map
    // stays untouched.
    const json document = json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
    if (document.is_discarded() || !document.is_object())
        return false;
    for (auto it = document.begin(); it != document.end(); ++it) {
        if (!it->is_null())
            map.insert(text(it.key()), fromJson(*it));
    }
    return true;
}

bool writeFile(QIODevice &device, const QSettings::SettingsMap &map)
{
    json document = json::object();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // A value that cannot be stored is left out and the rest is still written. Keys are used
        // whole, so "a/b" stays one key and is not nested.
        if (auto converted = toJson(it.value()))
            document[utf8(it.key())] = std::move(*converted);
    }
    const std::string bytes = document.dump(4) + '\n';
    // A partial write counts as a failure.
    return device.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
}

} // namespace

QSettings::Format userDefaultsFileFormat()
{
    // Registered once, at the first call, because each registration would hand out another format
    // value.
    static const QSettings::Format format
        = QSettings::registerFormat(QStringLiteral("json"), readFile, writeFile);
    return format;
}

std::optional<QVariant> storableUserDefaultsValue(const QVariant &value)
{
    const auto converted = toJson(value);
    if (!converted)
        return std::nullopt;
    // The result has the types a reader gets: an int becomes a qlonglong, a string list a variant
    // list, and a date is in UTC.
    return fromJson(*converted);
}

} // namespace platform
