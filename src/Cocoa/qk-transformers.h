#pragma once

#include "Platform/Foundation/decimal.h"

#include <QDateTime>
#include <QString>
#include <optional>

// Value transformers between record values and the texts that controls, lists and exports
// show, in the user's current locale. Stateless; made with their plain constructor wherever a
// one-off conversion is needed. Any thread.

// Amounts: "#,##0.00" (12.5 → "12.50", 1234.5 → "1,234.50" in en_US, "1.234,50" in de_DE).
// No value, or not-a-number, gives the empty text.
class QKAmountTransformer
{
public:
    QString transformedValue(const std::optional<platform::Decimal> &value) const;
};

// Dates: the short date style of the user's locale, without time ("3/1/24" in en_US).
// No value, or an invalid date, gives the empty text.
class QKShortDateTransformer
{
public:
    QString transformedValue(const std::optional<QDateTime> &value) const;
};
