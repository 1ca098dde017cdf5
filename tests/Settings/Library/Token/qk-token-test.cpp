/*
 * Checks how a token turns a document's value into text for each kind and option, and what its
 * menu, display string and sample show. Most cases go through render(), which hands a value
 * straight to the token; the test of key aliases instead passes a whole document, so that the
 * lookup takes part. The locale and the source of sample settings are shared by the process, so
 * tests that change them do so through scope objects that last until the test ends. A few
 * expectations are built from the current date.
 */
#include "Settings/Library/Token/qk-token-kinds.h"
#include "Settings/Library/Token/token-test-support.h"

#include <QDateTime>
#include <QTimeZone>

using namespace tokentest;
using Kind = QKToken::Kind;

namespace {

// Friday, 31 January 2025, 10:30 local time.
QDateTime lastOfJanuary()
{
    // Picked so that the parts are easy to tell apart and show padding: month 01, day 31, ISO week
    // 05 and quarter 01. It is in local time, so the day does not shift when it is formatted.
    return QDateTime(QDate(2025, 1, 31), QTime(10, 30));
}

// The title "T" and key "k" are mere fillers, as stringForValue() takes the value directly. No
// value in the result means that the token has nothing to show, which is not the same as an empty
// string.
std::optional<QString> render(Kind kind, const QVariant &value,
                              const std::optional<QString> &option)
{
    return QKToken::make(kind, QStringLiteral("T"), QStringLiteral("k"))
        ->stringForValue(value, option);
}

// Installs a sample source for one test.
class SampleSettingsScope
{
public:
    explicit SampleSettingsScope(QKTokenSampleSettings settings)
    {
        // The settings are captured by value, so the source stays valid however often and late it
        // is called.
        qkSetTokenSampleSettingsSource([settings] { return settings; });
    }
    // Clears the source instead of putting an earlier one back, so these scopes must not be
    // nested.
    ~SampleSettingsScope() { qkSetTokenSampleSettingsSource({}); }
};

} // namespace

