/*
 * Checks the writing and parsing of dates, by Unicode patterns and by the locale's own styles,
 * along with the month, quarter and AM/PM names. The dates are built in local time and written as
 * local wall clock time, so the expected texts do not depend on the machine's time zone. Invalid
 * dates give an empty string when written, and unreadable text gives no value when parsed.
 */
#include "Platform/Foundation/date-format.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using platform::formatDate;
using platform::parseDate;

namespace {
// Tuesday 31 December 2024, 18:05:09.042 local time: in ISO week 1 of 2025 and in US week 1.
QDateTime newYearsEve()
{
    // The minute, second and milliseconds are short on purpose: 5, 9 and 42 have to be padded to
    // 05, 09 and 042.
    return QDateTime(QDate(2024, 12, 31), QTime(18, 5, 9, 42), Qt::LocalTime);
}
} // namespace

TEST(DateFormat, PatternsAreUnicodeDatePatterns)
{
    struct Case
    {
        const char *pattern;
        std::optional<QString> locale;
        const char *expected;
    };
    // Repeated letters set the width: ww pads week 1 to 01, qq pads quarter 4 to 04, EEEE and MMMM
    // write the full name and MMM the short one. Cases without a locale expect English.
    const Case cases[] = {
        {"yyyy-MM-dd HH:mm:ss.SSS", std::nullopt, "2024-12-31 18:05:09.042"},
        {"ww", std::nullopt, "01"}, // en_US weeks: the week holding 1 January
        {"ww", QStringLiteral("de_DE"), "01"},
        {"qq", std::nullopt, "04"},
        {"EEEE", std::nullopt, "Tuesday"},
        {"EEEE", QStringLiteral("de_DE"), "Dienstag"},
        {"MMMM yyyy", QStringLiteral("fr_FR"), "décembre 2024"},
        {"d. MMM", QStringLiteral("de_DE"), "31. Dez."},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(formatDate(newYearsEve(), QString::fromUtf8(c.pattern), c.locale),
                  QString::fromUtf8(c.expected))
            << c.pattern << " " << c.locale.value_or(QStringLiteral("-")).toStdString();
    }
}

TEST(DateFormat, WeekNumbersFollowTheLocale)
{
    // Sunday 5 January 2025: US week 2 (weeks start on Sunday), German ISO week 1.
    const QDateTime sunday(QDate(2025, 1, 5), QTime(12, 0), Qt::LocalTime);
    // The US week 1 runs from Sunday 29 December to Saturday 4 January, so this day opens week 2.
    // ISO weeks run from Monday to Sunday, so the same day closes week 1.
    EXPECT_EQ(formatDate(sunday, QStringLiteral("w"), QStringLiteral("en_US")), "2");
    EXPECT_EQ(formatDate(sunday, QStringLiteral("w"), QStringLiteral("de_DE")), "1");
}

TEST(DateFormat, WritesLocalWallClockWhateverTheDateTimeSpec)
{
    const QDateTime local(QDate(2024, 7, 1), QTime(0, 0), Qt::LocalTime);
    // toUTC() keeps the moment but changes the fields. Two hours east of UTC, midnight on 1 July
    // reads 22:00 on 30 June, and writing those fields would give the wrong day.
    EXPECT_EQ(formatDate(local.toUTC(), QStringLiteral("yyyy-MM-dd HH:mm")),
              formatDate(local, QStringLiteral("yyyy-MM-dd HH:mm")));
    EXPECT_EQ(formatDate(local, QStringLiteral("HH:mm")), "00:00");
}

TEST(DateFormat, InvalidInputGivesEmptyOrNothing)
{
    EXPECT_EQ(formatDate(QDateTime(), QStringLiteral("yyyy")), QString());
    const QString locale = QStringLiteral("en_US_POSIX");
    const QString pattern = QStringLiteral("yyyy-MM-dd");
    // 30 February must be refused, not rolled over to 1 March.
    EXPECT_FALSE(parseDate(QStringLiteral("2024-02-30"), pattern, locale));
    // The pattern has to account for the whole text, not just its beginning.
    EXPECT_FALSE(parseDate(QStringLiteral("2024-01-01 trailing"), pattern, locale));
    EXPECT_FALSE(parseDate(QString(), pattern, locale));
    const auto parsed = parseDate(QStringLiteral("2024-02-29"), pattern, locale);
    ASSERT_TRUE(parsed);
    // A pattern without a time gives the start of the day. startOfDay() is used because some time
    // zones skip midnight when clocks change.
    EXPECT_EQ(*parsed, QDate(2024, 2, 29).startOfDay(Qt::LocalTime));
}

