#include "Platform/QebKit/qeb-dates.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {
QDateTime local(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
}
} // namespace

// ctest runs this in Europe/Berlin: 2024 has 23- and 25-hour days on 31 March and 27 October.
TEST(QebDates, DayNumbersRoundTripThroughEveryDayOfALeapYear)
{
    ASSERT_NE(local(2024, 1, 15).offsetFromUtc(), local(2024, 7, 15).offsetFromUtc())
        << "needs a time zone with daylight saving time";
    for (QDate day(2024, 1, 1); day.year() == 2024; day = day.addDays(1)) {
        const int number = day.year() * 10000 + day.month() * 100 + day.day();
        const auto start = dateFromDays(number);
        ASSERT_TRUE(start) << number;
        EXPECT_EQ(start->date(), day);
        EXPECT_EQ(start->time(), QTime(0, 0));
        EXPECT_EQ(days(*start), number);
        // Any moment of the day belongs to the same number, the last millisecond included.
        EXPECT_EQ(days(day.endOfDay(Qt::LocalTime)), number);
        EXPECT_EQ(days(day.endOfDay(Qt::LocalTime).toUTC()), number);
        EXPECT_EQ(dayFolvara(local(day.year(), day.month(), day.day(), 15, 30)), start);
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
    // Across the spring change the wall-clock time stays: 23 hours later.
    const QDateTime before = local(2024, 3, 30, 10);
    const QDateTime after = dateByAddingDays(before, 1, 0, 0);
    EXPECT_EQ(after, local(2024, 3, 31, 10));
    EXPECT_EQ(before.secsTo(after), 23 * 3600);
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
