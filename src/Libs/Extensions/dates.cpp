/*
 * Converts dates to day numbers, text and seconds, and back. Document text is written and read
 * with one fixed pattern and locale; the lenient reader tries that strict form first and only then
 * matches ISO 8601 variants with a regular expression. Seconds since 1970 are built from and
 * rounded to whole milliseconds. The period names are built once and shared by all callers.
 */
#include "Libs/Extensions/dates.h"

#include "Platform/Foundation/date-format.h"
#include "Platform/QebKit/qeb-dates.h"
#include "Platform/QebKit/qeb-localize.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <cmath>

int vqDayNumber(const QDateTime &date)
{
    return platform::days(date);
}

QString vqFormatted(const QDateTime &date, const QString &pattern,
                    const std::optional<QString> &localeName)
{
    return platform::formatDate(date, pattern, localeName);
}

namespace {
// A fixed locale keeps the user's language and regional settings out of document text.
const QString &isoLocale()
{
    static const QString locale = QStringLiteral("en_US_POSIX");
    return locale;
}

QString localized(const char *key)
{
    return platform::lc(QString::fromLatin1(key));
}
} // namespace

QString vqISODateString(const QDateTime &date)
{
    return platform::formatDate(date, QLatin1String(vqISODatePattern), isoLocale());
}

std::optional<QDateTime> vqISODateFromString(const QString &text)
{
    return platform::parseDate(text, QLatin1String(vqISODatePattern), isoLocale());
}

std::optional<QDateTime> vqDocumentDateFromString(const QString &text)
{
    if (const auto own = vqISODateFromString(text))
        return own;
    // Groups 1 to 3 are the day, 4 to 6 the time, 7 the fraction and 8 the zone. The zone sits
    // inside the optional time part, so a bare day followed by a zone does not match.
    static const QRegularExpression form(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,9}))?)?)"
        R"((Z|[+-]\d{2}(?::?\d{2})?)?)?$)"));
    const QRegularExpressionMatch match = form.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const auto number = [&](int group) { return match.captured(group).toInt(); };
    const QDate day(number(1), number(2), number(3));
    // Padding and cutting give three digits: "5" becomes "500", "1239" becomes "123" (cut, not
    // rounded), and a missing fraction becomes "00", which is 0.
    const int millisecond = (match.captured(7) + QStringLiteral("00")).left(3).toInt();
    const QTime time
        = match.hasCaptured(4) ? QTime(number(4), number(5), number(6), millisecond) : QTime(0, 0);
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    const QString zone = match.captured(8);
    if (zone.isEmpty() || zone == u"Z") {
        // A bare day starts at its first existing moment, even where the zone skips midnight.
        const QDateTime local = match.hasCaptured(4) ? QDateTime(day, time, Qt::LocalTime)
                                                     : day.startOfDay(Qt::LocalTime);
        // A wall-clock time that the zone skips does not exist.
        if (match.hasCaptured(4) && (local.date() != day || local.time() != time))
            return std::nullopt;
        return local;
    }
    // Without the colon both offset forms have the same positions: "-05:30" becomes "-0530", hours
    // 5 and minutes 30, so the offset is -19800 seconds. "+01" has three characters and gets 0
    // minutes.
    const QString digits = QString(zone).remove(u':');
    const int hours = digits.mid(1, 2).toInt();
    const int minutes = digits.size() > 3 ? digits.mid(3, 2).toInt() : 0;
    if (hours > 23 || minutes > 59)
        return std::nullopt;
    const int offset = (zone.startsWith(u'-') ? -1 : 1) * (hours * 3600 + minutes * 60);
    return QDateTime(day, time, Qt::OffsetFromUTC, offset).toLocalTime();
}

double vqSecondsSince1970(const QDateTime &date)
{
    return double(date.toMSecsSinceEpoch()) / 1000.0;
}

QDateTime vqDateFromSecondsSince1970(double seconds)
{
    // Far beyond any date a 64-bit count of milliseconds holds: no date.
    const double milliseconds = std::round(seconds * 1000.0);
    // The limit lies below the largest qint64 (about 9.22e18), so the cast below cannot overflow;
    // the first test also stops NaN and infinity.
    if (!std::isfinite(milliseconds) || std::fabs(milliseconds) > 9.0e18)
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(qint64(milliseconds), Qt::UTC);
}

const QMap<int, QStringList> &vqPeriodNames()
{
    // The locale is read at first use only; a later change of locale does not alter these names.
    static const QMap<int, QStringList> names = [] {
        const QString locale = platform::currentLocaleName();
        return QMap<int, QStringList> {
            {1, platform::monthSymbols(locale)},
            {3, platform::quarterSymbols(locale)},
            {4,
             {localized("1st trimester"), localized("2nd trimester"), localized("3rd trimester")}},
            {6, {localized("1st semester"), localized("2nd semester")}},
        };
    }();
    return names;
}
