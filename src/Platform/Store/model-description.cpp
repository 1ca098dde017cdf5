/*
 * Converts a model description from JSON to ModelDescription and back. Reading descends from the
 * top level through entities and attributes to default values, and each step receives a `where`
 * text that grows on the way, so an error message names the exact spot. Problems in the input end
 * in fail(), which throws StoreError with the code invalidModel. Writing leaves out what reading
 * fills in by itself, so the two directions must be changed together. The checks cover the form of
 * the input; whether a named parent or an indexed attribute exists is not examined here.
 */
#include "Platform/Store/model-description.h"

#include "Platform/Foundation/decimal.h"
#include "Platform/Store/store-error.h"

#include <QDateTime>
#include <QFile>
#include <array>
#include <nlohmann/json.hpp>

namespace platform {

namespace {

using Json = nlohmann::ordered_json;

struct TypeName
{
    AttributeType type;
    const char *name;
};

// Used for both directions. A new type needs a row and a higher count; without the row its name is
// written as an empty text and refused on reading. The names are part of the file format, so
// renaming one makes existing descriptions unreadable.
constexpr std::array<TypeName, 10> typeNames {{
    {AttributeType::text, "text"},
    {AttributeType::date, "date"},
    {AttributeType::bytes, "bytes"},
    {AttributeType::decimal, "decimal"},
    {AttributeType::boolean, "boolean"},
    {AttributeType::integer16, "integer16"},
    {AttributeType::integer32, "integer32"},
    {AttributeType::integer64, "integer64"},
    {AttributeType::float32, "float32"},
    {AttributeType::float64, "float64"},
}};

// Being noreturn lets callers dereference an optional right after the check and end a switch case
// without a break.
[[noreturn]] void fail(const QString &message)
{
    throw StoreError(StoreError::Code::invalidModel,
                     QStringLiteral("Invalid model description: ") + message);
}

QString text(const Json &value, const QString &where)
{
    if (!value.is_string())
        fail(where + QStringLiteral(" must be a text"));
    return QString::fromStdString(value.get<std::string>());
}

// Only a missing key gives the fallback. An explicit null is refused as not Boolean, whereas
// entityFromJson() treats a null parent or className as missing.
bool boolean(const Json &object, const char *key, bool fallback, const QString &where)
{
    const auto it = object.find(key);
    if (it == object.end())
        return fallback;
    if (!it->is_boolean())
        fail(where + QStringLiteral(".") + QLatin1String(key)
             + QStringLiteral(" must be a Boolean"));
    return it->get<bool>();
}

// The default as the file spells it, in a form canonicalAttributeValue() accepts.
QVariant defaultFromJson(const Json &value, AttributeType type, const QString &where)
{
    // An invalid QVariant stands for "no default", so null and a missing key come to the same.
    if (value.is_null())
        return {};
    switch (type) {
    case AttributeType::text:
        return text(value, where);
    case AttributeType::bytes:
        return QByteArray::fromBase64(text(value, where).toLatin1());
    case AttributeType::date:
        // Seconds become whole milliseconds in UTC: 1.5 gives 1500, and anything finer than a
        // millisecond is cut off.
        if (value.is_number())
            return QDateTime::fromMSecsSinceEpoch(qint64(value.get<double>() * 1000.0), Qt::UTC);
        if (value.is_string()) {
            const QDateTime d = QDateTime::fromString(text(value, where), Qt::ISODateWithMs);
            if (d.isValid())
                return d;
        }
        // Also reached by a text that did not parse as a date. fail() does not return, so control
        // never runs on into the decimal case.
        fail(where + QStringLiteral(" must be seconds since 1970 or an ISO 8601 date"));
    case AttributeType::decimal:
        if (value.is_string()) {
            const std::optional<Decimal> d = Decimal::fromString(value.get<std::string>());
            if (d)
                return QVariant::fromValue(*d);
            fail(where + QStringLiteral(" is not a decimal number"));
        }
        // Integers are tested first because is_number() is true for them as well, and a double
        // cannot hold every 64-bit integer: 9007199254740993 would turn into 9007199254740992.
        if (value.is_number_integer())
            return QVariant::fromValue(Decimal(value.get<std::int64_t>()));
        if (value.is_number())
            return QVariant::fromValue(Decimal::fromDouble(value.get<double>()));
        fail(where + QStringLiteral(" must be a decimal number"));
    default:
        break;
    }
    // For the Boolean, integer and float types the JSON value decides the result, not the
    // attribute type. A 1 given for a Boolean attribute leaves here as the integer 1, to be
    // converted by canonicalAttributeValue().
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number_integer())
        return qint64(value.get<std::int64_t>());
    if (value.is_number())
        return value.get<double>();
    fail(where + QStringLiteral(" must be a number or a Boolean"));
}

Json defaultToJson(const QVariant &value, AttributeType type)
{
    if (!value.isValid())
        return nullptr;
    switch (type) {
    case AttributeType::text:
        return value.toString().toStdString();
    case AttributeType::bytes:
        return value.toByteArray().toBase64().toStdString();
    case AttributeType::date:
        // Dates are written as seconds whichever way they were spelled in the input; 1500 ms
        // becomes 1.5, which defaultFromJson() turns back into 1500.
        return double(value.toDateTime().toMSecsSinceEpoch()) / 1000.0;
    case AttributeType::decimal:
        // Written as text rather than as a JSON number, so the digits do not pass through a
        // double. A default that is not held as a Decimal is written in its own text form.
        if (value.metaType() == QMetaType::fromType<Decimal>())
            return value.value<Decimal>().toString().toStdString();
        return value.toString().toStdString();
    case AttributeType::boolean:
        return value.toBool();
    case AttributeType::float32:
    case AttributeType::float64:
        return value.toDouble();
    default:
        // The three integer widths share this, as JSON has a single integer notation.
        return std::int64_t(value.toLongLong());
    }
}

AttributeSpec attributeFromJson(const Json &object, const QString &where)
{
    if (!object.is_object())
        fail(where + QStringLiteral(" must be an object"));
    AttributeSpec spec;
    const auto name = object.find("name");
    if (name == object.end())
        fail(where + QStringLiteral(" has no name"));
    spec.name = text(*name, where + QStringLiteral(".name"));
    // Once the name is known it joins the path, so later messages read like "entities[0]
    // (Note).attributes[2] (title) has no type".
    const QString at = where + QStringLiteral(" (") + spec.name + QStringLiteral(")");
    const auto type = object.find("type");
    if (type == object.end())
        fail(at + QStringLiteral(" has no type"));
    const std::optional<AttributeType> t
        = attributeTypeFromName(text(*type, at + QStringLiteral(".type")));
    if (!t)
        fail(at + QStringLiteral(" has an unknown type"));
    // The type has to be set before the default is read, because it decides how defaultFromJson()
    // interprets the value.
    spec.type = *t;
    // An attribute is optional unless the input says otherwise, while the other flags start as
    // false. toJson() writes only the opposite values, so a change to a fallback here must be made
    // there too.
    spec.optional = boolean(object, "optional", true, at);
    spec.indexed = boolean(object, "indexed", false, at);
    spec.folded = boolean(object, "folded", false, at);
    if (const auto d = object.find("default"); d != object.end())
        spec.defaultValue = defaultFromJson(*d, spec.type, at + QStringLiteral(".default"));
    return spec;
}

EntitySpec entityFromJson(const Json &object, const QString &where)
{
    if (!object.is_object())
        fail(where + QStringLiteral(" must be an object"));
    EntitySpec spec;
    const auto name = object.find("name");
    if (name == object.end())
        fail(where + QStringLiteral(" has no name"));
    spec.name = text(*name, where + QStringLiteral(".name"));
    const QString at = where + QStringLiteral(" (") + spec.name + QStringLiteral(")");
    if (const auto p = object.find("parent"); p != object.end() && !p->is_null())
        spec.parent = text(*p, at + QStringLiteral(".parent"));
    if (const auto c = object.find("className"); c != object.end() && !c->is_null())
        spec.className = text(*c, at + QStringLiteral(".className"));
    spec.abstract = boolean(object, "abstract", false, at);
    if (const auto a = object.find("attributes"); a != object.end()) {
        if (!a->is_array())
            fail(at + QStringLiteral(".attributes must be a list"));
        // The position goes into the path because an attribute whose name is missing or malformed
        // can be identified only by its number.
        for (std::size_t i = 0; i < a->size(); ++i)
            spec.attributes.append(attributeFromJson(
                (*a)[i],
                at + QStringLiteral(".attributes[") + QString::number(i) + QStringLiteral("]")));
    }
    if (const auto x = object.find("indexes"); x != object.end()) {
        if (!x->is_array())
            fail(at + QStringLiteral(".indexes must be a list"));
        for (const Json &index : *x) {
            // Each index is itself a list, even for one attribute: [["name"]] is accepted,
            // ["name"] and [[]] are not. An empty outer list is fine and adds no index.
            if (!index.is_array() || index.empty())
                fail(at + QStringLiteral(".indexes must hold lists of attribute names"));
            QStringList names;
            for (const Json &n : index)
                names.append(text(n, at + QStringLiteral(".indexes")));
            spec.indexes.append(names);
        }
    }
    return spec;
}

} // namespace

