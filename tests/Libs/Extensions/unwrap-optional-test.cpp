/*
 * Tests that vqUnwrapOptional strips nested optionals, also inside a QVariant, down to the value
 * or to a null variant. A table pairs each result with its expected variant, and one loop compares
 * type and value.
 */
#include "Libs/Extensions/unwrap-optional.h"

#include <gtest/gtest.h>

namespace {

TEST(UnwrapOptional, FlattensOptionalsToTheirInnermostValueOrNull)
{
    // A variant that holds nullptr has a type of its own, unlike the invalid QVariant() that the
    // last case expects unchanged.
    const QVariant null = QVariant::fromValue(nullptr);
    struct Case
    {
        const char *what;
        QVariant result;
        QVariant expected;
    };
    const Case cases[] = {
        {"optional of optional of 5", vqUnwrapOptional(std::optional(std::optional(5))),
         QVariant(5)},
        {"empty optional", vqUnwrapOptional(std::optional<int>()), null},
        {"optional holding an empty optional",
         vqUnwrapOptional(std::optional(std::optional<QString>())), null},
        {"plain text", vqUnwrapOptional(QString(QStringLiteral("text"))),
         QVariant(QStringLiteral("text"))},
        {"plain variant", vqUnwrapOptional(QVariant(2.5)), QVariant(2.5)},
        {"variant holding an optional variant",
         vqUnwrapOptional(QVariant::fromValue(std::optional<QVariant>(QVariant(7)))), QVariant(7)},
        {"variant holding an empty optional variant",
         vqUnwrapOptional(QVariant::fromValue(std::optional<QVariant>())), null},
        {"invalid variant", vqUnwrapOptional(QVariant()), QVariant()},
    };
    for (const Case &c : cases) {
        // Compared separately because QVariant can call numbers of different types equal.
        EXPECT_EQ(c.result.metaType(), c.expected.metaType()) << c.what;
        // For null results the type says everything, so the values are not compared.
        if (c.expected.metaType() != null.metaType()) {
            EXPECT_EQ(c.result, c.expected) << c.what;
        }
    }
}

} // namespace
