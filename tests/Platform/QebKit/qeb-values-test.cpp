/*
 * Pins in one table how a QVariant of differing types is read as a yes or no.
 */
#include "Platform/QebKit/qeb-values.h"

#include <QDateTime>
#include <gtest/gtest.h>

TEST(QebValues, IsTrue)
{
    struct Case
    {
        QVariant value;
        bool expected;
    };
    // Numbers are true unless zero, and lists and maps count by whether they hold anything. Text
    // is false when blank or when it reads 0, false, no or off in either case; other text, even a
    // path, is true.
    const Case cases[] = {
        {QVariant(), false},
        {QVariant::fromValue(nullptr), false},
        {true, true},
        {false, false},
        {0, false},
        {-3, true},
        {0.0, false},
        {0.5, true},
        {QStringLiteral(""), false},
        {QStringLiteral("  "), false},
        {QStringLiteral("0"), false},
        {QStringLiteral("FALSE"), false},
        {QStringLiteral("no"), false},
        {QStringLiteral("Off"), false},
        {QStringLiteral("true"), true},
        {QStringLiteral("1"), true},
        {QStringLiteral("asset:///abc/1/x.pdf"), true},
        {QByteArray("yes"), true},
        {QByteArray(), false},
        {QVariantList(), false},
        {QVariantList {1}, true},
        {QVariantMap {{"a", 1}}, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform::isTrue(c.value), c.expected) << c.value.toString().toStdString();
}
