/*
 * Looks up the column for a key path, throwing when there is none, and quotes names for use in SQL
 * text.
 */
#include "Platform/Store/sql-fragment.h"

#include "Platform/Store/predicate-error.h"
#include "Platform/Store/predicate-syntax.h"

namespace platform {

SqlColumn resolvedColumn(const ColumnResolver &resolver, QStringView keyPath)
{
    std::optional<SqlColumn> column = resolver ? resolver(keyPath) : std::nullopt;
    if (!column) {
        throw PredicateError(
            PredicateError::Code::unknownKeyPath,
            QStringLiteral("Unknown key path %1").arg(predicate_syntax::quotedString(keyPath)));
    }
    return std::move(*column);
}

QString quoteSqlIdentifier(QStringView name)
{
    QString quoted = name.toString();
    // The name a"b comes out as "a""b", so an inner quote cannot end the identifier early.
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

} // namespace platform
