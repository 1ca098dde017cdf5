#pragma once

#include <utility>

// The recognition switches a library starts with, new or migrated from the first generation:
// the issuer's name is not taken as the title, while a recognised currency, duplicate
// detection, the cached exchange rate and the learned classification are used.
inline constexpr std::pair<const char *, bool> startingFeatureSettings[] = {
    {"sFeatureIdentifier", false}, {"sFeatureCurrency", true},       {"sDuplicateDetection", true},
    {"sExchangeRate", true},       {"sFeatureClassification", true},
};