// A table of kind, value, option and expected text. The expected texts are English, with a comma
// between thousands; the test sets no locale of its own.
TEST(QKToken, RenderingByOption)
{
    const QVariant date = lastOfJanuary();
    // Two entries for each of the three amount kinds, one in the original and one in the
    // normalised currency. The numbers all differ, so a token that reads the wrong entry fails.
    // The negative net amount shows that flooring goes down and does not cut off: -100.01 becomes
    // -101, while 100.99 becomes 100.
    const QVariantMap amounts {
        {QStringLiteral("vqGross"), amount("119.99")},
        {QStringLiteral("amountNormalized"), amount("1234.5")},
        {QStringLiteral("vqReadNet"), amount("100.99")},
        {QStringLiteral("vqNetNormalized"), amount("-100.01")},
        {QStringLiteral("vqReadTax"), amount("19")},
        {QStringLiteral("taxNormalized"), amount("19.50")},
    };
    // 26 characters long; the short form is the last six, "h7j8k0".
    const QString uid = QStringLiteral("3f0b6kq9a1c2d3e4f5g6h7j8k0");
    // An unknown date option falls back to the ISO form, and an unknown currency code is shown as
    // it stands. Floored amounts have no thousands separator: 1234.5 gives "1234", but "1,234.50"
    // in full. A counter's option is its least number of digits: 7 with "4" gives "0007", 12345
    // with "3" keeps all its digits, and "11" lies beyond the widest padding, 10, so 7 stays "7".
    const struct
    {
        Kind kind;
        QVariant value;
        // No value here means a token without an option, which has to give the default form of its
        // kind.
        std::optional<QString> option;
        // No value and an empty QString are different expectations and do not compare equal, so
        // the rows also pin down which of the two a missing value gives.
        std::optional<QString> expected;
    } cases[] = {
        {Kind::date, date, QStringLiteral("iso"), QStringLiteral("2025-01-31")},
        {Kind::date, date, std::nullopt, QStringLiteral("2025-01-31")},
        {Kind::date, date, QStringLiteral("unknown"), QStringLiteral("2025-01-31")},
        {Kind::date, date, QStringLiteral("year"), QStringLiteral("2025")},
        {Kind::date, date, QStringLiteral("month"), QStringLiteral("01")},
        {Kind::date, date, QStringLiteral("day"), QStringLiteral("31")},
        {Kind::date, date, QStringLiteral("week"), QStringLiteral("05")},
        {Kind::date, date, QStringLiteral("weekday"), QStringLiteral("Friday")},
        {Kind::date, date, QStringLiteral("quarter"), QStringLiteral("01")},
        {Kind::date, QVariant(), QStringLiteral("iso"), std::nullopt},
        {Kind::currency, QStringLiteral("EUR"), QStringLiteral("default"), QStringLiteral("EUR")},
        {Kind::currency, QStringLiteral("EUR"), QStringLiteral("currency"), QStringLiteral("Euro")},
        {Kind::currency, QStringLiteral("EUR"), QStringLiteral("kCFLocaleCurrencySymbolKey"),
         QStringLiteral("€")},
        {Kind::currency, QStringLiteral("XYZW"), QStringLiteral("currency"),
         QStringLiteral("XYZW")},
        {Kind::currency, QVariant(), std::nullopt, std::nullopt},
        {Kind::amount, amounts, QStringLiteral("original"), QStringLiteral("119.99")},
        {Kind::amount, amounts, QStringLiteral("originalFloor"), QStringLiteral("119")},
        {Kind::amount, amounts, QStringLiteral("normalized"), QStringLiteral("1,234.50")},
        {Kind::amount, amounts, std::nullopt, QStringLiteral("1,234.50")},
        {Kind::amount, amounts, QStringLiteral("normalizedFloor"), QStringLiteral("1234")},
        {Kind::net, amounts, QStringLiteral("originalFloor"), QStringLiteral("100")},
        {Kind::net, amounts, QStringLiteral("normalizedFloor"), QStringLiteral("-101")},
        {Kind::net, amounts, QStringLiteral("normalized"), QStringLiteral("-100.01")},
        {Kind::tax, amounts, QStringLiteral("normalizedFloor"), QStringLiteral("19")},
        {Kind::tax, amounts, QStringLiteral("original"), QStringLiteral("19.00")},
        // Absent amounts: empty through the amount transformer, nothing when floored.
        {Kind::amount, QVariantMap(), QStringLiteral("original"), QString()},
        {Kind::amount, QVariantMap(), QStringLiteral("originalFloor"), std::nullopt},
        {Kind::uid, uid, QStringLiteral("short"), QStringLiteral("h7j8k0")},
        {Kind::uid, uid, QStringLiteral("long"), uid},
        {Kind::uid, uid, std::nullopt, uid},
        {Kind::uid, QVariant(), QStringLiteral("short"), std::nullopt},
        {Kind::counter, 7, QStringLiteral("4"), QStringLiteral("0007")},
        {Kind::counter, 7, QStringLiteral("1"), QStringLiteral("7")},
        {Kind::counter, 7, QStringLiteral("11"), QStringLiteral("7")},
        {Kind::counter, 7, std::nullopt, QStringLiteral("7")},
        {Kind::counter, 12345, QStringLiteral("3"), QStringLiteral("12345")},
        {Kind::counter, 42, QStringLiteral("10"), QStringLiteral("0000000042")},
        {Kind::counter, QVariant(), QStringLiteral("4"), std::nullopt},
        {Kind::plain, QStringLiteral("ACME"), std::nullopt, QStringLiteral("ACME")},
        {Kind::plain, 123, std::nullopt, QStringLiteral("123")},
        {Kind::plain, QVariant(), std::nullopt, std::nullopt},
    };
    // All rows share one assertion, so the kind's number and the option are printed to tell which
    // row failed.
    for (const auto &c : cases) {
        EXPECT_EQ(render(c.kind, c.value, c.option), c.expected)
            << int(c.kind) << " " << c.option.value_or("<none>").toStdString();
    }
}

