/*
 * Checks that amounts and dates are written as the current locale writes them, and that a typed
 * date is read in that same order. Each LocaleScope sets the locale for its block, and the pinned
 * scope supplies the library's own month order, which must not affect typed dates.
 */
#include "Cocoa/qk-transformers.h"
#include "support/locale-scope.h"
#include "transformer-services-stand-in.h"

#include <QLocale>
#include <gtest/gtest.h>

using testsupport::LocaleScope;

TEST(QKTransformers, AmountsAndDatesFollowTheUsersLocale)
{
    const QDateTime date(QDate(2024, 3, 1), QTime(23, 30), Qt::LocalTime);
    const std::optional<platform::Decimal> amount = platform::Decimal::fromString(u"1234.5");
    {
        // The inner block ends this scope before the next locale is set.
        LocaleScope locale(QLocale(QStringLiteral("de_DE")));
        EXPECT_EQ(QKAmountTransformer::stringFromAmount(amount), QStringLiteral("1.234,50"));
        EXPECT_EQ(vqTransformedValue<QKShortDateTransformer>(QVariant(date)).toString(),
                  QStringLiteral("01.03.24"));
    }
    LocaleScope locale(QLocale(QStringLiteral("en_US")));
    EXPECT_EQ(QKAmountTransformer::stringFromAmount(amount), QStringLiteral("1,234.50"));
    EXPECT_EQ(vqTransformedValue<QKShortDateTransformer>(QVariant(date)).toString(),
              QStringLiteral("3/1/24"));
}

TEST(QKTransformers, NoValueGivesTheEmptyText)
{
    // QString() equals any empty string, so these checks do not tell a null text from an empty
    // one.
    EXPECT_EQ(QKAmountTransformer::stringFromAmount(std::nullopt), QString());
    EXPECT_EQ(QKAmountTransformer::stringFromAmount(platform::Decimal::notANumber()), QString());
    EXPECT_EQ(QKShortDateTransformer::stringFromDate(std::nullopt), QString());
    // The variant itself is valid here and holds an invalid date, which is a different input from
    // nullopt.
    EXPECT_EQ(vqTransformedValue<QKShortDateTransformer>(QVariant(QDateTime())).toString(),
              QString());
}

// A date typed in the form the field shows reads back as that same day, whichever order the
// library keeps for recognising dates in document text.
TEST(QKTransformers, TypedDatesReadInTheShownOrder)
{
    struct Case
    {
        const char *locale;
        const char *typed;
        QDate day;
    };
    // Day and month are 12 or below in every case, so the wrong order would also give a real date:
    // 3/2/24 is 2 March in en_US, while 03.02.24 is 3 February in de_DE.
    const Case cases[] = {
        {"en_US", "3/2/24", QDate(2024, 3, 2)},    {"en_US", "12/1/23", QDate(2023, 12, 1)},
        {"en_US", "1/12/23", QDate(2023, 1, 12)},  {"de_DE", "03.02.24", QDate(2024, 2, 3)},
        {"de_DE", "12.01.23", QDate(2023, 1, 12)}, {"en_GB", "03/02/2024", QDate(2024, 2, 3)},
    };
    for (const bool libraryMonthFirst : {false, true}) {
        PinnedTransformerScope scope;
        scope.services->monthFirst = libraryMonthFirst;
        for (const Case &c : cases) {
            LocaleScope locale(QLocale(QString::fromUtf8(c.locale)));
            const QKShortDateTransformer transformer;
            const QVariant read
                = transformer.reverseTransformedValue(QVariant(QString::fromUtf8(c.typed)));
            EXPECT_EQ(read.toDateTime().date(), c.day)
                << c.locale << " " << c.typed << " library month first " << libraryMonthFirst;
            // Writing the value and reading it again must give the same date and time, not just
            // the same day.
            EXPECT_EQ(transformer.reverseTransformedValue(transformer.transformedValue(read))
                          .toDateTime(),
                      read.toDateTime())
                << c.locale << " " << c.typed;
        }
    }
}
