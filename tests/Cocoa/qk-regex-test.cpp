/*
 * Checks how named groups become numbered ones and what a match then returns for a name, and how
 * ICU set syntax is rewritten for PCRE. The QKRegex tests build an object, look at its
 * name-to-number map and then at its matches. Where messages matter, the log capture is created
 * before the regex so that those raised while building it are recorded. The IcuPattern tests
 * compare the rewritten text first and the matching results after that.
 */
#include "Cocoa/icu-pattern.h"
#include "Cocoa/qeb-log-capture.h"
#include "Cocoa/qk-regex.h"
#include "Javascript/qt-printers.h"

#include <gtest/gtest.h>

namespace {
// The named group's text in the first match of `pattern` in `text`.
std::optional<QString> firstGroup(const char *pattern, const QString &text, const QString &name)
{
    const QList<QKRegexMatch> matches
        = QKRegex(QString::fromUtf8(pattern)).allRegexMatchesInString(text);
    // A pattern without a match fails the test here but does not stop it, so the next line still
    // has to avoid calling first() on an empty list.
    EXPECT_FALSE(matches.isEmpty());
    return matches.isEmpty() ? std::nullopt : matches.first().stringForGroupName(name);
}
} // namespace

TEST(QKRegexTest, NamedGroupsMapToTheirGroupNumbers)
{
    const QKRegex regex(QStringLiteral(R"((?<day>\d+)\.(?<month>\d+))"));
    EXPECT_EQ(regex.groupNameMappings(),
              (QHash<QString, int> {{QStringLiteral("day"), 1}, {QStringLiteral("month"), 2}}));
    const QList<QKRegexMatch> matches = regex.allRegexMatchesInString(QStringLiteral("on 3.4 and"));
    ASSERT_EQ(matches.size(), 1);
    EXPECT_EQ(matches[0].stringForGroupName(QStringLiteral("month")), QStringLiteral("4"));
    EXPECT_EQ(matches[0][QStringLiteral("day")], QStringLiteral("3"));
    // A name that the pattern does not define gives nullopt, not an empty string.
    EXPECT_EQ(matches[0].stringForGroupName(QStringLiteral("year")), std::nullopt);
    EXPECT_EQ(matches[0].stringValue(), QStringLiteral("3.4"));
    // The three characters of "on " fill positions 0 to 2, so the match starts at 3 and is 3 long.
    EXPECT_EQ(matches[0].range(), (platform::TextRange {3, 3}));
}

TEST(QKRegexTest, GroupNumbersAreCountedInThePatternText)
{
    // Every pattern has one named group, and `number` is what its name must map to. Comments,
    // lookarounds and (?:x) leave it at 1, while the plain group in (a)(?<n>\d) moves it to 2.
    const struct
    {
        const char *pattern;
        int number;
    } cases[] = {
        {R"((?<1-DAY>\d+))", 1},
        {R"((?:x)(?<n>\d))", 1},
        {R"((?#note)(?=\d)(?!y)(?<!a)(?<=\d|)(?<n>\d))", 1},
        {R"((a)(?<n>\d))", 2},
        // Counted as the platform counts: an escaped parenthesis and an option group too.
        {R"(\((?<n>\d))", 2},
        {R"((?i)(?<n>\d))", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pattern);
        const QKRegex regex(QString::fromUtf8(c.pattern));
        ASSERT_TRUE(regex.regex());
        EXPECT_EQ(regex.groupNameMappings().size(), 1);
        EXPECT_EQ(regex.groupNameMappings().begin().value(), c.number);
    }
    // A hyphenated name works, since the name is gone from the compiled pattern.
    EXPECT_EQ(firstGroup(R"((?<1-DAY>\d+))", QStringLiteral("x12"), QStringLiteral("1-DAY")),
              QStringLiteral("12"));
    // The shifted number names no group of the expression: the name finds nothing.
    EXPECT_EQ(firstGroup(R"(\((?<n>\d))", QStringLiteral("(5"), QStringLiteral("n")), std::nullopt);
}

TEST(QKRegexTest, RepeatedNameIsLoggedAndTheLaterGroupWins)
{
    QebLogCapture log;
    const QKRegex regex(QStringLiteral("(?<n>a)|(?<n>b)"));
    EXPECT_EQ(log.containing(QStringLiteral("Only define once!")).size(), 1);
    EXPECT_EQ(regex.groupNameMappings().value(QStringLiteral("n")), 2);
    const QList<QKRegexMatch> matches = regex.allRegexMatchesInString(QStringLiteral("ab"));
    // The name stands for group 2 only. The first match, "a", came through group 1 and so has no
    // text under the name; the second, "b", does.
    ASSERT_EQ(matches.size(), 2);
    EXPECT_EQ(matches[0].stringForGroupName(QStringLiteral("n")), std::nullopt);
    EXPECT_EQ(matches[1].stringForGroupName(QStringLiteral("n")), QStringLiteral("b"));
}

TEST(QKRegexTest, InvalidPatternGivesObjectWithoutMatches)
{
    QebLogCapture log;
    // The group is never closed, so the pattern does not compile. The matching calls are still
    // allowed on such an object and return empty lists, and the assertion is logged once in spite
    // of them.
    const QKRegex regex(QStringLiteral("(?<a>\\d"));
    EXPECT_FALSE(regex.regex());
    EXPECT_TRUE(regex.allRegexMatchesInString(QStringLiteral("12")).isEmpty());
    EXPECT_TRUE(regex.allStringMatchesinString(QStringLiteral("12")).isEmpty());
    EXPECT_EQ(log.containing(QStringLiteral("An important assertion did fail. Please send this "
                                            "error."))
                  .size(),
              1);
}

