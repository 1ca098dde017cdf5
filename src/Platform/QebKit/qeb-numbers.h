#pragma once

#include "Platform/Foundation/decimal.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace platform {

// `value` rounded to two decimal places, halves away from zero (1.005 → 1.01, -1.005 → -1.01).
// Not-a-number stays not-a-number.
Decimal twoDigits(const Decimal &value);

// The net amount that carries the tax `tax` at `ratePercent` per cent: tax × 100 ÷ rate,
// unrounded. Nothing for a zero rate or when either number is not a number.
std::optional<Decimal> netFromTaxWithRate(const Decimal &tax, const Decimal &ratePercent);

// The amount in whole cents (rounded as twoDigits does): two amounts count as the same
// amount when these are equal. Nothing for not-a-number or an amount beyond 64 bits.
std::optional<std::int64_t> amountIntegerValue(const Decimal &value);

// The tax rate in per cent that `tax` makes within the gross amount `gross`:
// tax × 100 ÷ (gross − tax), rounded to one place (19 within 119 gives exactly 19), so that
// it compares by value with a configured rate. A negative gross (a credit note) is read with
// both signs turned. Nothing when the net is not above zero, the tax has the other sign, or
// either number is not a number.
std::optional<Decimal> rateFromGrossWithTax(const Decimal &gross, const Decimal &tax);

// The tax contained in the gross amount `gross` at `ratePercent` per cent:
// gross × rate ÷ (100 + rate), unrounded (19 % of 119 is 19). Nothing for a rate of −100 or
// when either number is not a number.
std::optional<Decimal> taxFromGrossWithRate(const Decimal &gross, const Decimal &ratePercent);

// `value` as payment files and codes write amounts: rounded as twoDigits does, with exactly
// two fraction digits, "." as decimal separator and no grouping: 1234.5 → "1234.50".
// Nothing for not-a-number.
std::optional<QString> stringValueWithPeriod(const Decimal &value);

// The plain text of `value` (Decimal::toString) with "," as decimal separator: 12.5 → "12,5".
// Nothing for not-a-number.
std::optional<QString> stringValueWithComma(const Decimal &value);

} // namespace platform
