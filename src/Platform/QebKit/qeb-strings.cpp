#include "Platform/QebKit/qeb-strings.h"

#include <QRegularExpression>
#include <QUrl>

namespace platform {

QString collapseLines(QStringView text)
{
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|\\r|\\n"));
    QStringList kept;
    for (const QString &line : text.toString().split(lineBreak)) {
        const QString stripped = line.trimmed();
        if (!stripped.isEmpty())
            kept.append(stripped);
    }
    return kept.join(QLatin1Char('\n'));
}

QString escapeXml(QStringView text)
{
    QString result;
    result.reserve(text.size());
    for (QChar c : text) {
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
    if (mark == url.size() - 1 || url.endsWith(QLatin1Char('&')))
        return url + query;
    return url + QLatin1Char('&') + query;
}

} // namespace platform
