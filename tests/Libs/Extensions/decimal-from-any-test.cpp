/*
 * Checks the conversion of loosely typed values to decimals. Three outcomes are kept apart: a
 * number, not-a-number for text or doubles without a usable value, and nothing at all for an
 * absent value or an unsupported type. A log handler added to the shared hub for one test catches
 * the warning that goes with an unsupported type.
 */
#include "Libs/Extensions/decimal-from-any.h"
#include "Libs/Extensions/json-value.h"
#include "Libs/LoggingCommon/logger.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

// Keeps only warnings that start with the converter's name, since the hub is shared and other code
// may log through it during the test.
struct WarningRecorder : VqLogHandler
{
    void log(VqLogLevel level, const char *, const char *, int, const std::optional<QString> &,
             const QString &message, const QVariant &) override
    {
        if (level == VqLogLevel_warning && message.startsWith("vqDecimalNumberFromAny"))
            messages.append(message);
    }
    void flush() override { }
    QStringList messages;
};

// The text must be a valid decimal, because the optional result is dereferenced without a check.
platform::Decimal decimal(const char *text)
{
    return *platform::Decimal::fromString(QString::fromLatin1(text));
}

TEST(DecimalNumberFromAny, ConvertsLooselyTypedAmounts)
{
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so that row fails if integers pass
    // through double. The double 0.1 must give exactly 0.1, not the digits of its binary value.
    const struct
    {
        QVariant value;
        std::optional<platform::Decimal> expected;
    } cases[] = {
        {QVariant(), std::nullopt},
        {QVariant::fromValue(decimal("12.50")), decimal("12.5")},
        {QString("12.50"), decimal("12.5")},
        {QString("-3e2"), decimal("-300")},
        {QString("12,50"), decimal("12")}, // a comma is not a decimal separator
        {QString("abc"), platform::Decimal::notANumber()},
        {QString(""), platform::Decimal::notANumber()},
        {QVariant(qint64(9007199254740993)), decimal("9007199254740993")},
        {QVariant(12), decimal("12")},
        {QVariant(0.1), decimal("0.1")},
        {QVariant(true), decimal("1")},
        {QVariant(std::numeric_limits<double>::quiet_NaN()), platform::Decimal::notANumber()},
    };
    for (const auto &c : cases) {
        const std::optional<platform::Decimal> result = vqDecimalNumberFromAny(c.value);
        ASSERT_EQ(result.has_value(), c.expected.has_value()) << c.value.typeName();
        if (result) {
            // The not-a-number rows rely on two such decimals being equal, unlike two NaN doubles.
            EXPECT_EQ(*result, *c.expected) << result->toString().toStdString();
        }
    }
    EXPECT_NE(*vqDecimalNumberFromAny(QString("12,50")), decimal("12.5"));
}

TEST(DecimalNumberFromAny, UnsupportedTypeWarnsAndGivesNothing)
{
    auto recorder = std::make_shared<WarningRecorder>();
    VqLogHub::shared().addHandler(recorder);
    const QDateTime date(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC);
    EXPECT_FALSE(vqDecimalNumberFromAny(date));
    EXPECT_FALSE(vqDecimalNumberFromAny(vqJSONNull()));
    // Removed before the checks, so the shared hub no longer feeds this recorder in later tests;
    // the local pointer keeps its messages readable.
    VqLogHub::shared().removeHandler(recorder.get());
    EXPECT_EQ(
        recorder->messages,
        (QStringList {"vqDecimalNumberFromAny: Unsupported type QDateTime for value=2024-01-02 "
                      "03:04:05 +0000",
                      "vqDecimalNumberFromAny: Unsupported type std::nullptr_t for value=<null>"}));
}

} // namespace
