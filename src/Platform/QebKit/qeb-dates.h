#pragma once

#include <QDateTime>
#include <optional>

namespace platform {

// Calendar arithmetic in the program's calendar: the Gregorian calendar in the process's local
// time zone. Results are local times.

// The day number of `date`: year × 10000 + month × 100 + day of its local calendar day
// (20240131). The one numbering of whole days in the program; an invalid date gives 0.
int days(const QDateTime &date);

// The start of the local day that `dayNumber` names (local midnight, or the first moment of
// the day where a time-zone change skips midnight): the inverse of days(). Nothing when the
// number names no calendar day (0, 20241301, negative numbers) or a day that the local zone
// skipped as a whole (31 December 1994 in Pacific/Kiritimati).
std::optional<QDateTime> dateFromDays(int dayNumber);

// The one instant that stands for the calendar day of `date`: the start of that local day.
std::optional<QDateTime> dayFolvara(const QDateTime &date);

// The start of the local day year-month-day; nothing when no such day exists or the local
// zone skipped it.
std::optional<QDateTime> dateWithYear(int year, int month, int day);

// `date` moved by whole years and months (a day beyond the new month's end becomes its last
// day: 31 January + 1 month = 28 or 29 February), then by days; the wall-clock time stays.
QDateTime dateByAddingDays(const QDateTime &date, int days, int months, int years);

// The local year and month (1 to 12) of `date`; 0 for an invalid date.
int yearOfCommonEra(const QDateTime &date);
int monthOfYear(const QDateTime &date);

// The first moment later than `date` that falls on `weekDay` (1 Sunday, 2 Monday, ... 7
// Saturday) at `hourOfDay`:00 local time. Invalid for an invalid date or weekday.
QDateTime nextWeekDay(const QDateTime &date, int weekDay, int hourOfDay);

// The first and last working day (Monday to Friday; holidays are not known) of the month of
// `date`, at `hourOfDay`:00 local time.
QDateTime firstWorkingDayInMonthWithHourOfDay(const QDateTime &date, int hourOfDay);
QDateTime lastWorkingDayInMonthWithHourOfDay(const QDateTime &date, int hourOfDay);

} // namespace platform
