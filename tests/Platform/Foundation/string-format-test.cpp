/*
 * Checks platform::formatString against a table of patterns, argument lists and locales, each row
 * carrying the exact text it must give. One loop runs the rows, so a new case needs only a new
 * row.
 */
#include "Platform/Foundation/string-format.h"

#include <gtest/gtest.h>

namespace {

TEST(FormatString, SpecifiersFlagsAndLocales)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    struct Case
    {
        const char *pattern;
        QVariantList values;
        QLocale locale;
        const char *expected;
    };
    // The locale sets the decimal sign, but digits are grouped only under the ' flag: in German
    // 1234567 stays 1234567 with %d and becomes 1.234.567 with %'d. A specifier without an
    // argument, an unknown one and a lone % stay in the text as written.
    const Case cases[] = {
        {"%d entries failed to import.", {3}, english, "3 entries failed to import."},
        {"%@ of %@", {QStringLiteral("a"), 2}, english, "a of 2"},
        {"%.2f", {3.5}, german, "3,50"},
        {"%.2f", {3.5}, english, "3.50"},
        {"%f", {1.0}, german, "1,000000"},
        {"%d", {1234567}, german, "1234567"},
        {"%'d", {1234567}, german, "1.234.567"},
        {"%'.1f", {1234.5}, english, "1,234.5"},
        {"%ld/%lld/%lu", {1, 2, 3}, english, "1/2/3"},
        {"%5d|%-5d|%05d", {42, 42, -42}, english, "   42|42   |-0042"},
        {"%+d %+d", {5, -5}, english, "+5 -5"},
        {"%x %X %#x %o", {255, 255, 255, 8}, english, "ff FF 0xff 10"},
        {"%2$@ %1$@", {QStringLiteral("world"), QStringLiteral("hello")}, english, "hello world"},
        {"100%%", {}, english, "100%"},
        {"%d", {2.9}, english, "2"},
        {"%@", {QVariant()}, english, "(null)"},
        {"%@", {true}, english, "1"},
        {"%@", {0.1}, english, "0.1"},
        {"%g", {0.5}, german, "0,5"},
        {"%.3e", {1234.56}, english, "1.235e+03"},
        {"%c", {65}, english, "A"},
        {"missing %@ and %d", {QStringLiteral("one")}, english, "missing one and %d"},
        {"odd %y and %", {1}, english, "odd %y and %"},
    };
    // The pattern is printed with a failure, as the rows have no names of their own.
    for (const Case &c : cases) {
        EXPECT_EQ(platform::formatString(QString::fromUtf8(c.pattern), c.values, c.locale),
                  QString::fromUtf8(c.expected))
            << c.pattern;
    }
}

} // namespace
