/*
 * Pins the arithmetic between gross, net, tax and rate, and the text and cent forms of amounts.
 * The functions take and return exact decimals, written here as text through dec, so that a value
 * such as 1.005 is not already off before rounding. Tables hold input and expected answer, and the
 * input is streamed into the failure message to name the case. Where no sensible answer exists,
 * the functions return an empty optional; twoDigits alone hands back not-a-number.
 */
#include "Platform/QebKit/qeb-numbers.h"
#include "support/decimal-literal.h"

#include <gtest/gtest.h>
#include <tuple>

using platform::Decimal;

namespace {
using testsupport::dec;
} // namespace

TEST(QebNumbers, TwoDigitsRoundsHalvesAwayFromZero)
{
    // Halves move away from zero on both sides, 1.005 to 1.01 and -1.005 to -1.01, while 1.004999
    // is below the half and drops to 1. -0.001 must end as a plain 0, without a sign.
    const std::pair<const char *, const char *> cases[] = {
        {"1.005", "1.01"}, {"-1.005", "-1.01"}, {"1.004999", "1"}, {"2.675", "2.68"},
        {"0.125", "0.13"}, {"19", "19"},        {"-0.001", "0"},   {"123456789.995", "123456790"},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(platform::twoDigits(dec(input)).toString(), expected) << input;
    EXPECT_TRUE(platform::twoDigits(Decimal::notANumber()).isNaN());
}

TEST(QebNumbers, NetFromTaxWithRate)
{
    // The net is tax * 100 / rate: 19 * 100 / 19 = 100, and 7.70 * 100 / 7 = 110. A negative tax,
    // as on a credit note, gives a negative net.
    EXPECT_EQ(platform::netFromTaxWithRate(dec("19"), dec("19")), dec("100"));
    EXPECT_EQ(platform::netFromTaxWithRate(dec("7.70"), dec("7")), dec("110"));
    EXPECT_EQ(platform::netFromTaxWithRate(dec("-3.8"), dec("19")), dec("-20"));
    const auto third = platform::netFromTaxWithRate(dec("1"), dec("3"));
    ASSERT_TRUE(third);
    EXPECT_EQ(third->rounded(4, Decimal::RoundingMode::plain), dec("33.3333")); // unrounded
    // A rate of zero would be a divisor of zero, so there is no net to name.
    EXPECT_FALSE(platform::netFromTaxWithRate(dec("19"), dec("0")));
    EXPECT_FALSE(platform::netFromTaxWithRate(dec("19"), Decimal::notANumber()));
    EXPECT_FALSE(platform::netFromTaxWithRate(Decimal::notANumber(), dec("19")));
}

TEST(QebNumbers, StringValueWithComma)
{
    // Only the digits the value needs are written: 12.50 becomes 12,5 and 100 gets no comma. The
    // form with a period below differs, as it pads to two decimals.
    EXPECT_EQ(platform::stringValueWithComma(dec("1234.5")), QStringLiteral("1234,5"));
    EXPECT_EQ(platform::stringValueWithComma(dec("-0.19")), QStringLiteral("-0,19"));
    EXPECT_EQ(platform::stringValueWithComma(dec("12.50")), QStringLiteral("12,5"));
    EXPECT_EQ(platform::stringValueWithComma(dec("100")), QStringLiteral("100"));
    EXPECT_FALSE(platform::stringValueWithComma(Decimal::notANumber()));
}

TEST(QebNumbers, AmountIntegerValueCountsCentsAsTwoDigitsRounds)
{
    // The amount is rounded to two digits first and then counted in cents: 0.005 becomes 0.01 and
    // so 1, 19.994 becomes 19.99 and so 1999.
    const std::pair<const char *, std::int64_t> cases[] = {
        {"119", 11900},   {"119.00", 11900}, {"0.005", 1},   {"-0.005", -1},
        {"19.994", 1999}, {"0", 0},          {"-7.5", -750},
    };
    for (const auto &[input, cents] : cases)
        EXPECT_EQ(platform::amountIntegerValue(dec(input)), cents) << input;
    // Equal under rounding, so a found 119.001 matches a gross of 119.
    EXPECT_EQ(platform::amountIntegerValue(dec("119.001")),
              platform::amountIntegerValue(dec("119")));
    EXPECT_FALSE(platform::amountIntegerValue(Decimal::notANumber()));
    // 10^23 means 10^25 cents, far beyond the 9.2 * 10^18 that 64 signed bits hold; the answer
    // must be empty, not a wrapped number.
    EXPECT_FALSE(platform::amountIntegerValue(dec("100000000000000000000000")));
}

TEST(QebNumbers, RateFromGrossWithTaxComesOutAsAConfiguredRate)
{
    // The rate is tax / (gross - tax) * 100. Amounts rounded to cents rarely hit it exactly: 1.60
    // on a net of 8.40 is 19.05 percent and must still answer 19. The fraction in 21.5 must
    // survive that step.
    const std::tuple<const char *, const char *, const char *> cases[] = {
        {"119", "19", "19"},     {"107", "7", "7"},           {"-119", "-19", "19"},
        {"10.00", "1.60", "19"}, {"121.50", "21.50", "21.5"}, {"100", "0", "0"},
    };
    for (const auto &[gross, tax, rate] : cases) {
        const auto answer = platform::rateFromGrossWithTax(dec(gross), dec(tax));
        ASSERT_TRUE(answer) << gross << " " << tax;
        EXPECT_EQ(*answer, dec(rate)) << gross << " " << tax;
    }
    // No rate follows when the net is zero (19 and 19, 0 and 0), when the tax exceeds the gross
    // (10 and 20), or when the signs of gross and tax differ.
    const std::pair<const char *, const char *> none[] = {
        {"19", "19"}, {"10", "20"}, {"0", "0"}, {"119", "-19"}, {"-119", "19"},
    };
    for (const auto &[gross, tax] : none)
        EXPECT_FALSE(platform::rateFromGrossWithTax(dec(gross), dec(tax))) << gross << " " << tax;
    EXPECT_FALSE(platform::rateFromGrossWithTax(Decimal::notANumber(), dec("1")));
}

TEST(QebNumbers, TaxFromGrossWithRate)
{
    // The tax share is gross * rate / (100 + rate): 119 * 19 / 119 = 19. Its sign follows the
    // gross.
    const std::tuple<const char *, const char *, const char *> cases[] = {
        {"119", "19", "19"},
        {"107", "7", "7"},
        {"-119", "19", "-19"},
        {"100", "0", "0"},
    };
    for (const auto &[gross, rate, tax] : cases)
        EXPECT_EQ(platform::taxFromGrossWithRate(dec(gross), dec(rate)), dec(tax)) << gross;
    const auto share = platform::taxFromGrossWithRate(dec("10"), dec("19"));
    ASSERT_TRUE(share);
    EXPECT_EQ(platform::twoDigits(*share), dec("1.6")); // 1.596… unrounded until asked
    // A rate of -100 makes the divisor 100 + rate zero.
    EXPECT_FALSE(platform::taxFromGrossWithRate(dec("10"), dec("-100")));
    EXPECT_FALSE(platform::taxFromGrossWithRate(Decimal::notANumber(), dec("19")));
}

TEST(QebNumbers, StringValueWithPeriodWritesTwoDecimals)
{
    // Rounding may carry through the whole number, as 99999999.999 becomes 100000000.00, and
    // halves go away from zero as in twoDigits.
    const std::pair<const char *, const char *> cases[] = {
        {"1234.5", "1234.50"},
        {"12", "12.00"},
        {"0", "0.00"},
        {"-0.19", "-0.19"},
        {"1.005", "1.01"},
        {"99999999.999", "100000000.00"},
        // A negative amount below half a cent is zero, without a sign.
        {"-0.004", "0.00"},
        {"-1234567.895", "-1234567.90"},
        // Beyond what the cents of 64 bits hold, the same form.
        {"12345678901234567890.125", "12345678901234567890.13"},
        {"-9999999999999999.995", "-10000000000000000.00"},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(platform::stringValueWithPeriod(dec(input)), QString::fromLatin1(expected))
            << input;
    EXPECT_FALSE(platform::stringValueWithPeriod(Decimal::notANumber()));
}
