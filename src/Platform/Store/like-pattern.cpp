#include "Platform/Store/like-pattern.h"

namespace platform {

bool likeMatches(QStringView text, QStringView pattern)
{
    const QList<uint> s = text.toUcs4();
    const QList<uint> p = pattern.toUcs4();
    // Greedy matching with a return point at the last "*": linear in the usual case and never
    // worse than text length × pattern length.
    qsizetype si = 0, pi = 0, starPattern = -1, starText = 0;
    while (si < s.size()) {
        if (pi < p.size() && (p[pi] == '?' || (p[pi] != '*' && p[pi] == s[si]))) {
            ++si;
            ++pi;
        } else if (pi < p.size() && p[pi] == '*') {
            starPattern = pi++;
            starText = si;
        } else if (starPattern >= 0) {
            pi = starPattern + 1;
            si = ++starText;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*')
        ++pi;
    return pi == p.size();
}

} // namespace platform
