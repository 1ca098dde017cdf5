#include "Settings/UserDefaults/app-defaults-registrar.h"

#include "Settings/UserDefaults/user-defaults-shared.h"

void AppDefaultsRegistrar::registerDefaults(bool isBeta, platform::UserDefaults &defaults)
{
    defaults.registerDefaults({
        {DefaultsKey::recoCurrency, true},
        {DefaultsKey::recoPlainNumbers, false},
        {DefaultsKey::recoPages, 3},
        {DefaultsKey::showUnconfirmed, false},
        {DefaultsKey::showWindowTitle, true},
        {DefaultsKey::reminderActive, true},
        {DefaultsKey::reminderEndOf, 0},
        {DefaultsKey::reminderPeriod, 0},
        {DefaultsKey::qkPDFAutoScales, true},
        {DefaultsKey::qkPDFDisplayMode, 1},
        // The PDF view reads other keys than the two above: without these, a first document
        // opens at actual size, wider than the pane, and shows one page at a time.
        {DefaultsKey::pdfAutoScales, true},
        {DefaultsKey::pdfDisplayMode, 1},
        // No service is built in: without an address and a token, conversions fail with a
        // clear error until the settings name one.
        {DefaultsKey::exchangeRateServiceUrl, QString()},
        {DefaultsKey::exchangeRateAccessToken, QString()},
        {DefaultsKey::exchangeRateBaseCurrency, QStringLiteral("EUR")},
    });
    if (isBeta)
        defaults.registerDefaults({{DefaultsKey::beta, true}});
    defaults.synchronize();
}
