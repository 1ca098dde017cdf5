#include "Lists/vq-date-time-transformer.h"

#include <QDateTime>
#include <QLocale>

QVariant VqDateTimeTransformer::transformedValue(const QVariant &value) const
{
    if (value.typeId() != QMetaType::QDateTime || !value.toDateTime().isValid())
        return {};
    const QLocale locale;
    return locale.toString(value.toDateTime(), locale.dateTimeFormat(QLocale::ShortFormat));
}
