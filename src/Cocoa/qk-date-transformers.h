#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <optional>

// Dates as the interface shows them, without time, in the current locale.

// The short date style ("1/31/25"); "" for no value or a value that is not a date.
class QKShortDateTransformer
{
public:
    static QString transformedValue(const QVariant &value);
    static QString transformedValue(const std::optional<QDateTime> &value);
};

// The medium date style with days near today by their names ("Today", "Yesterday",
// "Jan 28, 2025"); "" for no value or a value that is not a date.
class QKRelativeDateTransformer
{
public:
    static QString transformedValue(const QVariant &value);
};
