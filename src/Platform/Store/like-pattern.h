#pragma once

#include <QList>
#include <QString>

namespace platform {

// The platform's LIKE: "*" matches any run of characters, "?" exactly one character, everything
// else itself; the whole text must match. Characters are code points. Folding for [c] and [d]
// is the caller's (both text and pattern, see text-folding.h).
bool likeMatches(QStringView text, QStringView pattern);
// The store's SQL runs this same function (folvara_like): SQLite's GLOB stops at NUL and reads
// U+FFFE and U+FFFF as U+FFFD, and its LIKE ignores ASCII case.

} // namespace platform
