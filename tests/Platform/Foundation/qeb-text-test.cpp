/*
 * Tests text helpers that make file names and relative paths fit for Linux, split and collapse
 * whitespace, and cut the end off a string. The tables pair each input with its exact result,
 * including empty input and characters outside ASCII.
 */
#include "Platform/Foundation/qeb-text.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(QebText, FileNameComponentSanitiser)
{
    struct Case
    {
        QString input;
        QString expected;
    };
    // Slashes and control characters are replaced one for one. Dots are replaced only when the
    // whole name is "." or "..", so longer runs and leading dots stay.
    const Case cases[] = {
        {"Invoice 2024", "Invoice 2024"},
        {"ACME/Berlin", "ACME-Berlin"},
        {".", "-"},
        {"..", "--"},
        {"...", "..."}, // an ordinary name
        {".hidden", ".hidden"},
        {"a\tb\nc\rd", "a-b-c-d"},
        {QString("nul") + QChar(0) + "x", "nul-x"},
        {QString("del") + QChar(0x7f) + QChar(0x85), "del--"},
        {"Straße: €12?", "Straße: €12?"}, // only what Linux forbids or cannot show
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sanitizedFileNameComponent(c.input), c.expected) << c.input.toStdString();
    EXPECT_EQ(sanitizedFileNameComponent(QStringLiteral("a/b"), QLatin1Char('_')), "a_b");
    // A replacement that would itself be unsafe falls back to "-".
    EXPECT_EQ(sanitizedFileNameComponent(QStringLiteral(".."), QLatin1Char('.')), "--");
    EXPECT_EQ(sanitizedFileNameComponent(QStringLiteral("a/b"), QLatin1Char('/')), "a-b");
}

TEST(QebText, FolderSlashesVariantKeepsARelativePathInsideItsFolder)
{
    struct Case
    {
        QString input;
        // Without a value when no path component is left, as with "///", so callers can tell that
        // from a usable path.
        std::optional<QString> expected;
    };
    // Each component is treated alone and empty ones are dropped: "a//b/" becomes "a/b", and a
    // leading slash disappears, which makes the path relative.
    const Case cases[] = {
        {"2024/Invoice", QStringLiteral("2024/Invoice")},
        {"../../etc/passwd", QStringLiteral("--/--/etc/passwd")},
        {"/absolute/path", QStringLiteral("absolute/path")},
        {"a//b/", QStringLiteral("a/b")},
        {"./x", QStringLiteral("-/x")},
        {"a/./b/../c", QStringLiteral("a/-/b/--/c")},
        {"tab\there/line\nbreak", QStringLiteral("tab-here/line-break")},
        {"", std::nullopt},
        {"///", std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(stringBySanitizingFileNameAcceptFolderSlashes(c.input), c.expected)
            << c.input.toStdString();
    }
}

TEST(QebText, WhitespaceAndSlices)
{
    // The no-break space and the line separator count as whitespace too.
    const QString messy = QStringLiteral("  \t first\n\u00a0 second\u2028third  ");
    EXPECT_EQ(whitespaceSeparatedWords(messy), (QStringList {"first", "second", "third"}));
    EXPECT_EQ(collapsedWhitespace(messy), "first second third");
    EXPECT_EQ(collapsedWhitespace(QStringLiteral(" \n\t ")), QString());

    EXPECT_EQ(lastCharacters(QStringLiteral("08105834d80b4c6c"), 6), "0b4c6c");
    EXPECT_EQ(lastCharacters(QStringLiteral("abc"), 6), "abc");
    EXPECT_EQ(lastCharacters(QStringLiteral("abc"), 0), QString());
    // The emoji takes two UTF-16 units, so the string has four units but three characters. Asking
    // for two characters returns three units.
    const QString emoji = QStringLiteral("ab\U0001F600");
    EXPECT_EQ(lastCharacters(emoji, 1), "\U0001F600"); // never half a character
    EXPECT_EQ(lastCharacters(emoji, 2), "b\U0001F600");
}
