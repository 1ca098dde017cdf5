// The VAT advance return handed to the tax application: period, codes and the file.
#include "Platform/Archive/property-list.h"
#include "Platform/Foundation/user-defaults.h"
#include "Web/Vue/Dashboard/tax-hand-off.h"
#include "support/decimal-literal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

using testsupport::dec;

// Noon keeps the date well away from midnight, so a shift of a few hours could not move it into
// another day or month.
QDateTime day(int year, int month, int dayOfMonth)
{
    return QDateTime(QDate(year, month, dayOfMonth), QTime(12, 0));
}

// `credit` keeps its default here, while income() sets it to true; that flag is what tells the two
// kinds apart. The tax defaults to zero for the period test, where amounts do not matter.
TaxHandOffDocument expense(const QDateTime &date, const char *tax = "0")
{
    TaxHandOffDocument document;
    document.significantDate = date;
    document.tax = dec(tax);
    return document;
}

// `details` maps a tax rate written as text, such as "19", to the tax at that rate. The rate
// decides which code the net amount is added to.
TaxHandOffDocument income(const QDateTime &date, QMap<QString, platform::Decimal> details,
                          const char *net, const char *tax)
{
    TaxHandOffDocument document;
    document.significantDate = date;
    document.credit = true;
    document.taxDetails = std::move(details);
    document.net = dec(net);
    document.tax = dec(tax);
    return document;
}

} // namespace

TEST(TaxHandOff, ThePeriodFollowsTheMonthsAndQuartersOfTheDates)
{
    struct Case
    {
        // The names give the order in the list, not in time: the last case passes 30 November
        // before 1 November and still expects "11".
        QDateTime first, last;
        const char *period;
        const char *year;
    };
    // A single month gives its number without a leading zero, so March is "3". First to last month
    // of a quarter gives 41 to 44, so July to September is "43". February to May is neither and
    // gives an empty period. From December 2025 to January 2026 the period is empty too, and the
    // year is that of the later date.
    const QList<Case> cases {
        {day(2026, 3, 1), day(2026, 3, 31), "3", "2026"},
        {day(2026, 7, 1), day(2026, 9, 30), "43", "2026"},
        {day(2026, 10, 1), day(2026, 12, 31), "44", "2026"},
        {day(2026, 1, 1), day(2026, 3, 31), "41", "2026"},
        {day(2026, 2, 1), day(2026, 5, 31), "", "2026"},
        {day(2025, 12, 15), day(2026, 1, 10), "", "2026"},
        {day(2026, 11, 30), day(2026, 11, 1), "11", "2026"},
    };
    for (const Case &c : cases) {
        const auto figures = TaxHandOff::figures({expense(c.first), expense(c.last)});
        ASSERT_TRUE(figures);
        EXPECT_EQ(figures->period, QString::fromLatin1(c.period))
            << c.first.toString().toStdString();
        EXPECT_EQ(figures->year, QString::fromLatin1(c.year)) << c.first.toString().toStdString();
    }
    // Documents without a date are left out; with none at all there is no return.
    EXPECT_FALSE(TaxHandOff::figures({}));
    // A document with no date counts as none, so this list gives no figures, like the empty one.
    // In the next check the dated document alone sets the period, April or "4".
    EXPECT_FALSE(TaxHandOff::figures({TaxHandOffDocument {}}));
    EXPECT_EQ(TaxHandOff::figures({TaxHandOffDocument {}, expense(day(2026, 4, 2))})->period, "4");
}

TEST(TaxHandOff, CodesAreExactSumsRoundedDown)
{
    struct Case
    {
        const char *label;
        QList<TaxHandOffDocument> documents;
        QMap<QString, QString> codes;
    };
    // All cases share one date because the period plays no part in this test.
    const QDateTime march = day(2026, 3, 10);
    // Net at 19 % goes to 81 (100 + 200 = 300) and at 7 % to 86; another rate puts its net in 35
    // and its tax in 36, here 100 and 16. Nets lose their fraction, so 100.99 gives 100. Code 66
    // keeps its cents and takes a comma: 3.80 + 1.25 is "5,05". With income, 35, 36 and 66 appear
    // even when zero; without it, 66 stands alone.
    const QList<Case> cases {
        {"two incomes at 19 %",
         {income(march, {{"19", dec("19.00")}}, "100", "19.00"),
          income(march, {{"19", dec("38.00")}}, "200", "38.00")},
         {{"81", "300"}, {"35", "0"}, {"36", "0"}, {"66", "0"}}},
        {"a net of 100.99 is rounded down",
         {income(march, {{"19", dec("19.1881")}}, "100.99", "19.1881")},
         {{"81", "100"}, {"35", "0"}, {"36", "0"}, {"66", "0"}}},
        {"only 7 %",
         {income(march, {{"7", dec("7.00")}}, "100", "7.00")},
         {{"86", "100"}, {"35", "0"}, {"36", "0"}, {"66", "0"}}},
        {"other rates go to 35 and 36",
         {income(march, {{"19", dec("19")}}, "100", "19"),
          income(march, {{"16", dec("16")}}, "100", "16")},
         {{"81", "100"}, {"35", "100"}, {"36", "16"}, {"66", "0"}}},
        {"no income: only the input tax",
         {expense(march, "3.80"), expense(march, "1.25")},
         {{"66", "5,05"}}},
        {"an expense's tax is input tax, never turnover",
         {income(march, {{"19", dec("19")}}, "100", "19"), expense(march, "0.5")},
         {{"81", "100"}, {"35", "0"}, {"36", "0"}, {"66", "0,5"}}},
    };
    for (const Case &c : cases) {
        const auto figures = TaxHandOff::figures(c.documents);
        ASSERT_TRUE(figures) << c.label;
        // The maps are compared whole, so a code too many fails the test just as a wrong amount
        // does.
        EXPECT_EQ(figures->codes, c.codes) << c.label;
    }
}

