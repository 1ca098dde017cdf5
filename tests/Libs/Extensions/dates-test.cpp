/*
 * Checks how dates turn into day numbers, into ISO text and back, and into text for display.
 * Nearly everything rests on the local time zone, so expected values are built with Qt::LocalTime
 * instead of fixed instants, and days on which clocks change are among the inputs. The strict form
 * that the program writes and the looser forms that documents may hold are read by two different
 * functions, each tested with texts it must refuse.
 */
#include "Libs/Extensions/dates.h"
#include "Platform/Foundation/date-format.h"
#include "Platform/QebKit/qeb-dates.h"
#include "support/zone-changes.h"

#include <gtest/gtest.h>

TEST(Dates, DayNumbersOfTheFirstAndLastDayAndTheirInverse)
{
    for (int year : {1999, 2024, 2025}) {
        const QDateTime first = QDate(year, 1, 1).startOfDay(Qt::LocalTime);
        const QDateTime last = QDate(year, 12, 31).endOfDay(Qt::LocalTime);
        // A day number is the decimal reading of year, month and day: 2024 * 10000 + 101 is
        // 20240101.
        EXPECT_EQ(vqDayNumber(first), year * 10000 + 101);
        EXPECT_EQ(vqDayNumber(last), year * 10000 + 1231);
        // The time of day is lost on the way: the end of 31 December comes back as that day's
        // start.
        EXPECT_EQ(platform::dateFromDays(vqDayNumber(last)), QDate(year, 12, 31).startOfDay());
    }
    // An invalid date has the number 0, which no real day in this form can have.
    EXPECT_EQ(vqDayNumber(QDateTime()), 0);
}

TEST(Dates, ISOFormIsLocalWallClockWithALiteralZ)
{
    // Local midnight is not converted to UTC, in any zone (the date tests run in four).
    for (const QDate day : {QDate(2024, 1, 15), QDate(2024, 3, 31), QDate(2024, 10, 27)}) {
        // The March and October days are those on which Central European clocks change, so there
        // the offset at midnight differs from the one at noon.
        const QDateTime midnight = day.startOfDay(Qt::LocalTime);
        const QString text = vqISODateString(midnight);
        EXPECT_EQ(text, day.toString(Qt::ISODate) + QStringLiteral("T00:00:00.000Z"));
        // A UTC date is first turned into local time, so the same instant gives the same text
        // whichever way it is held.
        EXPECT_EQ(vqISODateString(midnight.toUTC()), text);
        const auto back = vqISODateFromString(text);
        ASSERT_TRUE(back) << text.toStdString();
        EXPECT_EQ(*back, midnight);
        EXPECT_EQ(back->toMSecsSinceEpoch(), midnight.toMSecsSinceEpoch());
    }
    const QDateTime withMillis(QDate(2025, 6, 30), QTime(23, 59, 58, 7), Qt::LocalTime);
    // Milliseconds are padded to three digits: 7 becomes ".007".
    EXPECT_EQ(vqISODateString(withMillis), "2025-06-30T23:59:58.007Z");
    EXPECT_EQ(vqISODateFromString(QStringLiteral("2025-06-30T23:59:58.007Z")), withMillis);
}

