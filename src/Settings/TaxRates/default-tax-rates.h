#pragma once

#include "Database/Schema/settings-schema.h"

#include <QString>
#include <QVariant>
#include <map>

// The standard VAT rates a new or migrated library starts from, by rate text
// (vqPercentFormatter), for the region of the current locale ("US" when it has none). A region
// without a row, the US included, has none.
std::map<QString, VqTaxRate> defaultTaxRates();
// The same for a two-letter region code, matched in lower case.
std::map<QString, VqTaxRate> defaultTaxRates(QStringView regionCode);
