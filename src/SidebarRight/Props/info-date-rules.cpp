/*
 * Steps dates by calendar units and reduces a picked moment to the local day it falls in.
 */
#include "SidebarRight/Props/info-date-rules.h"

QDateTime vqDateStepped(const QDateTime &date, int days, int months, int years)
{
    if (!date.isValid())
        return date;
    // Steps that leave the range of QDateTime give an invalid result; the date then stays where it
    // was.
    const QDateTime stepped = date.addYears(years).addMonths(months).addDays(days);
    return stepped.isValid() ? stepped : date;
}

QDateTime vqStartOfToday()
{
    return QDate::currentDate().startOfDay();
}

std::optional<QDateTime> vqDatePickToWrite(const QDateTime &picked,
                                           const std::optional<QDateTime> &original)
{
    const QDateTime day = picked.toLocalTime().date().startOfDay();
    const QDate reference
        = original && original->isValid() ? original->toLocalTime().date() : QDate::currentDate();
    // Days are compared, not times, so picking 18:00 on the reference day writes nothing.
    if (day.date() == reference)
        return std::nullopt;
    return day;
}
