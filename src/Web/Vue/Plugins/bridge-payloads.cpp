/*
 * Translates between the bridge's JSON texts and typed structs. Reading parses the text once into
 * an object and then takes each field through a helper that checks presence and type; the first
 * mismatch throws with the key's name. Writing builds an object that keeps insertion order, so
 * keys appear in the order they are listed here, and dumps it either indented or compact.
 */
#include "Web/Vue/Plugins/bridge-payloads.h"

#include "Web/Webview/webview-bridge.h"

#include <QStringList>
#include <algorithm>
#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::json;
using ordered = nlohmann::ordered_json;

// Guarantees an object to its callers, so the field helpers can search for keys without checking
// again. A valid text such as [1] or 5 is refused with the type that was found.
json parse(const std::optional<QString> &text)
{
    if (!text)
        throw BridgError::invalidData(QStringLiteral("Invalid JSON string"));
    // The last argument turns the library's own exceptions off: bad text yields a discarded value,
    // which is turned into a BridgError below.
    json value = json::parse(text->toStdString(), nullptr, false);
    if (value.is_discarded())
        throw BridgError::invalidData(QStringLiteral("Decoding error: the text is not JSON"));
    if (!value.is_object())
        throw BridgError::invalidData(QStringLiteral("Decoding error: expected an object, found ")
                                      + QString::fromUtf8(value.type_name()));
    return value;
}

// Does not return, so the helpers may use a value right after their check without an else branch.
// A missing "url" reads: Decoding error: key "url": no value.
[[noreturn]] void fail(const char *key, const std::string &what)
{
    // Both texts go into one arg() call, so a "%2" inside the key would not be taken for a
    // placeholder.
    throw BridgError::invalidData(QStringLiteral("Decoding error: key \"%1\": %2")
                                      .arg(QString::fromUtf8(key), QString::fromStdString(what)));
}

// Returns a reference into `object`, which must outlive its use. A missing key and an explicit
// null both fail, each with its own message.
const json &required(const json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end())
        fail(key, "no value");
    if (found->is_null())
        fail(key, "null where a value is required");
    return *found;
}

QString text(const json &object, const char *key)
{
    const json &value = required(object, key);
    if (!value.is_string())
        fail(key, std::string("expected a string, found ") + value.type_name());
    return QString::fromStdString(value.get<std::string>());
}

// Only absence and null are forgiven; a value of another type, such as 5, still fails in text().
std::optional<QString> optionalText(const json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    return text(object, key);
}

// An empty array gives an empty list; a single item that is not a string fails the whole field.
QStringList texts(const json &object, const char *key)
{
    const json &value = required(object, key);
    if (!value.is_array())
        fail(key, std::string("expected an array, found ") + value.type_name());
    QStringList result;
    for (const json &item : value) {
        if (!item.is_string())
            fail(key, "expected strings");
        result.append(QString::fromStdString(item.get<std::string>()));
    }
    return result;
}

// 3 is accepted, but 3.0 is parsed as a floating-point number and fails with "expected an integer,
// found number with a fraction".
qint64 integer(const json &object, const char *key)
{
    const json &value = required(object, key);
    if (!value.is_number_integer())
        fail(key,
             std::string("expected an integer, found ") + value.type_name()
                 + (value.is_number_float() ? " with a fraction" : ""));
    return value.get<qint64>();
}

// Numbers and texts are not converted: 1 and "true" both fail.
bool truth(const json &object, const char *key)
{
    const json &value = required(object, key);
    if (!value.is_boolean())
        fail(key, std::string("expected true or false, found ") + value.type_name());
    return value.get<bool>();
}

std::string utf8(const QString &value)
{
    return value.toStdString();
}

ordered list(const QStringList &values)
{
    ordered array = ordered::array();
    for (const QString &value : values)
        array.push_back(utf8(value));
    return array;
}

// Indents by two spaces per level.
QString pretty(const ordered &value)
{
    return QString::fromStdString(value.dump(2));
}

// Shared by the indented and the compact form, so the two differ only in white space. A new field
// has to be added here and in BridgeEnvResponse::fromJSONString.
ordered envObject(const BridgeEnvResponse &env)
{
    ordered colors = ordered::object();
    QStringList names = env.systemColors.keys();
    // QHash gives its keys in no fixed order; sorting makes equal environments produce equal text.
    std::sort(names.begin(), names.end());
    for (const QString &name : names)
        colors[utf8(name)] = utf8(env.systemColors.value(name));
    return ordered {
        {"did", utf8(env.did)},
        {"cid", utf8(env.cid)},
        {"currencyCode", utf8(env.currencyCode)},
        {"locale", utf8(env.locale)},
        {"language", utf8(env.language)},
        {"region", utf8(env.region)},
        {"decimalSeparator", utf8(env.decimalSeparator)},
        {"groupingSeparator", utf8(env.groupingSeparator)},
        {"minusSign", utf8(env.minusSign)},
        {"shortDatePattern", utf8(env.shortDatePattern)},
        {"dateTimePattern", utf8(env.dateTimePattern)},
        {"monthSymbols", list(env.monthSymbols)},
        {"shortMonthSymbols", list(env.shortMonthSymbols)},
        {"amPmSymbols", list(env.amPmSymbols)},
        {"firstDayOfWeek", env.firstDayOfWeek},
        {"uses24HourClock", env.uses24HourClock},
        {"appearanceIsLiquidGlass", env.appearanceIsLiquidGlass},
        {"appearanceMode", utf8(env.appearanceMode)},
        {"systemColors", colors},
    };
}

} // namespace

