#pragma once

#include "Platform/Foundation/decimal.h"

#include <QString>
#include <QVariant>
#include <optional>

// Amounts as the interface shows them: the pattern "#,##0.00" in the user's current locale
// (1234.5 → "1,234.50" in English, "1.234,50" in German), halves rounded to even as the
// platform's number formatter does. Stateless; any thread.
class QKAmountTransformer
{
public:
    // "" for no value. A value that is not a decimal number is reported as a failed assertion
    // and written as well as it converts.
    static QString transformedValue(const QVariant &value);
    // "" for no value and for not-a-number.
    static QString stringFromAmount(const std::optional<platform::Decimal> &amount);
};
