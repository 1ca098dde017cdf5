#include "Platform/QebKit/qeb-numbers.h"

namespace platform {

Decimal twoDigits(const Decimal &value)
{
    if (value.isNaN())
        return value;
    return value.rounded(2, Decimal::RoundingMode::plain);
}

std::optional<Decimal> netFromTaxWithRate(const Decimal &tax, const Decimal &ratePercent)
{
    if (tax.isNaN() || ratePercent.isNaN() || ratePercent.isZero())
        return std::nullopt;
    return tax * Decimal(100) / ratePercent;
}

std::optional<QString> stringValueWithComma(const Decimal &value)
{
    if (value.isNaN())
        return std::nullopt;
    return value.toString().replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace platform
