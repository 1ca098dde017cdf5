#pragma once

#include "Platform/Store/attribute-type.h"

#include <QString>
#include <QVariantList>
#include <functional>
#include <optional>

namespace platform {

// A piece of SQL with its bound values: every "?" in `sql` takes the next value of `bindings`,
// which are already in storage form (store-value-codec.h), to be bound in order with
// bindStorageValues().
struct SqlFragment
{
    QString sql;
    QVariantList bindings;
};

// The column behind a key path. Names come from the model only; a scalar column never holds
// NULL (it is declared NOT NULL, see sqlColumnDefinition()).
struct SqlColumn
{
    QString name;
    AttributeType type = AttributeType::text;
    bool scalar = false;
    QString folded; // the column of its stored [cd] fold; empty for none
};

// Maps a key path to its column, or refuses it (no value): the translator then throws
// PredicateError::unknownKeyPath, so text from outside never becomes SQL.
using ColumnResolver = std::function<std::optional<SqlColumn>(QStringView keyPath)>;

// The column of a key path; throws PredicateError::unknownKeyPath when the resolver (or a
// missing resolver) refuses it.
SqlColumn resolvedColumn(const ColumnResolver &resolver, QStringView keyPath);

// An SQL identifier in double quotes, inner quotes doubled.
QString quoteSqlIdentifier(QStringView name);

} // namespace platform
