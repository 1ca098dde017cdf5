#pragma once

#include "Platform/Foundation/decimal.h"

#include <QString>
#include <optional>

namespace platform {

// `value` rounded to two decimal places, halves away from zero (1.005 → 1.01, -1.005 → -1.01).
// Not-a-number stays not-a-number.
Decimal twoDigits(const Decimal &value);

// The net amount that carries the tax `tax` at `ratePercent` per cent: tax × 100 ÷ rate,
// unrounded. Nothing for a zero rate or when either number is not a number.
std::optional<Decimal> netFromTaxWithRate(const Decimal &tax, const Decimal &ratePercent);

// The plain text of `value` (Decimal::toString) with "," as decimal separator: 12.5 → "12,5".
// Nothing for not-a-number.
std::optional<QString> stringValueWithComma(const Decimal &value);

} // namespace platform