TEST(TaxHandOff, TheFileEqualsTheFixtureAndIsWrittenWhole)
{
    // The figures are written out by hand, so this test depends on the file format and not on the
    // sums tested above.
    const TaxReturnFigures figures {
        QStringLiteral("2026"), QStringLiteral("43"), {{"66", "12,5"}, {"81", "300"}}};
    QFile fixture(QStringLiteral(FOLVARA_FIXTURES_DIR "/dashboard/return.steuerimport"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    // Compared byte for byte: a change in layout or key order needs a new fixture even if the
    // values stay the same.
    EXPECT_EQ(TaxHandOff::propertyListData(figures), fixture.readAll());

    const QUrl written = TaxHandOff::writeFile(figures);
    EXPECT_TRUE(written.toLocalFile().endsWith(QStringLiteral(".steuerimport")));
    QFile file(written.toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QVariantMap root = platform::propertyListFromData(file.readAll()).toMap();
    EXPECT_EQ(root.value("Ersteller"), "Folvara");
    EXPECT_EQ(root.value("UStVA").toMap().value("Berichtigung"), false);
    EXPECT_EQ(root.value("UStVA").toMap().value("Kennziffern").toMap().value("81"), "300");
    EXPECT_NE(TaxHandOff::writeFile(figures), written) << "each hand-off has a file of its own";

    // A folder that cannot take the file is an error, never a file half written.
    // The private temporary folders' parent made a file: no folder can be made there.
    const QString folder
        = QFileInfo(QFileInfo(written.toLocalFile()).absolutePath()).absolutePath();
    // Removes the parent with the files of both calls above, so that an ordinary file can take its
    // name and block the making of folders.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(TaxHandOff::writeFile(figures), TaxHandOffError);
    // The blocking file has to go again, or later hand-offs in the same run could not make their
    // folders.
    QFile::remove(folder);
}

TEST(TaxHandOff, AcceptingStoresTermAndDateOnceAndDecliningKeepsThem)
{
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    // The standard defaults are shared, so values left by something earlier would make the first
    // check fail.
    defaults.removeObject(TaxHandOff::acceptedKey);
    defaults.removeObject(TaxHandOff::acceptedDateKey);
    defaults.removeObject(TaxHandOff::acceptedTermKey);
    EXPECT_FALSE(TaxHandOff::disclaimerAccepted());

    const QDateTime first = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    TaxHandOff::acceptDisclaimer(QStringLiteral("Shown text"), first);
    EXPECT_TRUE(TaxHandOff::disclaimerAccepted());
    // The second call brings another text and a date one day later. The stored term stays "Shown
    // text" with the first date, so the record shows what was accepted first.
    TaxHandOff::acceptDisclaimer(QStringLiteral("Other text"), first.addDays(1));
    EXPECT_EQ(defaults.string(TaxHandOff::acceptedTermKey), QStringLiteral("Shown text"));
    EXPECT_EQ(defaults.object(TaxHandOff::acceptedDateKey).toDateTime(), first);

    // Declining takes back the acceptance alone; the term and date stored before are still
    // readable afterwards.
    TaxHandOff::declineDisclaimer();
    EXPECT_FALSE(TaxHandOff::disclaimerAccepted());
    EXPECT_EQ(defaults.string(TaxHandOff::acceptedTermKey), QStringLiteral("Shown text"));
    EXPECT_EQ(defaults.object(TaxHandOff::acceptedDateKey).toDateTime(), first);
}

TEST(TaxHandOff, TheHomepageIsASettingWithTheReference)
{
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    defaults.removeObject(TaxHandOff::homepageKey);
    EXPECT_EQ(TaxHandOff::homepage().query(), QStringLiteral("ref=folvara"));
    // The address already has a `ref`. It is replaced and not doubled, and the other parameter
    // survives: "ref=x&lang=de" becomes "lang=de&ref=folvara". The comparison depends on that
    // order.
    defaults.set(TaxHandOff::homepageKey, QStringLiteral("https://example.org/tax?ref=x&lang=de"));
    EXPECT_EQ(TaxHandOff::homepage(),
              QUrl(QStringLiteral("https://example.org/tax?lang=de&ref=folvara")));
    // Leaves the shared defaults without a homepage of this test's making.
    defaults.removeObject(TaxHandOff::homepageKey);
}