// Gives an empty text for a value without a row in the table.
QString attributeTypeName(AttributeType type)
{
    for (const TypeName &t : typeNames) {
        if (t.type == type)
            return QLatin1String(t.name);
    }
    return {};
}

// The match is exact and case-sensitive: "text" is found, "Text" is not.
std::optional<AttributeType> attributeTypeFromName(QStringView name)
{
    for (const TypeName &t : typeNames) {
        if (name == QLatin1String(t.name))
            return t.type;
    }
    return std::nullopt;
}

ModelDescription ModelDescription::fromJson(const QByteArray &json)
{
    Json root;
    // Parser errors are turned into StoreError, so callers have one kind of exception to handle
    // for malformed text and for a wrong structure.
    try {
        root = Json::parse(json.constBegin(), json.constEnd());
    } catch (const Json::exception &e) {
        fail(QString::fromUtf8(e.what()));
    }
    if (!root.is_object())
        fail(QStringLiteral("the top level must be an object"));
    const auto format = root.find("format");
    // The number must be written as an integer; a value such as 1.0 is a float to the parser and
    // is refused.
    if (format == root.end() || !format->is_number_integer())
        fail(QStringLiteral("\"format\" must be an integer"));
    // Checked before the entities are looked at. Lower and higher formats are refused alike, as
    // there is no conversion between formats here.
    if (format->get<std::int64_t>() != currentFormat)
        fail(QStringLiteral("format %1 is not supported").arg(format->get<std::int64_t>()));
    const auto entities = root.find("entities");
    if (entities == root.end() || !entities->is_array())
        fail(QStringLiteral("\"entities\" must be a list"));
    ModelDescription description;
    for (std::size_t i = 0; i < entities->size(); ++i)
        description.entities.append(
            entityFromJson((*entities)[i],
                           QStringLiteral("entities[") + QString::number(i) + QStringLiteral("]")));
    return description;
}

