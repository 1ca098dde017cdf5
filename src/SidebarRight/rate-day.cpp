#include "SidebarRight/rate-day.h"

#include "Platform/QebKit/qeb-dates.h"

namespace {

const QString dayFormat = QStringLiteral("yyyy-MM-dd");

} // namespace

QString rateDayText(const QDateTime &date)
{
    return date.toLocalTime().date().toString(dayFormat);
}

std::optional<QDateTime> rateDayStart(const QString &dayText)
{
    const QDate day = QDate::fromString(dayText, dayFormat);
    // The round trip refuses texts that the parser reads leniently.
    if (!day.isValid() || day.toString(dayFormat) != dayText)
        return std::nullopt;
    return platform::dateWithYear(day.year(), day.month(), day.day());
}
