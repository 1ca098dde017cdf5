#include "Platform/QebKit/qeb-dates.h"

#include "Platform/Foundation/local-time.h"

namespace platform {

namespace {
QDate localDay(const QDateTime &date)
{
    return date.toLocalTime().date();
}

// `day` at `hour`:00 local time; where a time-zone change skips that hour, the start of the day.
QDateTime atHour(QDate day, int hour)
{
    const QDateTime at(day, QTime(hour, 0), Qt::LocalTime);
    return at.isValid() && at.time().hour() == hour ? at : day.startOfDay(Qt::LocalTime);
}

// A day that the zone skipped as a whole has no working hours either.
bool isWorkingDay(QDate day)
{
    return day.dayOfWeek() <= 5 // Qt counts 1 Monday ... 7 Sunday
        && day.startOfDay(Qt::LocalTime).isValid();
}
} // namespace

int days(const QDateTime &date)
{
    if (!date.isValid())
        return 0;
    const QDate day = localDay(date);
    return day.year() * 10000 + day.month() * 100 + day.day();
}

std::optional<QDateTime> dateFromDays(int dayNumber)
{
    if (dayNumber <= 0)
        return std::nullopt;
    return dateWithYear(dayNumber / 10000, dayNumber / 100 % 100, dayNumber % 100);
}

std::optional<QDateTime> dayFolvara(const QDateTime &date)
{
    return dateFromDays(days(date));
}

std::optional<QDateTime> dateWithYear(int year, int month, int day)
{
    // Nothing for a day that the zone skipped as a whole, which no moment belongs to.
    return localStartOfDay(QDate(year, month, day));
}

QDateTime dateByAddingDays(const QDateTime &date, int days, int months, int years)
{
    return date.toLocalTime().addMonths(years * 12 + months).addDays(days);
}

int yearOfCommonEra(const QDateTime &date)
{
    return date.isValid() ? localDay(date).year() : 0;
}

int monthOfYear(const QDateTime &date)
{
    return date.isValid() ? localDay(date).month() : 0;
}

QDateTime nextWeekDay(const QDateTime &date, int weekDay, int hourOfDay)
{
    if (!date.isValid() || weekDay < 1 || weekDay > 7)
        return QDateTime();
    const int qtWeekDay = weekDay == 1 ? 7 : weekDay - 1;
    QDate day = localDay(date);
    day = day.addDays((qtWeekDay - day.dayOfWeek() + 7) % 7);
    QDateTime candidate = atHour(day, hourOfDay);
    // Invalid on a day that the zone skipped as a whole: the same weekday a week later.
    while (!candidate.isValid() || candidate <= date) {
        day = day.addDays(7);
        candidate = atHour(day, hourOfDay);
    }
    return candidate;
}

QDateTime firstWorkingDayInMonthWithHourOfDay(const QDateTime &date, int hourOfDay)
{
    if (!date.isValid())
        return QDateTime();
    const QDate any = localDay(date);
    QDate day(any.year(), any.month(), 1);
    while (!isWorkingDay(day))
        day = day.addDays(1);
    return atHour(day, hourOfDay);
}

QDateTime lastWorkingDayInMonthWithHourOfDay(const QDateTime &date, int hourOfDay)
{
    if (!date.isValid())
        return QDateTime();
    const QDate any = localDay(date);
    QDate day(any.year(), any.month(), any.daysInMonth());
    while (!isWorkingDay(day))
        day = day.addDays(-1);
    return atHour(day, hourOfDay);
}

} // namespace platform
