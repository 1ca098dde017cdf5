#pragma once

#include "Database/Schema/settings-schema.h"

#include <QString>
#include <optional>
#include <utility>

// A tax rate as the user types it into the creation form: "19", "19,5", "7 %". Every ","
// becomes "." and every "%" is dropped; blanks around the number are ignored. Nothing for text
// that is no number, and for a rate of 0 or less or above 100; otherwise the key (the rate's
// text, vqPercentText) and the rate. The rate is the one its key writes (at most 4 fraction
// digits), so the listed text and the stored number never disagree, and the range is checked
// on it: a rate too small to show is no rate.
std::optional<std::pair<QString, VqTaxRate>> vqParseTaxRateInput(const QString &typed);

// The text of a rate chip: the key, a thin space (U+2009) and "%".
QString vqTaxRateChipText(const QString &key);
