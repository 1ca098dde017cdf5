#pragma once

#include <QString>
#include <optional>

namespace platform {

// MATCHES: an ICU regular expression that must match the whole text. No value when the pattern
// does not compile or the match exceeds its work limit (a guard against runaway patterns).
// Compiled patterns are cached per thread, so a fetch compiles each pattern once.
std::optional<bool> regexMatches(QStringView pattern, QStringView text, bool caseInsensitive);

bool isValidRegularExpression(QStringView pattern);

} // namespace platform
