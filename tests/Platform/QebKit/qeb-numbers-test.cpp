#include "Platform/QebKit/qeb-numbers.h"
#include "support/decimal-literal.h"

#include <gtest/gtest.h>

using platform::Decimal;

namespace {
using testsupport::dec;
} // namespace

TEST(QebNumbers, TwoDigitsRoundsHalvesAwayFromZero)
{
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
    EXPECT_EQ(platform::netFromTaxWithRate(dec("19"), dec("19")), dec("100"));
    EXPECT_EQ(platform::netFromTaxWithRate(dec("7.70"), dec("7")), dec("110"));
    EXPECT_EQ(platform::netFromTaxWithRate(dec("-3.8"), dec("19")), dec("-20"));
    const auto third = platform::netFromTaxWithRate(dec("1"), dec("3"));
    ASSERT_TRUE(third);
    EXPECT_EQ(third->rounded(4, Decimal::RoundingMode::plain), dec("33.3333")); // unrounded
    EXPECT_FALSE(platform::netFromTaxWithRate(dec("19"), dec("0")));
    EXPECT_FALSE(platform::netFromTaxWithRate(dec("19"), Decimal::notANumber()));
    EXPECT_FALSE(platform::netFromTaxWithRate(Decimal::notANumber(), dec("19")));
}

TEST(QebNumbers, StringValueWithComma)
{
    EXPECT_EQ(platform::stringValueWithComma(dec("1234.5")), QStringLiteral("1234,5"));
    EXPECT_EQ(platform::stringValueWithComma(dec("-0.19")), QStringLiteral("-0,19"));
    EXPECT_EQ(platform::stringValueWithComma(dec("12.50")), QStringLiteral("12,5"));
    EXPECT_EQ(platform::stringValueWithComma(dec("100")), QStringLiteral("100"));
    EXPECT_FALSE(platform::stringValueWithComma(Decimal::notANumber()));
}