TEST(DateFormat, LocaleSymbols)
{
    EXPECT_EQ(platform::localeName(QLocale::c()), "en_US_POSIX");
    EXPECT_EQ(platform::localeName(QLocale(QLocale::German, QLocale::Germany)), "de_DE");
    const QStringList months = platform::monthSymbols(QStringLiteral("en_US_POSIX"));
    // Stops the test here on a wrong size, since first() and last() need a list that is not empty.
    ASSERT_EQ(months.size(), 12);
    EXPECT_EQ(months.first(), "January");
    EXPECT_EQ(months.last(), "December");
    EXPECT_EQ(platform::quarterSymbols(QStringLiteral("en_US")),
              (QStringList {"1st quarter", "2nd quarter", "3rd quarter", "4th quarter"}));
    // The list counts from 0, so index 2 is March.
    EXPECT_EQ(platform::monthSymbols(QStringLiteral("de_DE")).at(2), "März");
}

TEST(DateFormat, DateStylesAreTheLocalesOwn)
{
    using platform::DateStyle;
    EXPECT_EQ(platform::formatDateInStyle(newYearsEve(), DateStyle::shortStyle, false,
                                          QStringLiteral("de_DE")),
              QStringLiteral("31.12.24"));
    EXPECT_EQ(platform::formatDateInStyle(newYearsEve(), DateStyle::shortStyle, false,
                                          QStringLiteral("en_US")),
              QStringLiteral("12/31/24"));
    EXPECT_EQ(platform::formatDateInStyle(QDateTime(), DateStyle::mediumStyle, false), QString());
}

// The web views write dates from the handed-over pattern and names; written with them, a date
// must read as the style writes it, in every locale.
TEST(DateFormat, ShortStylePatternsWriteWhatTheStylesWrite)
{
    // A one-digit day and month show which locales pad them, and an hour after noon tells 15:04
    // from 3:04 PM.
    const QDateTime afternoon(QDate(2025, 1, 5), QTime(15, 4), Qt::LocalTime);
    struct Case
    {
        const char *locale;
        const char *date;
        const char *moment;
    };
    // en_US sets a narrow no-break space, U+202F, before PM; an ordinary space would not match. A
    // null moment means that no fixed text is expected for date and time.
    const Case cases[] = {
        {"en_US", "1/5/25", "1/5/25, 3:04\u202FPM"},
        {"de_DE", "05.01.25", "05.01.25, 15:04"},
        {"fr_FR", "05/01/2025", "05/01/2025 15:04"},
        {"en_US_POSIX", "1/5/25", nullptr},
        {"ja_JP", "2025/01/05", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.locale);
        const QString locale = QString::fromLatin1(c.locale);
        const QString date = platform::formatDateInStyle(afternoon, platform::DateStyle::shortStyle,
                                                         false, locale);
        const QString moment = platform::formatShortDateTime(afternoon, locale);
        EXPECT_EQ(date, QString::fromUtf8(c.date));
        if (c.moment) {
            EXPECT_EQ(moment, QString::fromUtf8(c.moment));
        }
        // The pattern goes back in with the locale it came from. This comparison also runs for the
        // locales without a fixed moment, so their patterns are still held to the style's output.
        EXPECT_EQ(formatDate(afternoon, platform::shortStylePattern(false, locale), locale), date);
        EXPECT_EQ(formatDate(afternoon, platform::shortStylePattern(true, locale), locale), moment);
    }
    // The seconds are written even when they are zero.
    EXPECT_EQ(platform::formatMediumTime(afternoon, QStringLiteral("de_DE")), "15:04:00");
    EXPECT_EQ(platform::formatMediumTime(afternoon, QStringLiteral("en_US")),
              QString::fromUtf8("3:04:00\u202FPM"));
    EXPECT_EQ(platform::formatShortDateTime(QDateTime()), QString());
    EXPECT_EQ(platform::formatMediumTime(QDateTime()), QString());
    // März stays whole in the short list too, while December is cut to "Dez." in the pattern test
    // above.
    EXPECT_EQ(platform::shortMonthSymbols(QStringLiteral("de_DE")).at(2), "März");
    EXPECT_EQ(platform::amPmSymbols(QStringLiteral("en_US")), (QStringList {"AM", "PM"}));
}
