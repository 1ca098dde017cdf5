#include "Platform/QebKit/qeb-dates.h"
#include "support/zone-changes.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {
QDateTime local(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
}
} // namespace

// Every day of a leap year and the days around each change of the local zone in 35 years:
// ctest runs this in Europe/Berlin, UTC, America/Los_Angeles and Pacific/Kiritimati (which
// skipped 31 December 1994).
TEST(QebDates, DayNumbersRoundTripThroughEveryDayOfALeapYear)
{
    QList<QDate> daysToCheck;
    for (QDate day(2024, 1, 1); day.year() == 2024; day = day.addDays(1))
        daysToCheck.append(day);
    QList<QDate> skipped;
    const auto changes = testenv::localZoneChanges(local(1990, 1, 1), local(2025, 1, 1));
    for (const testenv::ZoneChange &change : changes) {
        const QDate last = change.at.addMSecs(-1).toLocalTime().date();
        const QDate first = change.at.toLocalTime().date();
        daysToCheck << last.addDays(-1) << last << first << first.addDays(1);
        for (QDate day = last.addDays(1); day < first; day = day.addDays(1))
            skipped.append(day);
    }
    for (const QDate day : daysToCheck) {
        const int number = day.year() * 10000 + day.month() * 100 + day.day();
        const auto start = dateFromDays(number);
        ASSERT_TRUE(start) << number;
        ASSERT_TRUE(start->isValid()) << number;
        EXPECT_EQ(start->date(), day);
        EXPECT_EQ(days(*start), number);
        // The first moment of the day: the millisecond before belongs to an earlier day.
        EXPECT_LT(days(start->addMSecs(-1)), number);
        // Any moment of the day belongs to the same number, the last millisecond included.
        EXPECT_EQ(days(day.endOfDay(Qt::LocalTime)), number);
        EXPECT_EQ(days(day.endOfDay(Qt::LocalTime).toUTC()), number);
        EXPECT_EQ(dayFolvara(day.endOfDay(Qt::LocalTime).addSecs(-8 * 3600)), start);
    }
    // A day that no moment belongs to has no start.
    for (const QDate day : skipped) {
        EXPECT_FALSE(dateFromDays(day.year() * 10000 + day.month() * 100 + day.day()))
            << day.toString().toStdString();
        EXPECT_FALSE(dateWithYear(day.year(), day.month(), day.day()));
    }
}

TEST(QebDates, DayNumberEdges)
{
    EXPECT_EQ(days(local(2025, 1, 1)), 20250101);
    EXPECT_EQ(days(local(2025, 12, 31, 23, 59)), 20251231);
    EXPECT_EQ(days(QDateTime()), 0);
    for (int bad : {0, -20240101, 20241301, 20240230, 20230229, 20240100, 99})
        EXPECT_FALSE(dateFromDays(bad)) << bad;
    EXPECT_FALSE(dayFolvara(QDateTime()));
    EXPECT_EQ(dateWithYear(2024, 2, 29), local(2024, 2, 29));
    EXPECT_FALSE(dateWithYear(2023, 2, 29));
}

TEST(QebDates, CalendarArithmetic)
{
    EXPECT_EQ(dateByAddingDays(local(2024, 1, 31, 9), 0, 1, 0), local(2024, 2, 29, 9));
    EXPECT_EQ(dateByAddingDays(local(2024, 2, 29), 0, 0, 1), local(2025, 2, 28));
    EXPECT_EQ(dateByAddingDays(local(2024, 3, 1), -1, 0, 0), local(2024, 2, 29));
    // Across a change of the zone's offset the wall-clock time stays: in Berlin 23 hours
    // later over the spring change, 25 over the autumn one.
    for (const testenv::ZoneChange &change :
         testenv::localZoneChanges(local(2024, 1, 1), local(2025, 1, 1))) {
        const QDate day = change.at.toLocalTime().date();
        const QDateTime before(day.addDays(-1), QTime(12, 0), Qt::LocalTime);
        const QDateTime after = dateByAddingDays(before, 1, 0, 0);
        EXPECT_EQ(after, QDateTime(day, QTime(12, 0), Qt::LocalTime));
        EXPECT_EQ(before.secsTo(after), 24 * 3600 - (change.offsetAfter - change.offsetBefore));
    }
    EXPECT_EQ(yearOfCommonEra(local(2024, 12, 31, 23, 30)), 2024);
    EXPECT_EQ(monthOfYear(local(2024, 12, 31, 23, 30)), 12);
    EXPECT_EQ(monthOfYear(local(2024, 12, 31, 23, 30).toUTC()), 12);
    EXPECT_EQ(monthOfYear(QDateTime()), 0);
}

TEST(QebDates, NextWeekDayIsStrictlyLater)
{
    const int monday = 2;
    const int friday = 6;
    EXPECT_EQ(nextWeekDay(local(2024, 6, 5, 12), monday, 10), local(2024, 6, 10, 10));
    EXPECT_EQ(nextWeekDay(local(2024, 6, 10, 9), monday, 10), local(2024, 6, 10, 10));
    EXPECT_EQ(nextWeekDay(local(2024, 6, 10, 10), monday, 10), local(2024, 6, 17, 10));
    EXPECT_EQ(nextWeekDay(local(2024, 6, 10, 10), friday, 10), local(2024, 6, 14, 10));
    EXPECT_EQ(nextWeekDay(local(2024, 6, 9, 11), 1, 10), local(2024, 6, 16, 10)); // Sunday
    EXPECT_FALSE(nextWeekDay(local(2024, 6, 9), 0, 10).isValid());
    EXPECT_FALSE(nextWeekDay(local(2024, 6, 9), 8, 10).isValid());
}

TEST(QebDates, WorkingDaysOfAMonth)
{
    struct Case
    {
        QDateTime any;
        QDateTime first;
        QDateTime last;
    };
    const Case cases[] = {
        {local(2024, 6, 15), local(2024, 6, 3, 10), local(2024, 6, 28, 10)}, // Sat 1st, Sun 30th
        {local(2024, 3, 31, 23), local(2024, 3, 1, 10), local(2024, 3, 29, 10)},
        {local(2024, 2, 1), local(2024, 2, 1, 10), local(2024, 2, 29, 10)},
        {local(2025, 11, 30), local(2025, 11, 3, 10), local(2025, 11, 28, 10)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(firstWorkingDayInMonthWithHourOfDay(c.any, 10), c.first)
            << c.any.toString().toStdString();
        EXPECT_EQ(lastWorkingDayInMonthWithHourOfDay(c.any, 10), c.last)
            << c.any.toString().toStdString();
    }
}
