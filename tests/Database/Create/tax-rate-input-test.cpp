#include "Database/Create/tax-rate-input.h"

#include <gtest/gtest.h>

namespace {

struct RateCase
{
    const char *typed;
    const char *key; // nullptr: refused
    double rate;
};

const RateCase rateCases[] = {
    {"19", "19", 19},
    {"19,5", "19.5", 19.5}, // decimal comma
    {"19.5", "19.5", 19.5},
    {"7 %", "7", 7},
    {" 7% ", "7", 7},
    {"100", "100", 100}, // the upper bound is a rate
    {"0.0001", "0.0001", 0.0001},
    {"9,975", "9.975", 9.975},
    // More than four fraction digits: the key is what the rate format writes, and so is the
    // stored rate, so the chip never shows another number than the one used.
    {"19.12346", "19.1235", 19.1235},
    {"0", nullptr, 0},
    {"0,00001", nullptr, 0}, // above 0 as typed, but its text (four digits) is "0"
    {"-7", nullptr, 0},
    {"100.01", nullptr, 0},
    {"1e3", nullptr, 0},
    {"abc", nullptr, 0},
    {"", nullptr, 0},
    {"%", nullptr, 0},
    {"nan", nullptr, 0},
    {"inf", nullptr, 0},
    {"1.000,5", nullptr, 0}, // two separators after the comma becomes a stop
};

TEST(TaxRateInput, TypedRatesAreReadAsTheRateFormatWritesThem)
{
    for (const RateCase &c : rateCases) {
        const auto parsed = vqParseTaxRateInput(QString::fromUtf8(c.typed));
        if (!c.key) {
            EXPECT_FALSE(parsed) << c.typed;
            continue;
        }
        ASSERT_TRUE(parsed) << c.typed;
        EXPECT_EQ(parsed->first, QString::fromLatin1(c.key)) << c.typed;
        EXPECT_DOUBLE_EQ(parsed->second.rate, c.rate) << c.typed;
    }
}

TEST(TaxRateInput, ChipTextIsTheKeyAThinSpaceAndPercent)
{
    EXPECT_EQ(vqTaxRateChipText(QStringLiteral("19.5")), QStringLiteral("19.5\u2009%"));
}

} // namespace
