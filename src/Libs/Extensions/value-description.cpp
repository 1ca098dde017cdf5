/*
 * Renders a loosely typed value as text by switching on its JSON kind. Kinds with a plain form are
 * written here, numbers, booleans and containers go through the JSON writer, and the rest fall
 * back to Qt's conversion or the type name.
 */
#include "Libs/Extensions/value-description.h"

#include "Libs/Extensions/json-value.h"
#include "Libs/Extensions/json-writer.h"

#include <QDateTime>
#include <QUrl>

QString vqValueDescription(const QVariant &value)
{
    switch (vqJSONKindOf(value)) {
    case VqJSONKind::absent:
        return QStringLiteral("nil");
    case VqJSONKind::null:
        return QStringLiteral("<null>");
    case VqJSONKind::date:
        // The "+0000" is literal text, so the time must be in UTC first: 14:00 at +02:00 is
        // written as 12:00:00 +0000.
        return value.toDateTime().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"));
    case VqJSONKind::text:
        return value.toString();
    case VqJSONKind::bytes:
        return QLatin1Char('<') + QString::fromLatin1(value.toByteArray().toHex())
            + QLatin1Char('>');
    case VqJSONKind::url:
        return value.toUrl().toString(QUrl::FullyEncoded);
    case VqJSONKind::boolean:
    case VqJSONKind::integer:
    case VqJSONKind::unsignedInteger:
    case VqJSONKind::floating:
    case VqJSONKind::decimal:
    case VqJSONKind::object:
    case VqJSONKind::array:
    case VqJSONKind::encodable:
        return vqJSONString(value);
    case VqJSONKind::other:
        break;
    }
    if (value.canConvert<QString>())
        return value.toString();
    return QLatin1Char('<') + vqTypeName(value) + QLatin1Char('>');
}

QString vqTypeName(const QVariant &value)
{
    // An invalid value has no meta type name and would otherwise give an empty string.
    if (!value.isValid())
        return QStringLiteral("nil");
    return QString::fromLatin1(value.metaType().name());
}
