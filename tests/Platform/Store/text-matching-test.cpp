// Folding, code point order, LIKE and MATCHES: each in memory and as the SQL the store runs.
#include "Platform/Store/like-pattern.h"
#include "Platform/Store/regex-match.h"
#include "Platform/Store/text-collation.h"
#include "Platform/Store/text-folding.h"
#include "store-fixture.h"

#include <gtest/gtest.h>

namespace {

using platform::TextFoldOption;
using platform::TextFoldOptions;

constexpr TextFoldOptions c = TextFoldOption::caseInsensitive;
constexpr TextFoldOptions d = TextFoldOption::diacriticInsensitive;
// Combined flags apply both foldings; the SQL function receives the same flags as an integer.
constexpr TextFoldOptions cd = c | d;

TEST(TextFolding, FoldsLikeTheSqlFunction)
{
    // Folding can change the length: "Straße" becomes "strasse". Dropping diacritics turns ü into
    // u and not into ue, so "Müller" and "Mueller" stay different. With d alone the case is kept.
    const struct
    {
        QString text;
        TextFoldOptions options;
        QString folded;
    } cases[] = {
        {"Müller", cd, "muller"},
        {"MÜLLER", cd, "muller"},
        {"Mueller", cd, "mueller"},
        {"MÜLLER", c, "müller"},
        {"Müller", d, "Muller"},
        {"Straße", c, "strasse"},
        {QStringLiteral("Mu\u0308ller"), c, "müller"}, // decomposed in, composed out
        {QStringLiteral("Mu\u0308ller"), d, "Muller"},
        {"ÅNGSTRÖM", d, "ANGSTROM"},
        {QStringLiteral("\u0130stanbul"), cd, "istanbul"},
        {"Plain ASCII", c, "plain ascii"},
        {"Plain ASCII", d, "Plain ASCII"},
        {"", cd, ""},
        {"Café", {}, "Café"},
    };
    storetest::StoreFixture fixture;
    for (const auto &x : cases) {
        // The same expectation is checked on three routes: QString, UTF-8 bytes and the SQL
        // function.
        EXPECT_EQ(platform::foldText(x.text, x.options), x.folded) << x.text.toStdString();
        EXPECT_EQ(platform::foldUtf8(x.text.toUtf8(), x.options), x.folded.toUtf8());
        EXPECT_EQ(fixture.scalarText(QStringLiteral("SELECT folvara_fold(?, ?)"),
                                     {x.text, qint64(x.options.toInt())}),
                  x.folded)
            << x.text.toStdString();
    }
    // scalarText returns an empty result for NULL as well as for a missing row, so the type name
    // is asked for instead.
    EXPECT_EQ(fixture.scalarText(QStringLiteral("SELECT typeof(folvara_fold(NULL, 3))")), "null");
}

// Latin text folds character by character from a table; text with any other character goes
// through ICU whole. A leading "€" (which folds to itself) sends the same text the ICU way.
TEST(TextFolding, LatinTableAgreesWithIcu)
{
    QString latin;
    // Covers U+0001 to U+017F. The loop variable hides the option constant c only inside this
    // loop; the loop over the options below uses the constants again.
    for (char16_t c = 1; c < 0x180; ++c)
        latin += QChar(c);
    // The Unicode case foldings of İ, ŉ and ß are longer than one character, as in ß to "ss", so a
    // table with one character per entry could not hold them.
    latin += QStringLiteral("İstanbul ŉ ß Å");
    const QString euro = QStringLiteral("\u20AC");
    for (const TextFoldOptions options : {c, d, cd}) {
        const QString viaTable = platform::foldText(latin, options);
        // Since the euro sign folds to itself, putting it before the table's result must give
        // exactly what ICU makes of the prefixed text.
        EXPECT_EQ(euro + viaTable, platform::foldText(euro + latin, options)) << options.toInt();
        EXPECT_EQ(platform::foldUtf8(latin.toUtf8(), options), viaTable.toUtf8());
        EXPECT_EQ(platform::foldUtf8((euro + latin).toUtf8(), options), (euro + viaTable).toUtf8());
    }
    // Bytes that are no UTF-8 fold like the text Qt reads from them.
    const QByteArray broken("M\xC3", 2);
    // The byte C3 opens a two-byte sequence that never ends; Qt reads it as the replacement
    // character U+FFFD.
    EXPECT_EQ(platform::foldUtf8(broken, cd),
              platform::foldText(QString::fromUtf8(broken), cd).toUtf8());
}

TEST(TextFolding, CodePointOrderIsSqliteOrder)
{
    storetest::StoreFixture fixture;
    // U+FF61 is a single UTF-16 unit, while U+1F600 is a surrogate pair starting with D83D. By
    // unit the emoji comes first, by code point it comes last. UTF-8 bytes sort like code points,
    // which is why SQLite agrees with the latter.
    const QString halfwidth = QStringLiteral("\uFF61");
    const QString emoji = QStringLiteral("\U0001F600");
    EXPECT_LT(emoji, halfwidth); // UTF-16 units order the other way
    EXPECT_EQ(platform::compareCodePoints(halfwidth, emoji), -1);
    EXPECT_EQ(fixture.scalarText(QStringLiteral("SELECT ? < ?"), {halfwidth, emoji}), "1");
    // A null text sorts before any text with content, and equals the empty text.
    EXPECT_EQ(platform::compareCodePoints(QString(), QStringLiteral("a")), -1);
    EXPECT_EQ(platform::compareCodePoints(QStringLiteral("a"), QString()), 1);
    EXPECT_EQ(platform::compareCodePoints(QString(), QStringLiteral("")), 0);
}

TEST(TextFolding, LocalizedOrder)
{
    // Alphabetical order puts a before B, whereas by code point B (0x42) comes before a (0x61), as
    // the next line shows.
    EXPECT_EQ(platform::compareLocalized(QStringLiteral("a"), QStringLiteral("B"), false), -1);
    EXPECT_EQ(platform::compareCodePoints(QStringLiteral("a"), QStringLiteral("B")), 1);
    // The last argument makes the comparison ignore case. Diacritics still count with it, so
    // "muller" stays before "Müller" below.
    EXPECT_EQ(platform::compareLocalized(QStringLiteral("abc"), QStringLiteral("ABC"), true), 0);
    EXPECT_NE(platform::compareLocalized(QStringLiteral("abc"), QStringLiteral("ABC"), false), 0);
    EXPECT_EQ(platform::compareLocalized(QStringLiteral("muller"), QStringLiteral("Müller"), true),
              -1);
    EXPECT_EQ(platform::compareLocalized(QString(), QStringLiteral("a"), true), -1);
}

TEST(LikePattern, WildcardsMatchCodePointsInMemoryAndInSql)
{
    // A "*" takes any run, even an empty one, and "?" exactly one code point, so it covers an
    // emoji of two UTF-16 units. The SQL wildcards % and _ and the bracket are ordinary
    // characters. For "*iss*ppi" the stars take "m" and "issi" of "mississippi".
    const struct
    {
        QString text;
        QString pattern;
        bool matches;
    } cases[] = {
        {"abc", "a*c", true},
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {QStringLiteral("a\U0001F600c"), "a?c", true},
        {"", "*", true},
        {"x", "", false},
        {"", "", true},
        {"aaa", "a*a*a", true},
        {"aa", "a*a*a", false},
        {"ab[c]", "ab[c]", true},
        {"abc", "ab[c]", false},
        {"a%b_c", "a%b_c", true},
        {"axbyc", "a%b_c", false},
        {"abc", "ABC", false},
        {"mississippi", "*iss*ppi", true},
        {"abc", "*", true},
        {"abc", "**c", true},
        // Every code point is itself: NUL, U+FFFE and U+FFFF included.
        {QStringLiteral("a") + QChar(0) + u'b', QStringLiteral("a?b"), true},
        {QStringLiteral("Ca"), QStringLiteral("*a") + QChar(0) + u'b', false},
        {QStringLiteral("a") + QChar(0) + u'b', QStringLiteral("*a") + QChar(0) + u'b', true},
        {QStringLiteral("a") + QChar(0) + u'b', QStringLiteral("a"), false},
        {QStringLiteral("\uFFFF"), QStringLiteral("\uFFFD"), false},
        {QStringLiteral("\uFFFE"), QStringLiteral("\uFFFF"), false},
        {QStringLiteral("\uFFFF"), QStringLiteral("?"), true},
    };
    storetest::StoreFixture fixture;
    for (const auto &x : cases) {
        EXPECT_EQ(platform::likeMatches(x.text, x.pattern), x.matches)
            << x.text.toStdString() << " LIKE " << x.pattern.toStdString();
        // Text comes first and pattern second here, the reverse of the regular expression
        // functions. Both are bound as parameters, so a NUL reaches the function without passing
        // through the SQL text.
        EXPECT_EQ(
            fixture.scalarText(QStringLiteral("SELECT folvara_like(?, ?)"), {x.text, x.pattern}),
            x.matches ? "1" : "0")
            << x.text.toStdString() << " folvara_like " << x.pattern.toStdString();
    }
}

TEST(RegexMatch, WholeTextIcuSyntaxAndBadPatterns)
{
    // The pattern has to cover the whole text: "b" occurs in "abc" but does not match it, while
    // ".*b.*" does.
    EXPECT_EQ(platform::regexMatches(QStringLiteral("b"), QStringLiteral("abc"), false), false);
    EXPECT_EQ(platform::regexMatches(QStringLiteral(".*b.*"), QStringLiteral("abc"), false), true);
    // Character properties work beyond ASCII, and so does ignoring case in the line after.
    EXPECT_EQ(platform::regexMatches(QStringLiteral("\\p{Lu}+"), QStringLiteral("ÄÖ"), false),
              true);
    EXPECT_EQ(platform::regexMatches(QStringLiteral("äö"), QStringLiteral("ÄÖ"), true), true);
    EXPECT_EQ(platform::regexMatches(QStringLiteral(""), QString(), false), true);
    // A pattern that cannot be compiled gives no answer at all, which callers can tell from false.
    EXPECT_EQ(platform::regexMatches(QStringLiteral("(a"), QStringLiteral("a"), false),
              std::nullopt);
    EXPECT_FALSE(platform::isValidRegularExpression(QStringLiteral("[")));
    // A runaway pattern stops at its work limit instead of hanging the fetch.
    const QString runaway = QStringLiteral("(a+)+$");
    // The final b rules out a match, but 40 letters can be split between the two repeats in 2 to
    // the power of 39 ways. Either false or no result is accepted, depending on whether the limit
    // is reached.
    EXPECT_NE(platform::regexMatches(runaway, QString(40, u'a') + u'b', false), true);

    storetest::StoreFixture fixture;
    // The pattern is the first argument, and the third turns on ignoring case; the dot stands for
    // ü.
    EXPECT_EQ(
        fixture.scalarText(QStringLiteral("SELECT folvara_regexp(?, ?, 1)"), {"m.LLER", "Müller"}),
        "1");
    // In SQL a bad pattern counts as no match and not as an error, so the query still returns its
    // row.
    EXPECT_EQ(fixture.scalarText(QStringLiteral("SELECT folvara_regexp(?, ?, 0)"), {"(", "x"}),
              "0");
    // A NULL text gives NULL, unlike the null QString above, which matches as an empty text.
    EXPECT_EQ(
        fixture.scalarText(QStringLiteral("SELECT typeof(folvara_regexp(?, NULL, 0))"), {"x"}),
        "null");
}

} // namespace