TEST(QKRegexTest, CacheSharesOneObjectPerPatternAndOptions)
{
    const QString pattern = QStringLiteral(R"(\d+ cached)");
    const auto first = QKRegex::regexWithPattern(pattern, QKRegex::defaultOptions, true);
    // These compare the returned pointers, so equality means the very same object. Other options,
    // or false as the last argument, must give a different one.
    EXPECT_EQ(QKRegex::regexWithPattern(pattern, QKRegex::defaultOptions, true), first);
    EXPECT_NE(QKRegex::regexWithPattern(pattern, QKRegexOption::caseInsensitive, true), first);
    EXPECT_NE(QKRegex::regexWithPattern(pattern, QKRegex::defaultOptions, false), first);
    EXPECT_EQ(first->options().toInt(), 19);
}

TEST(QKRegexTest, DefaultOptionsIgnoreCaseAndWhiteSpaceAndAnchorLines)
{
    // With spaces and the comment skipped, the pattern reads as ^eur$. Anchored at each line and
    // ignoring case, it finds the first and third lines but not "usd".
    const QKRegex regex(QStringLiteral("^ e u r  # the currency\n $"));
    EXPECT_EQ(regex.allStringMatchesinString(QStringLiteral("EUR\nusd\nEur")),
              QStringList({"EUR", "Eur"}));
    int calls = 0;
    // Setting `stop` in the second call ends the enumeration, so the digit 3 is not reported.
    QKRegex(QStringLiteral("\\d"))
        .enumerateMatchesInString(QStringLiteral("1 2 3"),
                                  [&](const QKRegexMatch &, bool &stop) { stop = ++calls == 2; });
    EXPECT_EQ(calls, 2);
}

TEST(QKRegexTest, EscapedPatternMatchesItself)
{
    for (const QString &text : {QStringLiteral("us$"), QStringLiteral("a.b(c)[d]{2}|e+f*?^"),
                                QStringLiteral("€ # x"), QStringLiteral("\\")}) {
        SCOPED_TRACE(text.toStdString());
        // The default options skip white space and treat # as the start of a comment, so escaping
        // has to cover these as well as the operators; "€ # x" is the case for that.
        const QKRegex regex(QKRegex::escapedPattern(text));
        EXPECT_EQ(regex.allStringMatchesinString(QStringLiteral("<") + text + u'>'),
                  QStringList(text));
    }
}

TEST(IcuPatternTest, SetsAndPosixClassesAreWrittenAsPcreReadsThem)
{
    // Nested sets are merged into the outer one, so [[0-9][a-f]_] becomes [0-9a-f_]. An escaped
    // bracket opens no set, and text between \Q and \E or in a comment is copied unchanged, even
    // when it holds [[.
    const struct
    {
        const char16_t *icu;
        const char16_t *pcre;
    } cases[] = {
        {u"(?<![[0-9]])x", u"(?<![0-9])x"},
        {u"[[0-9][a-f]_]", u"[0-9a-f_]"},
        {u"(?<![[:alpha:]])", u"(?<![\\p{Alphabetic}])"},
        {u"[:alpha:]+", u"[\\p{Alphabetic}]+"},
        {u"[^[:digit:][:space:]]", u"[^\\p{Nd}\\p{White_Space}]"},
        {u"[[:^alpha:]]", u"[\\P{Alphabetic}]"},
        {u"[\\'’]", u"[\\'’]"},
        {u"\\[[0-9]\\]", u"\\[[0-9]\\]"},
        {u"[]a]", u"[]a]"},
        {u"\\Q[[x]]\\E[[y]]", u"\\Q[[x]]\\E[y]"},
        {u"a # comment with [[ and (\n[[b]]", u"a # comment with [[ and (\n[b]"},
        {u"[a b]", u"[ab]"},
    };
    for (const auto &c : cases) {
        const QString icu = QString::fromUtf16(c.icu);
        SCOPED_TRACE(icu.toStdString());
        // The second argument tells whether white space is ignored. If so, a space inside a set is
        // dropped too, turning [a b] into [ab]; with false the set keeps it.
        EXPECT_EQ(vqPcrePatternFromIcu(icu, true), QString::fromUtf16(c.pcre));
    }
    EXPECT_EQ(vqPcrePatternFromIcu(u"[a b]", false), QStringLiteral("[a b]"));
}

TEST(IcuPatternTest, TranslatedPatternsMatchAsTheDialectDoes)
{
    // Alphabetic, not only letters; digits of any script are digits.
    EXPECT_EQ(QKRegex(QStringLiteral("[[:alpha:]]+"))
                  .allStringMatchesinString(QStringLiteral("1 März 2")),
              QStringList(QStringLiteral("März")));
    // The lookarounds refuse a digit on either side of the pair, so neither 12 nor 23 is taken out
    // of 123.
    EXPECT_EQ(QKRegex(QStringLiteral("(?<![[0-9]])\\d{2}(?![[0-9]])"))
                  .allStringMatchesinString(QStringLiteral("123 45 ٤٥")),
              QStringList({QStringLiteral("45"), QStringLiteral("٤٥")}));
}
