/*
 * Calculates net, tax and rate from one another and turns amounts into cents or text. Each
 * function settles not-a-number before it calculates. Cents and payment text both go through
 * twoDigits, so they agree on an amount: 1.005 is 101 cents and "1.01".
 */
#include "Platform/QebKit/qeb-numbers.h"

#include <iterator>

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
    // Tax 19 at 19 per cent gives 1900 ÷ 19 = 100; the zero rate was turned away above because it
    // is the divisor.
    return tax * Decimal(100) / ratePercent;
}

std::optional<std::int64_t> amountIntegerValue(const Decimal &value)
{
    if (value.isNaN())
        return std::nullopt;
    // Rounding comes before scaling, so 12.345 becomes 12.35 and then 1235.
    return (twoDigits(value) * Decimal(100)).toInt64();
}

std::optional<Decimal> rateFromGrossWithTax(const Decimal &gross, const Decimal &tax)
{
    if (gross.isNaN() || tax.isNaN())
        return std::nullopt;
    // A credit note carries both amounts negative; its rate is the same.
    const bool negative = gross < Decimal::zero();
    const Decimal g = negative ? -gross : gross;
    // The tax turns with the gross, not by its own sign: -119 with -19 becomes 119 with 19, while
    // -119 with 19 leaves a negative tax, which is refused below.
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
    // A gross amount is 100 + rate parts, of which the tax is rate parts: 119 × 19 ÷ 119 = 19.
    const Decimal divisor = Decimal(100) + ratePercent;
    if (divisor.isZero())
        return std::nullopt;
    return gross * ratePercent / divisor;
}

std::optional<QString> stringValueWithPeriod(const Decimal &value)
{
    if (value.isNaN())
        return std::nullopt;
    const Decimal rounded = twoDigits(value);
    // Exports write this for every amount: below 10^16 the text is made from the cents at once.
    constexpr std::uint64_t limit = 1'000'000'000'000'000'000ULL;
    // The exponent bounds limit the scaling below to 18 rounds, and the mantissa limit keeps the
    // first multiplication in range. Values outside go through toString further down.
    if (rounded.exponent() >= -2 && rounded.exponent() <= 16 && rounded.mantissa() < limit) {
        unsigned __int128 cents = rounded.mantissa();
        // Brings the mantissa to hundredths: 1234.5 held as 12345 with exponent -1 needs one round
        // and becomes 123450.
        for (int e = rounded.exponent(); e > -2 && cents < limit; --e)
            cents *= 10; // below 10^19 × 10: no overflow
        if (cents < limit) {
            // Digits from the right: two decimals, the point, the whole part, the sign.
            char16_t buffer[24];
            char16_t *begin = std::end(buffer);
            auto rest = std::uint64_t(cents);
            // At least three digits are written, so that 5 cents become "0.05". With cents below
            // 10^18 the longest text is 18 digits, a point and a sign, which fits the buffer.
            for (int digit = 0; digit < 3 || rest > 0; ++digit) {
                if (digit == 2)
                    *--begin = u'.';
                *--begin = char16_t(u'0' + rest % 10);
                rest /= 10;
            }
            if (rounded.isNegative())
                *--begin = u'-';
            return QString(reinterpret_cast<const QChar *>(begin), std::end(buffer) - begin);
        }
    }
    QString text = rounded.toString();
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    if (point < 0)
        return text + QStringLiteral(".00");
    // Pads up to two places after the point: in "7.5" the point is at 1, so the text is filled to
    // 4 characters, "7.50".
    return text.leftJustified(point + 3, QLatin1Char('0'));
}

std::optional<QString> stringValueWithComma(const Decimal &value)
{
    if (value.isNaN())
        return std::nullopt;
    return value.toString().replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace platform
