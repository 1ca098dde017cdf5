/*
 * Checks the rate table's parsing and cross rates, and the conversion between moments and day
 * texts. Everything works on literal strings and fixed dates, without a server or cache.
 */
#include "SidebarRight/rate-day.h"
#include "SidebarRight/rate-table.h"
#include "SidebarRight/rate-test-values.h"

#include <gtest/gtest.h>

using platform::Decimal;
using ratetest::dec;

namespace {

const QString base = QStringLiteral("EUR");

} // namespace

// Values are units per one EUR, so a rate is the target's value divided by the source's: USD to
// CHF is 5 / 1.25 = 4, and USD to EUR is 1 / 1.25 = 0.8.
TEST(RateTable, CrossRatesCountTheBaseCurrencyAsOne)
{
    const RateTable table = RateTable::parse(QStringLiteral("USD\t1.25\nCHF\t5\n"));
    const struct
    {
        const char *from;
        const char *to;
        const char *rate;
    } cases[] = {
        {"USD", "EUR", "0.8"},  {"EUR", "USD", "1.25"}, {"USD", "CHF", "4"},
        {"CHF", "USD", "0.25"}, {"USD", "USD", "1"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(table.crossRate(QString::fromLatin1(c.from), QString::fromLatin1(c.to), base),
                  dec(c.rate))
            << c.from << " → " << c.to;
    }
}

// Text, zero and negative values count as missing, and codes match exactly, so "usd" finds neither
// "USD" nor "usd-lower". Bad lines do not spoil the good one, whose rate is still 0.8.
TEST(RateTable, AMissingOrUnreadableCurrencyHasNoRate)
{
    const RateTable table = RateTable::parse(
        QStringLiteral("USD\t1.25\r\nJPY\tabc\nZAR\t0\nSEK\t-3\nno tab here\nusd-lower\t9\n"));
    for (const char *code : {"GBP", "JPY", "ZAR", "SEK", "usd"})
        EXPECT_EQ(table.crossRate(QString::fromLatin1(code), base, base), std::nullopt) << code;
    // Without a known base currency, the base is missing too.
    EXPECT_EQ(table.crossRate(QStringLiteral("USD"), base, QString()), std::nullopt);
    EXPECT_EQ(table.crossRate(QStringLiteral("USD"), base, base), dec("0.8"));
}

// A second tab ends the value, and spaces around it are ignored. USD appears as 2 and then 1.25,
// and the later line counts.
TEST(RateTable, LinesSplitOnAnyNewlineAndTheLastRepeatWins)
{
    const RateTable table = RateTable::parse(
        QStringLiteral("USD\t2\textra field\u2028CHF\t4\rUSD\t1.25\u0085GBP\t 0.5 \n\n"));
    EXPECT_EQ(table.value(QStringLiteral("USD"), base), dec("1.25"));
    EXPECT_EQ(table.value(QStringLiteral("CHF"), base), dec("4"));
    EXPECT_EQ(table.value(QStringLiteral("GBP"), base), dec("0.5"));
    EXPECT_TRUE(RateTable::parse(QStringLiteral("<html>\nnot a table</html>")).isEmpty());
}

TEST(RateDay, TheDayTextIsTheLocalCalendarDay)
{
    // In Europe/Berlin local midnight is the previous day in UTC, in America/Los_Angeles the
    // day's last local moments are the next day in UTC: each stays the local day.
    const QDate day(2026, 6, 15);
    const QDateTime midnight(day, QTime(0, 0), Qt::LocalTime);
    for (const QDateTime &moment : {midnight, day.endOfDay(Qt::LocalTime)}) {
        EXPECT_EQ(rateDayText(moment), u"2026-06-15");
        EXPECT_EQ(rateDayText(moment.toUTC()), u"2026-06-15");
    }
    EXPECT_EQ(rateDayStart(QStringLiteral("2026-06-15")), midnight);
}

// The text must have the full padded form and name a real date, so "2026-02-30" fails despite its
// correct shape.
TEST(RateDay, OnlyExactDayTextsNameADay)
{
    for (const char *text : {"", "2026-6-15", "2026-06-15 ", "../2026-06-15", "2026-02-30", "x"})
        EXPECT_EQ(rateDayStart(QString::fromLatin1(text)), std::nullopt) << text;
}
