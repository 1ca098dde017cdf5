#include "Cocoa/qk-transformers.h"
#include "support/locale-scope.h"

#include <QLocale>
#include <gtest/gtest.h>

using testsupport::LocaleScope;

TEST(QKTransformers, AmountsAndDatesFollowTheUsersLocale)
{
    const QDateTime date(QDate(2024, 3, 1), QTime(23, 30), Qt::LocalTime);
    const std::optional<platform::Decimal> amount = platform::Decimal::fromString(u"1234.5");
    {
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
    EXPECT_EQ(QKAmountTransformer::stringFromAmount(std::nullopt), QString());
    EXPECT_EQ(QKAmountTransformer::stringFromAmount(platform::Decimal::notANumber()), QString());
    EXPECT_EQ(QKShortDateTransformer::stringFromDate(std::nullopt), QString());
    EXPECT_EQ(vqTransformedValue<QKShortDateTransformer>(QVariant(QDateTime())).toString(),
              QString());
}
