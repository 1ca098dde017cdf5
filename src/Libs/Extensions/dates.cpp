#include "Libs/Extensions/dates.h"

#include "Platform/Foundation/date-format.h"
#include "Platform/QebKit/qeb-dates.h"
#include "Platform/QebKit/qeb-localize.h"

#include <QCoreApplication>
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

double vqSecondsSince1970(const QDateTime &date)
{
    return double(date.toMSecsSinceEpoch()) / 1000.0;
}

QDateTime vqDateFromSecondsSince1970(double seconds)
{
    // Far beyond any date a 64-bit count of milliseconds holds: no date.
    const double milliseconds = std::round(seconds * 1000.0);
    if (!std::isfinite(milliseconds) || std::fabs(milliseconds) > 9.0e18)
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(qint64(milliseconds), Qt::UTC);
}

const QMap<int, QStringList> &vqPeriodNames()
{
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