BridgeOnReadyInfo BridgeOnReadyInfo::fromJSONString(const std::optional<QString> &value)
{
    const json object = parse(value);
    // Braced initializers are evaluated from left to right, so when both fields are wrong the
    // error names "version".
    return {integer(object, "version"), text(object, "app")};
}

BridgeOnOpenUrlInfo BridgeOnOpenUrlInfo::fromJSONString(const std::optional<QString> &value)
{
    // The parsed temporary lives until the end of this full expression, and text() returns a copy,
    // so nothing refers to it afterwards.
    return {text(parse(value), "url")};
}

BridgeOnOpenAssetInfo BridgeOnOpenAssetInfo::fromJSONString(const std::optional<QString> &value)
{
    return {text(parse(value), "url")};
}

BridgeOnSelectTreeItemInfo
BridgeOnSelectTreeItemInfo::fromJSONString(const std::optional<QString> &value)
{
    const json object = parse(value);
    BridgeOnSelectTreeItemInfo info;
    info.id = text(object, "id");
    // Missing and null both leave `type` empty; `id` and `alt` are required.
    info.type = optionalText(object, "type");
    info.alt = truth(object, "alt");
    return info;
}

QString BridgeOnSelectTreeItemInfo::description() const
{
    // Without a type this gives, for example: BridgeOnSelectTreeItemInfo(id: a, type: nil, alt:
    // false).
    return QStringLiteral("BridgeOnSelectTreeItemInfo(id: %1, type: %2, alt: %3)")
        .arg(id, type ? *type : QStringLiteral("nil"),
             alt ? QStringLiteral("true") : QStringLiteral("false"));
}

QString NativeInfo::toJSONString() const
{
    return pretty(ordered {{"osVersion", utf8(osVersion)},
                           {"clientId", utf8(clientId)},
                           {"deviceId", utf8(deviceId)}});
}

QString BridgeEmitDashboardSelectionChangedInfo::toJSONString() const
{
    ordered object {{"items", list(items)}, {"itemsPrevious", list(itemsPrevious)}};
    // Added after the two lists, so a title comes last in the text.
    if (title)
        object["title"] = utf8(*title);
    return pretty(object);
}

QString BridgeEmitUpdateHistoryInfo::toJSONString() const
{
    // The inner braces form a key and value pair, which makes the result an object like {"id":
    // "abc"} and not an array.
    return pretty(ordered {{"id", utf8(id)}});
}

QString BridgeEnvResponse::toJSONString() const
{
    return pretty(envObject(*this));
}

QByteArray BridgeEnvResponse::toCompactJSON() const
{
    // dump() without an argument writes everything on one line.
    return QByteArray::fromStdString(envObject(*this).dump());
}

// Reads back what both writers produce. Each key is required, even where the struct has a default,
// and the first bad one throws, so a half-filled result is never returned.
BridgeEnvResponse BridgeEnvResponse::fromJSONString(const std::optional<QString> &value)
{
    const json object = parse(value);
    BridgeEnvResponse env;
    env.did = text(object, "did");
    env.cid = text(object, "cid");
    env.currencyCode = text(object, "currencyCode");
    env.locale = text(object, "locale");
    env.language = text(object, "language");
    env.region = text(object, "region");
    env.decimalSeparator = text(object, "decimalSeparator");
    env.groupingSeparator = text(object, "groupingSeparator");
    env.minusSign = text(object, "minusSign");
    env.shortDatePattern = text(object, "shortDatePattern");
    env.dateTimePattern = text(object, "dateTimePattern");
    env.monthSymbols = texts(object, "monthSymbols");
    env.shortMonthSymbols = texts(object, "shortMonthSymbols");
    env.amPmSymbols = texts(object, "amPmSymbols");
    env.firstDayOfWeek = integer(object, "firstDayOfWeek");
    env.uses24HourClock = truth(object, "uses24HourClock");
    env.appearanceIsLiquidGlass = truth(object, "appearanceIsLiquidGlass");
    env.appearanceMode = text(object, "appearanceMode");
    // The reference points into `object`, which stays alive until the end of the function.
    const json &colors = required(object, "systemColors");
    if (!colors.is_object())
        fail("systemColors", std::string("expected an object, found ") + colors.type_name());
    for (auto it = colors.begin(); it != colors.end(); ++it) {
        // The error names "systemColors" and not the colour whose value is wrong. An empty object
        // passes and leaves the map empty.
        if (!it->is_string())
            fail("systemColors", "expected string values");
        env.systemColors.insert(QString::fromStdString(it.key()),
                                QString::fromStdString(it->get<std::string>()));
    }
    return env;
}
