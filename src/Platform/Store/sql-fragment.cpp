#include "Platform/Store/sql-fragment.h"

namespace platform {

QString quoteSqlIdentifier(QStringView name)
{
    QString quoted = name.toString();
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

} // namespace platform
