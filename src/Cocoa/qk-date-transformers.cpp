/*
 * Formats dates in a fixed style per transformer. The variant entries share one helper that checks
 * the type first, while the optional entry needs no such check and formats directly.
 */
#include "Cocoa/qk-date-transformers.h"

#include "Platform/Foundation/date-format.h"

#include <QDateTime>

namespace {
QString formatted(const QVariant &value, platform::DateStyle style, bool relative)
{
    // An empty variant has no QDateTime type either, so it ends here too.
    if (value.typeId() != QMetaType::QDateTime)
        return QString();
    return platform::formatDateInStyle(value.toDateTime(), style, relative);
}
} // namespace

QString QKShortDateTransformer::transformedValue(const QVariant &value)
{
    return formatted(value, platform::DateStyle::shortStyle, false);
}

QString QKShortDateTransformer::transformedValue(const std::optional<QDateTime> &value)
{
    return value ? platform::formatDateInStyle(*value, platform::DateStyle::shortStyle, false)
                 : QString();
}

QString QKRelativeDateTransformer::transformedValue(const QVariant &value)
{
    return formatted(value, platform::DateStyle::mediumStyle, true);
}
