#pragma once

#include <QString>

namespace platform {

// Orders texts for people in the current locale (QLocale()), -1, 0 or 1: the platform's
// localizedCompare:, or localizedCaseInsensitiveCompare: with caseInsensitive (accents still
// count). Backs both in-memory sorting and the store's SQL collations.
int compareLocalized(QStringView a, QStringView b, bool caseInsensitive);

} // namespace platform
