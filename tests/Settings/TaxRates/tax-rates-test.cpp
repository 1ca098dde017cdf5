/*
 * Checks the tax rates offered for a region, first with the region code passed in and then with
 * the code taken from the current locale. Both forms return a map from the rate's text to the
 * rate, and the map is empty where no defaults exist.
 */
#include "Settings/TaxRates/default-tax-rates.h"
#include "support/locale-scope.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

using testsupport::LocaleScope;

// std::map iterates in key order, and the keys are texts. "19" therefore comes before "7",
// although the number is larger.
QStringList keysOf(const std::map<QString, VqTaxRate> &rates)
{
    QStringList keys;
    for (const auto &entry : rates)
        keys.append(entry.first);
    return keys;
}

} // namespace

TEST(DefaultTaxRates, RegionRowsByLowerCaseCode)
{
    // An upper-case code finds its rows here and a lower-case one below, so the case of the
    // argument does not matter.
    const std::map<QString, VqTaxRate> german = defaultTaxRates(u"DE");
    EXPECT_EQ(keysOf(german), (QStringList {"19", "7"}));
    EXPECT_EQ(german.at("19"), VqTaxRate {19});
    EXPECT_EQ(german.at("7"), VqTaxRate {7});

    const std::map<QString, VqTaxRate> canadian = defaultTaxRates(u"ca");
    EXPECT_EQ(canadian.size(), 4u);
    // Stops the test when the key is missing, because at() would throw on the next line.
    ASSERT_TRUE(canadian.count("9.975"));
    EXPECT_EQ(canadian.at("9.975").rate, 9.975);

    EXPECT_TRUE(defaultTaxRates(u"US").empty());
    EXPECT_TRUE(defaultTaxRates(u"").empty());
}

TEST(DefaultTaxRates, FollowTheCurrentLocalesRegion)
{
    {
        // The braces end each locale scope before the next begins, so one region's setting does
        // not reach the next check.
        const LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
        EXPECT_EQ(keysOf(defaultTaxRates()), (QStringList {"19", "7"}));
    }
    {
        const LocaleScope finnish(QLocale(QLocale::Finnish, QLocale::Finland));
        EXPECT_TRUE(defaultTaxRates().count("25.5"));
    }
    {
        const LocaleScope american(QLocale(QLocale::English, QLocale::UnitedStates));
        EXPECT_TRUE(defaultTaxRates().empty());
    }
    {
        // The C locale has no region and counts as the US.
        const LocaleScope noRegion(QLocale::c());
        EXPECT_TRUE(defaultTaxRates().empty());
    }
}