TEST(QKToken, AmountsFollowTheLocaleAndShortDatesAreLocalised)
{
    // Needs a name: an unnamed temporary would be destroyed at the end of this statement, before
    // the checks run.
    const LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    const QVariantMap amounts {{QStringLiteral("amountNormalized"), amount("1234567.125")}};
    // The third decimal is exactly halfway, and the result is ,12; rounding halves up would give
    // ,13. German also swaps the separators, with points between the thousands and a comma before
    // the cents.
    EXPECT_EQ(render(Kind::amount, amounts, std::nullopt), QStringLiteral("1.234.567,12"));
    EXPECT_EQ(render(Kind::date, lastOfJanuary(), QStringLiteral("short")),
              QStringLiteral("31.01.25"));
    EXPECT_EQ(render(Kind::date, lastOfJanuary(), QStringLiteral("weekday")),
              QStringLiteral("Freitag"));
    EXPECT_EQ(render(Kind::currency, QStringLiteral("USD"), QStringLiteral("currency")),
              QStringLiteral("US-Dollar"));
    // Needs the present moment, since only a date on the day of the run is called "heute".
    EXPECT_EQ(render(Kind::date, QDateTime::currentDateTime(), QStringLiteral("relative")),
              QStringLiteral("heute"));
}

// The titles go in unsorted and in mixed case. A plain comparison by character code would put the
// capital first and give "Beta alpha gamma".
TEST(QKToken, TagsAreSortedIgnoringCase)
{
    QVariantList tags;
    for (const char *title : {"gamma", "Beta", "alpha"})
        tags.append(QVariantMap {{QStringLiteral("title"), QString::fromUtf8(title)}});
    EXPECT_EQ(render(Kind::tags, tags, std::nullopt), QStringLiteral("alpha Beta gamma"));
    // With no tags the text is empty, not absent, and a null value counts as no tags. Plain tokens
    // differ: a null value gives them no text at all.
    EXPECT_EQ(render(Kind::tags, QVariantList(), std::nullopt), QString());
    EXPECT_EQ(render(Kind::tags, QVariant(), std::nullopt), QString());
}

// The document holds only the long key names, so a text comes back only if the token's short key
// is translated before the lookup.
TEST(QKToken, KeysAreAliasedBeforeTheyAreRead)
{
    const QVariantMap document {{QStringLiteral("vqContactTitle"), QStringLiteral("ACME")},
                                {QStringLiteral("vqCategoryTitle"), QStringLiteral("Travel")},
                                {QStringLiteral("vqPaymentDate"), lastOfJanuary()}};
    // Passes the whole document to transformedObject(), which does both the lookup and the
    // formatting. The tokens have no option, so the date below comes out in its default ISO form.
    const auto text = [&](Kind kind, const char *key) {
        return QKToken::make(kind, QStringLiteral("T"), QString::fromLatin1(key))
            ->transformedObject(document);
    };
    // Three spellings lead to the one stored title, "sender.title" among them. The key is printed
    // on failure, as the loop shares one assertion.
    for (const char *key : {"contact", "contact.title", "sender.title"})
        EXPECT_EQ(text(Kind::plain, key), QStringLiteral("ACME")) << key;
    for (const char *key : {"category", "category.title"})
        EXPECT_EQ(text(Kind::plain, key), QStringLiteral("Travel")) << key;
    EXPECT_EQ(text(Kind::date, "paymentDate"), QStringLiteral("2025-01-31"));
    // A dictionary lacks keys quietly.
    EXPECT_EQ(text(Kind::plain, "notes"), std::nullopt);
}

// Covers what the user sees when choosing an option: the menu entries, the text on the token
// itself and whether there is a menu at all.
TEST(QKToken, OptionsDisplayStringAndMenu)
{
    const QKTokenPtr date = QKToken::make(Kind::date, QStringLiteral("Date"),
                                          QStringLiteral("date"), QStringLiteral("iso"));
    const QList<QKTokenOption> options = date->options();
    // Stops the test if the number is wrong, because the at() calls below must stay within the
    // list.
    ASSERT_EQ(options.size(), 8);
    EXPECT_EQ(options.at(0).id, QStringLiteral("iso"));
    // Menu titles show today's date as their example, so the expected year is worked out at run
    // time.
    const QString year = QString::number(QDate::currentDate().year());
    EXPECT_EQ(options.at(2), (QKTokenOption {QStringLiteral("year"), "Year: " + year}));
    // The default option, "iso", is not spelled out after the title; another option from the menu
    // is, as the next check shows.
    EXPECT_EQ(date->displayString(), QStringLiteral("Date"));
    date->setOption(QStringLiteral("year"));
    EXPECT_EQ(date->displayString(), "Date (Year: " + year + ")");
    date->setOption(QStringLiteral("relative")); // accepted, but not in the menu
    // An option without a menu entry has no title to put in brackets, so only the token's own
    // title remains.
    EXPECT_EQ(date->displayString(), QStringLiteral("Date"));
    EXPECT_TRUE(date->hasMenu());

    // An option can be stored on a kind that offers none. It then gives neither a menu nor an
    // addition to the title.
    const QKTokenPtr tags = QKToken::make(Kind::tags, QStringLiteral("Tags"),
                                          QStringLiteral("tags"), QStringLiteral("x"));
    EXPECT_FALSE(tags->hasMenu());
    EXPECT_EQ(tags->displayString(), QStringLiteral("Tags"));

    const QList<QKTokenOption> counter
        = QKToken::make(Kind::counter, QStringLiteral("Counter"), QStringLiteral("counter"))
              ->options();
    ASSERT_EQ(counter.size(), 10);
    // The options run from one digit to ten, so position 3 is the width "4", and its title shows
    // the number 1 padded to that width: "0001".
    EXPECT_EQ(counter.at(3), (QKTokenOption {QStringLiteral("4"), QStringLiteral("0001")}));

    const QKTokenPtr uid
        = QKToken::make(Kind::uid, QStringLiteral("Unique ID"), QStringLiteral("uid"));
    EXPECT_EQ(uid->options().at(1).title, QStringLiteral("Short: d4027e"));
}

