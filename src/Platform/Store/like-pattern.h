#pragma once

#include <QList>
#include <QString>

namespace platform {

// The platform's LIKE: "*" matches any run of characters, "?" exactly one character, everything
// else itself; the whole text must match. Characters are code points. Folding for [c] and [d]
// is the caller's (both text and pattern, see text-folding.h).
bool likeMatches(QStringView text, QStringView pattern);

// The same pattern for SQLite's GLOB, which has these wildcards and compares code points, so
// both give one answer. (SQLite's LIKE ignores ASCII case and is therefore not used.)
QString likePatternToGlob(QStringView pattern);

} // namespace platform
