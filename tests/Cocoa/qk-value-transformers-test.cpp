/*
 * Checks, mostly from tables, how typed text becomes dates, decimals, amounts, percentages, IBANs,
 * integers and booleans, and how values are written back. Text goes in through
 * reverseTransformedValue() or a static parser, and transformedValue() gives the shown form. The
 * date cases pass in their own "today", so their results do not depend on the clock.
 */
#include "Cocoa/qk-transformers.h"
#include "support/decimal-literal.h"
#include "support/locale-scope.h"
#include "transformer-services-stand-in.h"

#include <gtest/gtest.h>

using platform::Decimal;
using testsupport::dec;
using testsupport::LocaleScope;

namespace {
// Reads `text` as if typed at 9:30 on `today` and returns the day, or nullopt if no date was read.
// The time check makes sure that 9:30 is not carried over into the result.
std::optional<QDate> typedDay(const char *text, QDate today, bool monthFirst = false)
{
    const std::optional<QDateTime> date = QKShortDateTransformer::dateFromText(
        QString::fromUtf8(text), QDateTime(today, QTime(9, 30)), monthFirst);
    if (!date)
        return std::nullopt;
    EXPECT_EQ(date->time(), QTime(0, 0)) << text; // the start of the day
    return date->date();
}
} // namespace

TEST(QKValueTransformers, TypedDatesWithTodayPinned)
{
    PinnedTransformerScope scope;
    const QDate june(2026, 6, 15);
    struct Case
    {
        const char *text;
        QDate today;
        bool monthFirst;
        std::optional<QDate> day;
    };
    // For 3 April without a year, 27 March is exactly seven days before and keeps 2026, while 26
    // March is eight days before and falls back to 2025. Two-digit years reach twenty years ahead
    // of 2026: 46 is 2046, but 47 is 1947. A lone number is a day of the current month, so 15
    // gives 15 June. The month-first flag turns "3.4." from 3 April into 4 March.
    const Case cases[] = {
        {"3.4.", june, false, QDate(2026, 4, 3)},
        {"3.4.", june, true, QDate(2026, 3, 4)},
        // A missing year is this year unless that lies more than seven days ahead.
        {"3.4.", QDate(2026, 3, 27), false, QDate(2026, 4, 3)},
        {"3.4.", QDate(2026, 3, 26), false, QDate(2025, 4, 3)},
        {"3.4.25", june, false, QDate(2025, 4, 3)},
        {"3.4.99", june, false, QDate(1999, 4, 3)},
        {"3.4.46", june, false, QDate(2046, 4, 3)},
        {"3.4.47", june, false, QDate(1947, 4, 3)},
        {"3/4/2024", june, false, QDate(2024, 4, 3)},
        {"15", june, false, QDate(2026, 6, 15)},
        {"today", june, false, june},
        {"Gestern", june, false, QDate(2026, 6, 14)},
        // Out of range: no roll-over into another month; the recogniser decides.
        {"45", june, false, std::nullopt},
        {"3.13.", june, false, std::nullopt},
        {"31.4.", june, false, std::nullopt},
        {"0.4.", june, false, std::nullopt},
        {"Rechnung vom 12. März 2026", june, false, QDate(2026, 3, 12)},
        {"abc", june, false, std::nullopt},
        {"", june, false, std::nullopt},
    };
    // Both sides are optionals, so an expected nullopt matches only when no date was read.
    for (const Case &c : cases)
        EXPECT_EQ(typedDay(c.text, c.today, c.monthFirst), c.day)
            << c.text << " on " << c.today.toString(Qt::ISODate).toStdString();
}

TEST(QKValueTransformers, TypedDecimals)
{
    struct Case
    {
        const char *text;
        std::optional<const char *> value;
    };
    // If both marks occur, the last one is the decimal mark, so "1.234,56" and "1,234.56" give the
    // same value. A lone comma with one or two digits after it is a decimal mark too. Apostrophes
    // and spaces only group digits, and text after the number is ignored. A text without digits,
    // even ".", gives no value instead of zero.
    const Case cases[] = {
        {"1.234,56", "1234.56"},
        {"1,234.56", "1234.56"},
        {"1234.56", "1234.56"},
        {"1'234", "1234"},
        {"-5", "-5"},
        {"12,5", "12.5"},
        {"12,50 EUR", "12.50"},
        {"1 234,5", "1234.5"},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {".", std::nullopt},
    };
    for (const Case &c : cases) {
        const std::optional<Decimal> read
            = QKDecimalTransformer::decimalFromText(QString::fromUtf8(c.text));
        // Stops the test when only one side has a value; otherwise `*c.value` below could be read
        // while empty.
        ASSERT_EQ(read.has_value(), c.value.has_value()) << c.text;
        if (read) {
            EXPECT_EQ(*read, dec(*c.value)) << c.text;
        }
    }
}

