/*
 * Recognises the reserved words of the predicate format and writes a text as a quoted literal that
 * fits on one line. The functions share no state and need no order of calls.
 */
#include "Platform/Store/predicate-syntax.h"

#include <algorithm>
#include <array>

namespace platform::predicate_syntax {

bool isReservedWord(QStringView word)
{
    static constexpr std::array<QStringView, 29> words = {
        u"ALL",      u"AND",
        u"ANY",      u"BEGINSWITH",
        u"BETWEEN",  u"CAST",
        u"CONTAINS", u"ENDSWITH",
        u"FALSE",    u"FALSEPREDICATE",
        u"FIRST",    u"FUNCTION",
        u"IN",       u"LAST",
        u"LIKE",     u"MATCHES",
        u"NIL",      u"NO",
        u"NONE",     u"NOT",
        u"NULL",     u"OR",
        u"SELF",     u"SIZE",
        u"SOME",     u"SUBQUERY",
        u"TRUE",     u"TRUEPREDICATE",
        u"YES",
    };
    // Compares whole words without regard to case: "and" is reserved like "AND", while "ANDY" is
    // not.
    return std::any_of(words.begin(), words.end(), [word](QStringView reserved) {
        return word.compare(reserved, Qt::CaseInsensitive) == 0;
    });
}

QString quotedString(QStringView text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            out += QStringLiteral("\\\"");
            break;
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        default:
            // The remaining control characters become a backslash, "u" and four hex digits padded
            // with zeros, so code 1 ends in 0001 and 0x7f in 007f. Everything else, surrogate
            // halves included, is copied unit by unit.
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += u'"';
    return out;
}

} // namespace platform::predicate_syntax
