#include "Platform/Foundation/date-format.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using platform::formatDate;
using platform::parseDate;

namespace {
// Tuesday 31 December 2024, 18:05:09.042 local time: in ISO week 1 of 2025 and in US week 1.
QDateTime newYearsEve()
{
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
    EXPECT_EQ(formatDate(sunday, QStringLiteral("w"), QStringLiteral("en_US")), "2");
    EXPECT_EQ(formatDate(sunday, QStringLiteral("w"), QStringLiteral("de_DE")), "1");
}

TEST(DateFormat, WritesLocalWallClockWhateverTheDateTimeSpec)
{
    const QDateTime local(QDate(2024, 7, 1), QTime(0, 0), Qt::LocalTime);
    EXPECT_EQ(formatDate(local.toUTC(), QStringLiteral("yyyy-MM-dd HH:mm")),
              formatDate(local, QStringLiteral("yyyy-MM-dd HH:mm")));
    EXPECT_EQ(formatDate(local, QStringLiteral("HH:mm")), "00:00");
}

TEST(DateFormat, InvalidInputGivesEmptyOrNothing)
{
    EXPECT_EQ(formatDate(QDateTime(), QStringLiteral("yyyy")), QString());
    const QString locale = QStringLiteral("en_US_POSIX");
    const QString pattern = QStringLiteral("yyyy-MM-dd");
    EXPECT_FALSE(parseDate(QStringLiteral("2024-02-30"), pattern, locale));
    EXPECT_FALSE(parseDate(QStringLiteral("2024-01-01 trailing"), pattern, locale));
    EXPECT_FALSE(parseDate(QString(), pattern, locale));
    const auto parsed = parseDate(QStringLiteral("2024-02-29"), pattern, locale);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, QDate(2024, 2, 29).startOfDay(Qt::LocalTime));
}

TEST(DateFormat, LocaleSymbols)
{
    EXPECT_EQ(platform::localeName(QLocale::c()), "en_US_POSIX");
    EXPECT_EQ(platform::localeName(QLocale(QLocale::German, QLocale::Germany)), "de_DE");
    const QStringList months = platform::monthSymbols(QStringLiteral("en_US_POSIX"));
    ASSERT_EQ(months.size(), 12);
    EXPECT_EQ(months.first(), "January");
    EXPECT_EQ(months.last(), "December");
    EXPECT_EQ(platform::quarterSymbols(QStringLiteral("en_US")),
              (QStringList {"1st quarter", "2nd quarter", "3rd quarter", "4th quarter"}));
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