TEST(Dates, ISOFormRejectsOtherTexts)
{
    // Each text breaks one thing: no time, no milliseconds, no "Z", a month 13, or extra text at
    // the end.
    QStringList texts {"",
                       "2025-06-30",
                       "2025-06-30T23:59:58Z",
                       "2025-06-30T23:59:58.007",
                       "2025-13-01T00:00:00.000Z",
                       "2025-06-30T23:59:58.007Z junk"};
    // A local time that the zone skips, as Berlin skips 2024-03-31T02:30.
    for (const testenv::ZoneChange &change : testenv::localZoneChanges(
             QDate(1990, 1, 1).startOfDay(), QDate(2030, 1, 1).startOfDay())) {
        // Only a change to a larger offset skips wall-clock times; the other direction repeats
        // them, and a repeated time does exist.
        if (change.offsetAfter <= change.offsetBefore)
            continue;
        // Half the jump lands inside the gap: when clocks go from 02:00 to 03:00, 1800 of the 3600
        // seconds are added, which gives 02:30.
        const QDateTime inGap
            = change.wallClockBefore().addSecs((change.offsetAfter - change.offsetBefore) / 2);
        texts.append(inGap.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.000Z")));
        // One skipped time is enough. In a zone without such a change in these years the list
        // keeps just the fixed texts.
        break;
    }
    for (const QString &text : texts)
        EXPECT_FALSE(vqISODateFromString(text)) << text.toStdString();
}

// Document JSON takes the ISO 8601 forms people write; "Z" and no zone are local wall-clock
// time as the document form's own "Z" is, an offset is that instant.
TEST(Dates, DocumentDatesReadTheISOFormsPeopleWrite)
{
    const auto local = [](int day, int hour, int minute, int second = 0, int ms = 0) {
        return QDateTime(QDate(2024, 3, day), QTime(hour, minute, second, ms), Qt::LocalTime);
    };
    // An offset is subtracted to reach UTC, which can move the day: 23:30 at -05:00 is 04:30 UTC
    // on the 6th, and 10:00 at +0130 is 08:30. Fraction digits beyond milliseconds are cut off, so
    // .123456789 gives 123.
    const struct
    {
        const char *text;
        QDateTime expected;
    } cases[] = {
        {"2024-03-05T10:00:00.250Z", local(5, 10, 0, 0, 250)},
        {"2024-03-05", QDate(2024, 3, 5).startOfDay(Qt::LocalTime)},
        {"2024-03-05T10:00:00Z", local(5, 10, 0)},
        {"2024-03-05T10:00Z", local(5, 10, 0)},
        {"2024-03-05T10:00:07", local(5, 10, 0, 7)},
        {"2024-03-05 10:00:07.5", local(5, 10, 0, 7, 500)},
        {"2024-03-05T10:00:00.123456789Z", local(5, 10, 0, 0, 123)},
        {"2024-03-05T23:30:00-05:00", QDateTime(QDate(2024, 3, 6), QTime(4, 30), Qt::UTC)},
        {"2024-03-05T10:00:00+0130", QDateTime(QDate(2024, 3, 5), QTime(8, 30), Qt::UTC)},
        {"2024-03-05T10:00:00+02", QDateTime(QDate(2024, 3, 5), QTime(8, 0), Qt::UTC)},
    };
    for (const auto &c : cases) {
        const std::optional<QDateTime> read = vqDocumentDateFromString(QString::fromLatin1(c.text));
        ASSERT_TRUE(read) << c.text;
        EXPECT_EQ(read->toMSecsSinceEpoch(), c.expected.toMSecsSinceEpoch()) << c.text;
    }
    // Looser reading still needs two-digit months, days that exist, and hours and offsets in
    // range.
    for (const char *text : {"", "2024-3-5", "2024-02-30", "2024-03-05T25:00:00Z", "05.03.2024",
                             "2024-03-05T10:00:00+25:00", "2024-03-05T10:00:00Z junk", "today"})
        EXPECT_FALSE(vqDocumentDateFromString(QString::fromLatin1(text))) << text;
}

TEST(Dates, FormattedUsesThePatternAndDefaultsToUSEnglish)
{
    const QDateTime date(QDate(2024, 12, 31), QTime(9, 0), Qt::LocalTime);
    // 1 January 2025 is a Wednesday, and US weeks start on Sunday, so this Tuesday already belongs
    // to week 1 of the new year.
    EXPECT_EQ(vqFormatted(date, QStringLiteral("EEEE, ww, qq")), "Tuesday, 01, 04");
    EXPECT_EQ(vqFormatted(date, QStringLiteral("EEEE"), QStringLiteral("de_DE")), "Dienstag");
    EXPECT_EQ(vqFormatted(date, QStringLiteral("yyyy-MM-dd")), "2024-12-31");
}

TEST(Dates, PeriodNames)
{
    const QMap<int, QStringList> &names = vqPeriodNames();
    // The key is the length of a period in months, so each list has 12 divided by its key names:
    // 12, 4, 3 and 2.
    EXPECT_EQ(names.keys(), (QList<int> {1, 3, 4, 6}));
    EXPECT_EQ(names[1].size(), 12);
    EXPECT_EQ(names[3].size(), 4);
    EXPECT_EQ(names[4], (QStringList {"1st trimester", "2nd trimester", "3rd trimester"}));
    EXPECT_EQ(names[6], (QStringList {"1st semester", "2nd semester"}));
    EXPECT_EQ(names[1], platform::monthSymbols(platform::currentLocaleName()));
    EXPECT_EQ(names[3], platform::quarterSymbols(platform::currentLocaleName()));
    // Equal addresses show that repeated calls share one map, so a reference to it can be kept.
    EXPECT_EQ(&vqPeriodNames(), &names);
}
