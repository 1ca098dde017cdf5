#include "Libs/Extensions/locale-currency.h"
#include "Platform/Foundation/number-format.h"
#include "support/decimal-literal.h"
#include "support/locale-scope.h"

#include <gtest/gtest.h>

using testsupport::dec;

// Money with its currency: the code first in every locale, the amount written by the amount
// formatter's pattern in the locale's marks, its sign in front of the whole.
TEST(LocaleCurrency, MoneyTextPutsTheCodeBeforeTheAmountInTheLocalesMarks)
{
    struct Case
    {
        const char *locale;
        const char *amount;
        const char *code;
        const char *expected;
    };
    const Case cases[] = {
        {"C", "1234.5", "EUR", "EUR\u00A01,234.50"},
        {"en_US", "1234.5", "EUR", "EUR\u00A01,234.50"},
        {"en_US", "-12.5", "USD", "-USD\u00A012.50"},
        {"de_DE", "1234.5", "EUR", "EUR\u00A01.234,50"},
        {"de_DE", "-12.5", "USD", "-USD\u00A012,50"},
        {"fr_FR", "1234.5", "EUR", "EUR\u00A01\u202F234,50"},
        {"de_CH", "1234.5", "CHF", "CHF\u00A01’234.50"},
        {"ja_JP", "1234", "JPY", "JPY\u00A01,234.00"},
        {"en_US", "0", "", "0.00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.amount);
        testsupport::LocaleScope scope {QLocale(QString::fromLatin1(c.locale))};
        const QString amount = platform::formatDecimal(dec(c.amount), QStringLiteral("#,##0.00"));
        EXPECT_EQ(vqMoneyText(amount, QString::fromLatin1(c.code)), QString::fromUtf8(c.expected));
    }
    EXPECT_EQ(vqMoneyText(QString(), QStringLiteral("EUR")), QString());
}
