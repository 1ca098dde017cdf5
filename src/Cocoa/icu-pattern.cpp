#include "Cocoa/icu-pattern.h"

#include <array>
#include <optional>

namespace {
// POSIX class name → the Unicode properties that ICU gives it, as class content.
struct PosixClass
{
    const char16_t *name;
    const char16_t *content;
    const char16_t *negatedContent; // none when the negation is no single property
};
constexpr std::array posixClasses {
    PosixClass {u"alpha", u"\\p{Alphabetic}", u"\\P{Alphabetic}"},
    PosixClass {u"digit", u"\\p{Nd}", u"\\P{Nd}"},
    PosixClass {u"alnum", u"\\p{Alphabetic}\\p{Nd}", nullptr},
    PosixClass {u"upper", u"\\p{Uppercase}", u"\\P{Uppercase}"},
    PosixClass {u"lower", u"\\p{Lowercase}", u"\\P{Lowercase}"},
    PosixClass {u"space", u"\\p{White_Space}", u"\\P{White_Space}"},
    PosixClass {u"punct", u"\\p{P}", u"\\P{P}"},
    PosixClass {u"cntrl", u"\\p{Cc}", u"\\P{Cc}"},
    PosixClass {u"blank", u"\\p{Zs}\\t", nullptr},
    PosixClass {u"xdigit", u"\\p{Nd}A-Fa-f", nullptr},
};

class Translator
{
public:
    Translator(QStringView pattern, bool freeSpacing)
        : m_in(pattern), m_freeSpacing(freeSpacing) { }

    QString run()
    {
        while (m_pos < m_in.size()) {
            const QChar c = m_in[m_pos];
            if (c == u'\\') {
                copyEscape();
            } else if (c == u'#' && m_freeSpacing) {
                copyComment();
            } else if (c == u'[') {
                if (const std::optional<QString> posix = posixClass()) {
                    m_out += u'[' + *posix + u']';
                } else {
                    m_out += u'[';
                    ++m_pos;
                    m_out += setBody() + u']';
                }
            } else {
                m_out += c;
                ++m_pos;
            }
        }
        return m_out;
    }

private:
    void copyEscape()
    {
        const qsizetype start = m_pos;
        m_pos = std::min(m_pos + 2, m_in.size());
        if (m_in.sliced(start, m_pos - start) == u"\\Q") {
            // Quoted text up to \E (or the end) is literal in both dialects.
            const qsizetype end = m_in.indexOf(u"\\E", m_pos);
            m_pos = end < 0 ? m_in.size() : end + 2;
        }
        m_out += m_in.sliced(start, m_pos - start);
    }

    void copyComment()
    {
        const qsizetype end = m_in.indexOf(u'\n', m_pos);
        const qsizetype stop = end < 0 ? m_in.size() : end;
        m_out += m_in.sliced(m_pos, stop - m_pos);
        m_pos = stop;
    }

    // At "[": a POSIX class "[:name:]" or "[:^name:]" that has a property form; consumed.
    std::optional<QString> posixClass()
    {
        if (!m_in.sliced(m_pos).startsWith(u"[:"))
            return std::nullopt;
        const qsizetype end = m_in.indexOf(u":]", m_pos + 2);
        if (end < 0)
            return std::nullopt;
        QStringView name = m_in.sliced(m_pos + 2, end - m_pos - 2);
        const bool negated = name.startsWith(u'^');
        if (negated)
            name = name.sliced(1);
        for (const PosixClass &posix : posixClasses) {
            if (name != QStringView(posix.name))
                continue;
            const char16_t *content = negated ? posix.negatedContent : posix.content;
            if (!content)
                return std::nullopt;
            m_pos = end + 2;
            return QString::fromUtf16(content);
        }
        return std::nullopt;
    }

    // After "[" (outer or nested): the class content up to its "]", which is consumed; nested
    // sets become part of this content.
    QString setBody()
    {
        QString body;
        if (m_pos < m_in.size() && m_in[m_pos] == u'^') {
            body += u'^';
            ++m_pos;
        }
        // A "]" right at the start is a literal, as in both dialects.
        const qsizetype contentStart = m_pos;
        while (m_pos < m_in.size()) {
            const QChar c = m_in[m_pos];
            if (c == u']' && m_pos > contentStart) {
                ++m_pos;
                return body;
            }
            if (c == u'\\') {
                const qsizetype escape = m_pos;
                m_pos = std::min(m_pos + 2, m_in.size());
                body += m_in.sliced(escape, m_pos - escape);
            } else if (c == u'[') {
                if (const std::optional<QString> posix = posixClass()) {
                    body += *posix;
                } else if (m_pos + 1 < m_in.size() && m_in[m_pos + 1] != u'^'
                           && m_in[m_pos + 1] != u':') {
                    ++m_pos;
                    body += setBody();
                } else {
                    body += c; // "[^" and unknown "[:" inside a set: left as they are
                    ++m_pos;
                }
            } else if (c.isSpace() && m_freeSpacing) {
                ++m_pos;
            } else {
                body += c;
                ++m_pos;
            }
        }
        return body; // unterminated: the compiler reports it
    }

    QStringView m_in;
    bool m_freeSpacing;
    qsizetype m_pos = 0;
    QString m_out;
};
} // namespace

QString vqPcrePatternFromIcu(QStringView pattern, bool freeSpacing)
{
    return Translator(pattern, freeSpacing).run();
}
