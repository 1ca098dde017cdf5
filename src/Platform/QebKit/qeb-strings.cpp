/*
 * Cleans and escapes text for payment data, XML and web addresses. The functions keep no state
 * between calls and build new strings. escapeXml relies on isXmlCharacter for single UTF-16 units
 * and deals with surrogate pairs itself.
 */
#include "Platform/QebKit/qeb-strings.h"

#include <QRegularExpression>
#include <QUrl>

namespace platform {

QString collapseLines(QStringView text)
{
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|\\r|\\n"));
    QStringList kept;
    for (const QString &line : text.toString().split(lineBreak)) {
        // Stripped before the test for emptiness, so a line of blanks is dropped too: " a \r\n
        // \r\nb" gives "a\nb".
        const QString stripped = line.trimmed();
        if (!stripped.isEmpty())
            kept.append(stripped);
    }
    return kept.join(QLatin1Char('\n'));
}

bool isXmlCharacter(char16_t c)
{
    if (c < 0x20)
        return c == u'\t' || c == u'\n' || c == u'\r';
    // Surrogates are refused here because one alone is no character; a caller must recognise whole
    // pairs before asking.
    return c != 0xFFFE && c != 0xFFFF && !QChar::isSurrogate(c);
}

QString escapeXml(QStringView text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Must come before the isXmlCharacter test, which would drop both halves of a valid pair
        // such as an emoji.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            result += c;
            // Takes the low half and moves the index past it, so that the loop does not meet it
            // again as a lone surrogate.
            result += text.at(++i);
            continue;
        }
        if (!isXmlCharacter(c.unicode()))
            continue;
        switch (c.unicode()) {
        case u'&':
            result += QLatin1String("&amp;");
            break;
        case u'<':
            result += QLatin1String("&lt;");
            break;
        case u'>':
            result += QLatin1String("&gt;");
            break;
        case u'"':
            result += QLatin1String("&quot;");
            break;
        case u'\'':
            result += QLatin1String("&apos;");
            break;
        default:
            result += c;
        }
    }
    return result;
}

QString addQuery(const QString &url, const QList<std::pair<QString, QString>> &items)
{
    QString query;
    for (const auto &[key, value] : items) {
        // Even an item with an empty key and value has added "=", so an empty query means that
        // this is the first item.
        if (!query.isEmpty())
            query += QLatin1Char('&');
        query += QString::fromLatin1(QUrl::toPercentEncoding(key));
        query += QLatin1Char('=');
        query += QString::fromLatin1(QUrl::toPercentEncoding(value));
    }
    if (query.isEmpty())
        return url;
    const qsizetype mark = url.indexOf(QLatin1Char('?'));
    if (mark < 0)
        return url + QLatin1Char('?') + query;
    // A separator is already there: "page?" and "page?a=1&" take the new query directly, while
    // "page?a=1" falls through and needs "&".
    if (mark == url.size() - 1 || url.endsWith(QLatin1Char('&')))
        return url + query;
    return url + QLatin1Char('&') + query;
}

} // namespace platform
