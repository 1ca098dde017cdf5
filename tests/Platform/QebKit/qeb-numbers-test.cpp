#include "Platform/QebKit/qeb-numbers.h"

#include <gtest/gtest.h>

using platform::Decimal;

namespace {
Decimal d(const char *text)
{
    return *Decimal::fromString(QString::fromUtf8(text));
}
} // namespace

TEST(QebNumbers, TwoDigitsRoundsHalvesAwayFromZero)
{
    const std::pair<const char *, const char *> cases[] = {
        {"1.005", "1.01"}, {"-1.005", "-1.01"}, {"1.004999", "1"}, {"2.675", "2.68"},
        {"0.125", "0.13"}, {"19", "19"},        {"-0.001", "0"},   {"123456789.995", "123456790"},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(platform::twoDigits(d(input)).toString(), expected) << input;
    EXPECT_TRUE(platform::twoDigits(Decimal::notANumber()).isNaN());
}

TEST(QebNumbers, NetFromTaxWithRate)
{
    EXPECT_EQ(platform::netFromTaxWithRate(d("19"), d("19")), d("100"));
    EXPECT_EQ(platform::netFromTaxWithRate(d("7.70"), d("7")), d("110"));
    EXPECT_EQ(platform::netFromTaxWithRate(d("-3.8"), d("19")), d("-20"));
    const auto third = platform::netFromTaxWithRate(d("1"), d("3"));
    ASSERT_TRUE(third);
    EXPECT_EQ(third->rounded(4, Decimal::RoundingMode::plain), d("33.3333")); // unrounded
    EXPECT_FALSE(platform::netFromTaxWithRate(d("19"), d("0")));
    EXPECT_FALSE(platform::netFromTaxWithRate(d("19"), Decimal::notANumber()));
    EXPECT_FALSE(platform::netFromTaxWithRate(Decimal::notANumber(), d("19")));
}

TEST(QebNumbers, StringValueWithComma)
{
    EXPECT_EQ(platform::stringValueWithComma(d("1234.5")), QStringLiteral("1234,5"));
    EXPECT_EQ(platform::stringValueWithComma(d("-0.19")), QStringLiteral("-0,19"));
    EXPECT_EQ(platform::stringValueWithComma(d("12.50")), QStringLiteral("12,5"));
    EXPECT_EQ(platform::stringValueWithComma(d("100")), QStringLiteral("100"));
    EXPECT_FALSE(platform::stringValueWithComma(Decimal::notANumber()));
}