TEST(QKValueTransformers, AmountsPercentagesAndCurrencies)
{
    LocaleScope locale(QLocale(QStringLiteral("en_US")));
    PinnedTransformerScope scope;

    const QKAmountTransformer amount;
    // The comma is read as the decimal mark although the locale is en_US; only the written form,
    // 1,234.50, follows the locale.
    EXPECT_EQ(amount.transformedValue(amount.reverseTransformedValue(QStringLiteral("1234,5"))),
              QStringLiteral("1,234.50"));
    EXPECT_EQ(QKExchangeTransformer().transformedValue(QVariant::fromValue(dec("1.5"))),
              QStringLiteral("1.50000"));

    const QKPercentTransformer percent;
    // A percentage is kept as a fraction: "19" is read as 0.19, and 0.19 is written as 19.00%.
    EXPECT_EQ(percent.reverseTransformedValue(QStringLiteral("19")).value<Decimal>(), dec("0.19"));
    EXPECT_EQ(percent.transformedValue(QVariant::fromValue(dec("0.19"))), QStringLiteral("19.00%"));
    EXPECT_FALSE(percent.reverseTransformedValue(QStringLiteral("abc")).isValid());

    const QKAmountMagicTransformer magic;
    // The result's type depends on the text: with a currency it is a map of value and code,
    // without one a plain decimal. Callers have to handle both, and transformedValue() takes the
    // map as well but writes only the amount.
    const QVariant withCurrency = magic.reverseTransformedValue(QStringLiteral("12,50 EUR"));
    ASSERT_EQ(withCurrency.typeId(), QMetaType::QVariantMap);
    EXPECT_EQ(withCurrency.toMap().value(QStringLiteral("value")).value<Decimal>(), dec("12.50"));
    EXPECT_EQ(withCurrency.toMap().value(QStringLiteral("currencyCode")), QStringLiteral("EUR"));
    EXPECT_EQ(magic.transformedValue(withCurrency), QStringLiteral("12.50"));
    EXPECT_EQ(magic.reverseTransformedValue(QStringLiteral("12,50")).value<Decimal>(),
              dec("12.50"));

    const QKAmountDefaultCurrencyTransformer withCode;
    // Without a value the text is empty, with no currency code standing alone. Otherwise a
    // no-break space joins code and amount.
    EXPECT_EQ(withCode.transformedValue(QVariant()), QString());
    EXPECT_EQ(withCode.transformedValue(QVariant::fromValue(dec("3"))),
              QStringLiteral("EUR\u00A03.00"));
}

TEST(QKValueTransformers, IBANsTextsIntegersAndBooleans)
{
    PinnedTransformerScope scope;
    const QKIBANTransformer iban;
    // Reading removes the spaces, changes to capitals and then checks the number. In the second
    // case the last digit differs, so the check digits 89 no longer fit and the result is empty.
    // Writing does no such check, so the incomplete "de89 3704" is still shown.
    EXPECT_EQ(iban.reverseTransformedValue(QStringLiteral("de89 3704 0044 0532 0130 00")),
              QStringLiteral("DE89370400440532013000"));
    EXPECT_EQ(iban.reverseTransformedValue(QStringLiteral("DE89 3704 0044 0532 0130 01")),
              QString());
    EXPECT_EQ(iban.transformedValue(QStringLiteral("de89 3704")), QStringLiteral("DE893704"));

    EXPECT_EQ(QKUppercaseTransformer().transformedValue(QStringLiteral("eur")),
              QStringLiteral("EUR"));
    EXPECT_EQ(QKStringTransformer().transformedValue(QVariant()), QString());
    const QKIntegerNumberTransformer integer;
    // Leading digits are used and the rest is ignored; a text that starts with no digit comes out
    // as 0.
    EXPECT_EQ(integer.reverseTransformedValue(QStringLiteral("12abc")).toLongLong(), 12);
    EXPECT_EQ(integer.reverseTransformedValue(QStringLiteral("abc")).toLongLong(), 0);

    struct Case
    {
        QVariant value;
        bool yes;
    };
    // A missing value counts as false, so QKNOTransformer gives true for it, and the text "1"
    // counts as true.
    const Case cases[] = {
        {QVariant(), false}, {true, true}, {false, false}, {QStringLiteral("1"), true}, {0, false}};
    for (const Case &c : cases) {
        EXPECT_EQ(QKYESTransformer().transformedValue(c.value).toBool(), c.yes);
        EXPECT_EQ(QKNOTransformer().transformedValue(c.value).toBool(), !c.yes);
    }
    EXPECT_FALSE(QKYESTransformer().allowsReverseTransformation());
}
