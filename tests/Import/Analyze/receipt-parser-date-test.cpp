/*
 * Checks which dates are found in text, in which order day and month are read, and where each
 * match lies. daysIn() turns the results into plain days for most tests and requires midnight as
 * the time of each. Expected years for two-digit input come from twoDigit(), so the table of
 * notations holds in whatever year the tests run, while the century rule has a test of its own
 * with fixed reference years.
 */
#include "Import/Analyze/receipt-parser-date.h"
#include "Javascript/qt-printers.h"

#include <gtest/gtest.h>

namespace {
QList<QDate> daysIn(const QString &text, bool modeUSA)
{
    QList<QDate> days;
    for (const QDateTime &date : QKReceiptParserDate::findDatesInText(text, modeUSA)) {
        EXPECT_EQ(date.time(), QTime(0, 0));
        days.append(date.date());
    }
    return days;
}

int twoDigit(int year)
{
    // Uses the function under test with today's year, so it shows only that the search applies the
    // same rule, not that the rule is right.
    return QKReceiptParserDate::fullYear(year, QDate::currentDate().year());
}
} // namespace

TEST(ReceiptParserDateTest, TwoDigitYearsReachOneYearAhead)
{
    // Seen from 2026, 28 would lie two years ahead as 2028 and so becomes 1928, while 27 is just
    // one year ahead and stays 2027.
    EXPECT_EQ(QKReceiptParserDate::fullYear(28, 2026), 1928);
    EXPECT_EQ(QKReceiptParserDate::fullYear(27, 2026), 2027);
    EXPECT_EQ(QKReceiptParserDate::fullYear(24, 2026), 2024);
    EXPECT_EQ(QKReceiptParserDate::fullYear(0, 2026), 2000);
    EXPECT_EQ(QKReceiptParserDate::fullYear(0, 2099), 2000);
    EXPECT_EQ(QKReceiptParserDate::fullYear(50, 2099), 1950);
    // A year that already has four digits passes through unchanged.
    EXPECT_EQ(QKReceiptParserDate::fullYear(2024, 2026), 2024);
}

TEST(ReceiptParserDateTest, ReadsTheUsualNotations)
{
    const QDate lastOfYear(2024, 12, 31);
    const QDate fifthOfJanuary(2024, 1, 5);
    // The two modes part only at slashes: "03/04/2024" is 3 April in European reading and 4 March
    // in American. Dots and dashes put the day before the month in both, unless the year leads. A
    // dashed date needs a four-digit year, so "31-12-24" gives nothing, and a further digit at
    // either end, as in "131.12.2024", rules the match out.
    const struct
    {
        const char *text;
        QList<QDate> european;
        QList<QDate> usa;
    } cases[] = {
        {"31.12.2024", {lastOfYear}, {lastOfYear}},
        {"1.2.24", {QDate(twoDigit(24), 2, 1)}, {QDate(twoDigit(24), 2, 1)}},
        {"1.2.28", {QDate(twoDigit(28), 2, 1)}, {QDate(twoDigit(28), 2, 1)}},
        {"1.2.27", {QDate(twoDigit(27), 2, 1)}, {QDate(twoDigit(27), 2, 1)}},
        {"2024-12-31 and 31-12-2024", {lastOfYear, lastOfYear}, {lastOfYear, lastOfYear}},
        {"31-12-24", {}, {}},
        {"03/04/2024", {QDate(2024, 4, 3)}, {QDate(2024, 3, 4)}},
        {"January 5th, 2024", {fifthOfJanuary}, {fifthOfJanuary}},
        {"5 Jan. 2024", {fifthOfJanuary}, {fifthOfJanuary}},
        {"5. Oktober 2024", {QDate(2024, 10, 5)}, {QDate(2024, 10, 5)}},
        {"5 Jan '24 / 5 Jan ’24",
         {QDate(twoDigit(24), 1, 5), QDate(twoDigit(24), 1, 5)},
         {QDate(twoDigit(24), 1, 5), QDate(twoDigit(24), 1, 5)}},
        {"31.12 24", {QDate(twoDigit(24), 12, 31)}, {QDate(twoDigit(24), 12, 31)}},
        {"131.12.2024", {}, {}},
        {"31.12.20245", {}, {}},
        {"5 MARCH 2024", {QDate(2024, 3, 5)}, {QDate(2024, 3, 5)}},
        {"0kt 3, 2024", {QDate(2024, 10, 3)}, {QDate(2024, 10, 3)}},
        // Dutch month names (a Dutch invoice: "Factuurdatum: 29 maart 2014")
        {"29 maart 2014, 1 mei 2014",
         {QDate(2014, 3, 29), QDate(2014, 5, 1)},
         {QDate(2014, 3, 29), QDate(2014, 5, 1)}},
        {"", {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(daysIn(QString::fromUtf8(c.text), false), c.european);
        EXPECT_EQ(daysIn(QString::fromUtf8(c.text), true), c.usa);
    }
}

TEST(ReceiptParserDateTest, MonthNamesMatchPrecomposedAndDecomposed)
{
    const QDate march(2024, 3, 5);
    for (const QString &text :
         {QStringLiteral("5. M\u00e4rz 2024"), QStringLiteral("5. Ma\u0308rz 2024"),
          QStringLiteral("5 M\u00c4RZ 2024"), QStringLiteral("5 MA\u0308RZ 2024"),
          QStringLiteral("5 m\u00e4r 2024"), QStringLiteral("5. d\u00e9c. 2024"),
          QStringLiteral("5 de\u0301cembre 2024")}) {
        SCOPED_TRACE(text.toStdString());
        const QList<QDate> days = daysIn(text, false);
        ASSERT_EQ(days.size(), 1);
        EXPECT_EQ(days[0].day(), 5);
        EXPECT_EQ(days[0].year(), 2024);
        // Of these texts only the December ones contain a "c", so that letter tells which month to
        // expect.
        EXPECT_EQ(days[0].month(), text.contains(u'c') ? 12 : 3);
    }
    EXPECT_EQ(daysIn(QStringLiteral("5. M\u00e4rz 2024"), false), QList<QDate>({march}));
}

TEST(ReceiptParserDateTest, DaysThatDoNotExistGiveNothing)
{
    // April has no 31st and 2023 no 29 February. Neither stops the search, which goes on to the
    // leap day of 2024.
    EXPECT_EQ(daysIn(QStringLiteral("31.04.2024 29.02.2023 29.02.2024"), false),
              QList<QDate>({QDate(2024, 2, 29)}));
}

TEST(ReceiptParserDateTest, RangesReferToTheTextAsGiven)
{
    // "İ" lower-cases to two code units; the ranges must not move.
    const QString text = QStringLiteral("\u0130 vom 1.2.2024 bis 3. MÄRZ 2024");
    QStringList matched;
    const QList<QDateTime> dates = QKReceiptParserDate::findDatesInText(
        text, false, [&](const QString &searched, platform::TextRange range, const QDateTime &) {
            EXPECT_EQ(searched, text);
            // Cutting the match out of the original text exposes a shifted range: the first date
            // starts at 6, but would start at 7 in a lower-cased copy.
            matched.append(text.mid(range.location, range.length));
        });
    EXPECT_EQ(dates.size(), 2);
    EXPECT_EQ(matched, QStringList({QStringLiteral("1.2.2024"), QStringLiteral("3. MÄRZ 2024")}));
}
