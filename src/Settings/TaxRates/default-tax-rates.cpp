/*
 * Looks up the tax rates a region starts with in a fixed table. The call without an argument turns
 * the locale's territory into a code and passes it to the other overload, which finds the row and
 * maps each rate's text to the rate. A code without a row gives an empty map.
 */
#include "Settings/TaxRates/default-tax-rates.h"

#include "Database/Schema/vq-rate-formatter.h"

#include <QLocale>
#include <initializer_list>

namespace {

struct RegionRates
{
    // Must be lower case, as the lookup lowers only the code it is given.
    const char *region;
    // The list refers to numbers stored elsewhere; they last because the table is initialised in
    // place at namespace scope.
    std::initializer_list<double> rates;
};

// Standard rate first.
const RegionRates standardRates[] = {
    {"at", {20, 13, 10}},
    {"au", {10}},
    {"ba", {17}},
    {"be", {21, 12, 6}},
    {"bg", {20, 9}},
    {"ca", {15, 13, 9.975, 5}},
    {"ch", {8.1, 3.8, 2.6}},
    {"cn", {13, 9, 6, 3}},
    {"cy", {19, 9, 5}},
    {"cz", {21, 12}},
    {"de", {19, 7}},
    {"dk", {25}},
    {"ee", {22, 13, 9}},
    {"el", {24, 13, 6}},
    {"es", {21, 10, 4}},
    {"fi", {25.5, 14, 10}},
    {"fr", {20, 10, 5.5, 2.1}},
    {"gb", {20, 5}},
    {"gr", {24, 13, 6}},
    {"hr", {25, 13, 5}},
    {"hu", {27, 18, 5}},
    {"ie", {23, 13.5, 9, 4.8}},
    {"il", {17, 7.5}},
    {"is", {24, 11}},
    {"it", {22, 10, 5, 4}},
    {"jp", {8}},
    {"li", {7.7, 3.7, 2.5}},
    {"lk", {18}},
    {"lt", {21, 9, 5}},
    {"lu", {17, 14, 8, 3}},
    {"lv", {21, 12, 5}},
    {"me", {21, 7}},
    {"mk", {18, 5}},
    {"mt", {18, 7, 5}},
    {"nl", {21, 9}},
    {"no", {25, 15, 12}},
    {"nz", {15}},
    {"pl", {23, 8, 5}},
    {"pt", {23, 13, 6}},
    {"ro", {19, 9, 5}},
    {"rs", {20, 10}},
    {"ru", {20, 10}},
    {"se", {25, 12, 6}},
    {"sg", {9}},
    {"si", {22, 9.5, 5}},
    {"sk", {23, 10}},
    {"tr", {18, 8, 1}},
    {"ua", {20, 7}},
    {"xi", {20, 5}},
};

} // namespace

std::map<QString, VqTaxRate> defaultTaxRates()
{
    const QLocale::Territory territory = QLocale().territory();
    const QString code = territory == QLocale::AnyTerritory ? QStringLiteral("US")
                                                            : QLocale::territoryToCode(territory);
    return defaultTaxRates(code);
}

std::map<QString, VqTaxRate> defaultTaxRates(QStringView regionCode)
{
    // Territory codes arrive in upper case: "DE" becomes "de" and matches its row.
    const QString code = regionCode.toString().toLower();
    std::map<QString, VqTaxRate> rates;
    for (const RegionRates &row : standardRates) {
        if (code != QLatin1String(row.region))
            continue;
        for (double rate : row.rates) {
            // The map orders by text, so the table's order is lost: for "de" the rates 19 and 7
            // become two entries found by key, not by position.
            rates[vqPercentText(rate)] = VqTaxRate {rate};
        }
        break;
    }
    return rates;
}