ModelDescription ModelDescription::fromFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened is reported with the same invalidModel code as bad content; the
    // message carries the path and the reason given by QFile.
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read ") + path + QStringLiteral(": ") + file.errorString());
    return fromJson(file.readAll());
}

// Members come out in the order they are set here, since ordered_json keeps insertion order. Equal
// descriptions therefore give equal text.
QByteArray ModelDescription::toJson() const
{
    Json list = Json::array();
    for (const EntitySpec &entity : entities) {
        Json e = Json::object();
        e["name"] = entity.name.toStdString();
        if (!entity.parent.isEmpty())
            e["parent"] = entity.parent.toStdString();
        if (!entity.className.isEmpty())
            e["className"] = entity.className.toStdString();
        if (entity.abstract)
            e["abstract"] = true;
        Json attributes = Json::array();
        for (const AttributeSpec &attribute : entity.attributes) {
            Json a = Json::object();
            a["name"] = attribute.name.toStdString();
            a["type"] = attributeTypeName(attribute.type).toStdString();
            if (!attribute.optional)
                a["optional"] = false;
            if (attribute.indexed)
                a["indexed"] = true;
            if (attribute.folded)
                a["folded"] = true;
            // An invalid value means there is no default, and leaving the key out reads back as
            // the same.
            if (attribute.defaultValue.isValid())
                a["default"] = defaultToJson(attribute.defaultValue, attribute.type);
            attributes.push_back(std::move(a));
        }
        e["attributes"] = std::move(attributes);
        // Left out when empty, while "attributes" is written even as an empty list; for the reader
        // a missing list and an empty one are equal.
        if (!entity.indexes.isEmpty()) {
            Json indexes = Json::array();
            for (const QStringList &index : entity.indexes) {
                Json names = Json::array();
                for (const QString &n : index)
                    names.push_back(n.toStdString());
                indexes.push_back(std::move(names));
            }
            e["indexes"] = std::move(indexes);
        }
        list.push_back(std::move(e));
    }
    Json root = Json::object();
    root["format"] = currentFormat;
    root["entities"] = std::move(list);
    return QByteArray::fromStdString(root.dump(2));
}

} // namespace platform
