#pragma once

#include "Platform/Store/attribute-type.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace platform {

// The plain description of a data model, as written in the model description file and as
// tests build it in code. The file is the one source of the record classes: the store reads
// it at run time and the generator of the typed accessors reads the same file at build time.
//
// File format (JSON, UTF-8):
//   { "format": 1,
//     "entities": [
//       { "name": "DocumentSchema",          entity name, also the default class name
//         "parent": "BaseSchema",            optional: the super-entity
//         "className": "DocumentSchema",     optional: the record class made for it
//         "abstract": false,                 optional: no record of exactly this entity
//         "attributes": [
//           { "name": "gross", "type": "decimal" },
//           { "name": "busy", "type": "boolean", "optional": false, "default": false },
//           { "name": "uid", "type": "text", "indexed": true },
//           { "name": "title", "type": "text", "folded": true } ],
//         "indexes": [ ["deleted_", "archived"] ] } ] }
// Types: text, date, bytes, decimal, boolean, integer16, integer32, integer64, float32,
// float64. "optional" defaults to true; only numbers and Booleans may be non-optional
// (scalars): they never hold "no value" and read as their default or zero. Defaults are JSON values
// of the attribute's kind: texts, numbers, Booleans, decimal numbers as text or number, dates as
// seconds since 1970, bytes as base64 text. An entity's attributes follow those of its parent, in
// file order.
struct AttributeSpec
{
    QString name;
    AttributeType type = AttributeType::text;
    bool optional = true;
    QVariant defaultValue; // invalid: none
    bool indexed = false;
    bool folded = false; // texts only: the store keeps a [cd]-folded copy for searches
};

struct EntitySpec
{
    QString name;
    QString parent; // empty: a root entity
    QString className; // empty: the entity name
    bool abstract = false;
    QList<AttributeSpec> attributes;
    QList<QStringList> indexes; // compound indexes over attributes of this entity or its parents
};

struct ModelDescription
{
    static constexpr int currentFormat = 1;

    QList<EntitySpec> entities;

    // Throws StoreError::invalidModel with the place of the problem.
    static ModelDescription fromJson(const QByteArray &json);
    static ModelDescription fromFile(const QString &path);
    QByteArray toJson() const;
};

// The names of the attribute types as the file writes them.
QString attributeTypeName(AttributeType type);
std::optional<AttributeType> attributeTypeFromName(QStringView name);

} // namespace platform
