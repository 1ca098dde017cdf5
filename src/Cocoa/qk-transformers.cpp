#include "Cocoa/qk-transformers.h"

#include "Platform/Foundation/date-format.h"
#include "Platform/Foundation/number-format.h"

QString QKAmountTransformer::transformedValue(const std::optional<platform::Decimal> &value) const
{
    if (!value)
        return QString();
    return platform::formatDecimal(*value, QStringLiteral("#,##0.00"));
}

QString QKShortDateTransformer::transformedValue(const std::optional<QDateTime> &value) const
{
    if (!value || !value->isValid())
        return QString();
    const QString locale = platform::currentLocaleName();
    return platform::formatDate(*value, platform::shortDatePattern(locale), locale);
}
