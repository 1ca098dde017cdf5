/*
 * Checks two texts made from a tax rate, a percent text and a whole-number key, with the default
 * locale set to German or Arabic so that any influence of the locale would show.
 */
#include "Database/Schema/vq-rate-formatter.h"
#include "support/locale-scope.h"

#include <QLocale>
#include <gtest/gtest.h>

using testsupport::LocaleScope;

TEST(TaxRateFormatters, PercentTextIsEnglishWithUpToFourFractionDigits)
{
    const LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    // The fifth fraction digit is rounded away, so 7.123456 gives 7.1235, and -0.00001 becomes 0
    // without a minus sign.
    const struct
    {
        double rate;
        const char *text;
    } cases[] = {
        {19, "19"},           {7.25, "7.25"},       {9.975, "9.975"}, {25.5, "25.5"},
        {7.123456, "7.1235"}, {1234567, "1234567"}, {0, "0"},         {-0.00001, "0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(vqPercentFormatter().stringFromNumber(c.rate), QString::fromLatin1(c.text))
            << c.rate;
    EXPECT_EQ(vqPercentFormatter().stringFromNumber(qQNaN()), std::nullopt);
    // The key of a rate the formatter cannot write is the rate's description.
    EXPECT_EQ(vqPercentText(7.25), u"7.25");
    EXPECT_EQ(vqPercentText(qInf()), u"inf");
}

TEST(TaxRateFormatters, RateKeyScalesByTenThousandWithoutGrouping)
{
    const LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(taxRateKey(0), u"0");
    EXPECT_EQ(taxRateKey(19), u"190000");
    EXPECT_EQ(taxRateKey(7), u"70000");
    EXPECT_EQ(taxRateKey(9.975), u"99750");
    EXPECT_EQ(taxRateKey(5.5), u"55000");
    // Scaled by 10000 this is -20000.5, and the half goes away from zero to -20001.
    EXPECT_EQ(taxRateKey(-2.00005), u"-20001");
    EXPECT_EQ(taxRateKey(qInf()), u"inf");
    // Keys sync between devices: a locale with other digits writes the same key.
    const LocaleScope arabic(QLocale(QLocale::Arabic, QLocale::Egypt));
    EXPECT_EQ(taxRateKey(19), u"190000");
    EXPECT_EQ(taxRateKey(-2.00005), u"-20001");
}
