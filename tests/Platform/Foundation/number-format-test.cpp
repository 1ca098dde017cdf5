/*
 * Runs formatDecimal over a table of value, pattern, locale and expected text, then once with
 * not-a-number. The rows cover separators per locale, negative and zero values, rounding to the
 * pattern's decimals, and more digits than binary floating point can keep.
 */
#include "Platform/Foundation/number-format.h"
#include "support/decimal-literal.h"

#include <gtest/gtest.h>

using platform::Decimal;
using platform::formatDecimal;

namespace {
using testsupport::dec;
} // namespace

TEST(NumberFormat, PatternsAreUnicodeNumberPatternsInTheGivenLocale)
{
    const struct
    {
        // Text and not a double: 0.135 has no exact binary form, so the tie that rounds to 0.14
        // would be lost before formatting.
        const char *value;
        const char *pattern;
        const char *locale;
        const char *expected;
    } cases[] = {
        {"1234.5", "#,##0.00", "en_US", "1,234.50"},
        {"1234.5", "#,##0.00", "de_DE", "1.234,50"},
        {"-5", "#,##0.00", "en_US", "-5.00"},
        {"0", "#,##0.00", "en_US", "0.00"},
        {"1.123456", "#,##0.00000", "en_US", "1.12346"},
        // Halves go to the even neighbour, as the platform's formatter rounds.
        {"0.125", "#,##0.00", "en_US", "0.12"},
        {"0.135", "#,##0.00", "en_US", "0.14"},
        // The exact decimal, beyond what a double holds.
        {"12345678901234567890.12", "#,##0.00", "en_US", "12,345,678,901,234,567,890.12"},
    };
    for (const auto &c : cases) {
        // The streamed inputs name the failing row, since the rows share this one assertion.
        EXPECT_EQ(formatDecimal(dec(c.value), QString::fromLatin1(c.pattern),
                                QString::fromLatin1(c.locale)),
                  QString::fromUtf8(c.expected))
            << c.value << " " << c.pattern << " " << c.locale;
    }
}

TEST(NumberFormat, NotANumberGivesTheEmptyText)
{
    EXPECT_EQ(
        formatDecimal(Decimal::notANumber(), QStringLiteral("#,##0.00"), QStringLiteral("en_US")),
        QString());
}