// The order matters: the first half checks the built-in sample values and must run before the
// scope below installs others.
TEST(QKToken, SamplesUseTheLibrarySettingsWhenInstalled)
{
    const QVariantMap sample = QKToken::sample();
    // The exact number of keys in the sample; adding or removing one there means changing it here.
    EXPECT_EQ(sample.size(), 18);
    EXPECT_EQ(sample.value(QStringLiteral("counter")).toLongLong(), 1);
    EXPECT_EQ(sample.value(QStringLiteral("uid")).toString().size(), 26);

    // This token is kept and asked again after the settings change.
    const QKTokenPtr net = QKToken::make(Kind::net, QStringLiteral("Net"), QStringLiteral("vqNet"),
                                         QStringLiteral("originalFloor"));
    EXPECT_EQ(net->sampleString(), QStringLiteral("100"));
    EXPECT_EQ(net->options().at(0).title, QStringLiteral("EUR"));
    EXPECT_EQ(QKToken::make(Kind::plain, QStringLiteral("Contact"), QStringLiteral("contact"))
                  ->sampleString(),
              QStringLiteral("Contact"));
    // A token whose key the sample lacks shows its description.
    EXPECT_EQ(
        QKToken::make(Kind::plain, QStringLiteral("X"), QStringLiteral("nothing"))->sampleString(),
        QStringLiteral("<#X key=nothing>"));

    // From here to the end of the test, the sample takes its counter and currency from these
    // settings: 41 and CHF.
    const SampleSettingsScope library({41, QStringLiteral("CHF")});
    EXPECT_EQ(QKToken::sample().value(QStringLiteral("counter")).toLongLong(), 41);
    const QKTokenPtr counter = QKToken::make(Kind::counter, QStringLiteral("Counter"),
                                             QStringLiteral("counter"), QStringLiteral("3"));
    // The sample goes through the same formatting as a real value: 41 at a width of three digits
    // gives "041".
    EXPECT_EQ(counter->sampleString(), QStringLiteral("041"));
    // The token was made before the settings were installed, yet it names the new currency. Its
    // titles are therefore worked out on each call and must not be stored in the token.
    EXPECT_EQ(net->options().at(2).title, QStringLiteral("Original (without cents, CHF)"));
}

// A token is held through a pointer, so copying that pointer would still share one option; copy()
// has to make a separate object.
TEST(QKToken, CopiesShareNothing)
{
    const QKTokenPtr original = QKToken::make(Kind::uid, QStringLiteral("Unique ID"),
                                              QStringLiteral("uid"), QStringLiteral("short"));
    const QKTokenPtr copy = original->copy();
    ASSERT_TRUE(copy);
    // The text names the class, title, key and option, so one comparison shows that the copy kept
    // its concrete type as well as its values.
    EXPECT_EQ(elementText(QVariant::fromValue(copy)),
              QStringLiteral("QKTokenUID(Unique ID|uid|short)"));
    // Changed on the copy and then read from the original, which would give "long" too if both
    // were one object.
    copy->setOption(QStringLiteral("long"));
    EXPECT_EQ(original->option(), QStringLiteral("short"));
}
