/*
 * Formats a valid QDateTime as short text and gives an empty QVariant for any other value.
 */
#include "Lists/vq-date-time-transformer.h"

#include "Platform/Foundation/date-format.h"

#include <QDateTime>

QVariant VqDateTimeTransformer::transformedValue(const QVariant &value) const
{
    if (value.typeId() != QMetaType::QDateTime || !value.toDateTime().isValid())
        return {};
    return platform::formatShortDateTime(value.toDateTime());
}
