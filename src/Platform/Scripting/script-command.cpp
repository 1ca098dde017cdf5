/*
 * Writes an argument dictionary as text, with a nested dictionary written in the same form: {a =
 * {b = 1}}.
 */
#include "Platform/Scripting/script-command.h"

#include <QDateTime>
#include <QStringList>

namespace platform {

namespace {

QString valueDescription(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return value.toDateTime().toString(Qt::ISODateWithMs);
    // Only the size is shown, which keeps binary content out of results and logs.
    case QMetaType::QByteArray:
        return QStringLiteral("<%1 bytes>").arg(value.toByteArray().size());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::QVariantMap:
        return scriptArgumentsDescription(value.toMap());
    default:
        return value.toString();
    }
}

} // namespace

QString scriptArgumentsDescription(const QVariantMap &arguments)
{
    QStringList entries;
    // Both texts go into one arg() call, so a "%2" inside a key is not taken for a placeholder.
    for (auto it = arguments.begin(); it != arguments.end(); ++it)
        entries.append(QStringLiteral("%1 = %2").arg(it.key(), valueDescription(it.value())));
    return QLatin1Char('{') + entries.join(QStringLiteral("; ")) + QLatin1Char('}');
}

} // namespace platform
