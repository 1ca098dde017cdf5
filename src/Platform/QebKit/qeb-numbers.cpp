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

std::optional<std::int64_t> amountIntegerValue(const Decimal &value)
{
    if (value.isNaN())
        return std::nullopt;
    return (twoDigits(value) * Decimal(100)).toInt64();
}

std::optional<Decimal> rateFromGrossWithTax(const Decimal &gross, const Decimal &tax)
{
    if (gross.isNaN() || tax.isNaN())
        return std::nullopt;
    // A credit note carries both amounts negative; its rate is the same.
    const bool negative = gross < Decimal::zero();
    const Decimal g = negative ? -gross : gross;
    const Decimal t = negative ? -tax : tax;
    const Decimal net = g - t;
    if (t < Decimal::zero() || net <= Decimal::zero())
        return std::nullopt;
    return (t * Decimal(100) / net).rounded(1, Decimal::RoundingMode::plain);
}

std::optional<Decimal> taxFromGrossWithRate(const Decimal &gross, const Decimal &ratePercent)
{
    if (gross.isNaN() || ratePercent.isNaN())
        return std::nullopt;
    const Decimal divisor = Decimal(100) + ratePercent;
    if (divisor.isZero())
        return std::nullopt;
    return gross * ratePercent / divisor;
}

std::optional<QString> stringValueWithPeriod(const Decimal &value)
{
    if (value.isNaN())
        return std::nullopt;
    QString text = twoDigits(value).toString();
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    if (point < 0)
        return text + QStringLiteral(".00");
    return text.leftJustified(point + 3, QLatin1Char('0'));
}

std::optional<QString> stringValueWithComma(const Decimal &value)
{
    if (value.isNaN())
        return std::nullopt;
    return value.toString().replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace platform
