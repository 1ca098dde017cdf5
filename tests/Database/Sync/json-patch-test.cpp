/*
 * Checks the patch that leads from one JSON object to another, and the comparison of JSON values.
 * Changed and added members are kept, nested objects are reduced to their own changes, and a
 * removed member appears as null. An old side that is no object counts as absent, while a new side
 * that is none gives no patch.
 */
#include "Database/Sync/json-patch.h"
#include "Libs/Extensions/json-reader.h"
#include "Libs/Extensions/json-writer.h"

#include <gtest/gtest.h>

namespace {

std::optional<QString> patchText(const char *from, const char *to)
{
    const std::optional<QVariantMap> patch
        = jsonPatch(std::optional(QString::fromUtf8(from)), std::optional(QString::fromUtf8(to)));
    // Keeps "no patch" apart from an empty patch, which becomes the text "{}".
    return patch ? std::optional(vqJSONString(*patch)) : std::nullopt;
}

} // namespace

TEST(JsonPatch, KeepsOnlyTheChangedMembers)
{
    // In the first case b.x is unchanged and dropped, b.y goes from 2 to 3, and c is new, giving
    // {"b":{"y":3},"c":null}. Arrays are taken whole, not by element. A new empty object adds
    // nothing to the patch, even in place of text.
    const struct
    {
        const char *from;
        const char *to;
        std::optional<QString> patch;
    } cases[] = {
        {R"({"a":1,"b":{"x":1,"y":2}})", R"({"a":1,"b":{"x":1,"y":3},"c":null})",
         QStringLiteral(R"({"b":{"y":3},"c":null})")},
        {R"({"a":1})", "{}", QStringLiteral(R"({"a":null})")},
        {R"({"a":1,"b":[1,{"c":2}]})", R"({"a":1.0,"b":[1,{"c":2}]})", std::nullopt},
        {R"({"a":"text"})", R"({"a":{}})", std::nullopt},
        {R"({"a":null})", R"({"a":null})", std::nullopt},
        {R"({"a":1})", R"({"a":true})", QStringLiteral(R"({"a":true})")},
        {R"({"a":[1,2]})", R"({"a":[2,1]})", QStringLiteral(R"({"a":[2,1]})")},
        {R"({"a":{"x":1}})", R"({"a":{"x":1,"y":{}}})", std::nullopt},
        {"not json", R"({"a":1})", QStringLiteral(R"({"a":1})")},
        {"[1]", "{}", QStringLiteral("{}")},
        {R"({"a":1})", "not json", std::nullopt},
        {R"({"a":1})", "[1]", std::nullopt},
        {R"({"a":1,})", R"({"a":2 /* lenient */})", QStringLiteral(R"({"a":2})")},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(std::string(test.from) + " -> " + test.to);
        EXPECT_EQ(patchText(test.from, test.to), test.patch);
    }
}

TEST(JsonPatch, AbsentInputs)
{
    const QVariantMap object {{QStringLiteral("a"), qint64(1)}};
    EXPECT_EQ(jsonPatch(std::optional<QVariantMap>(), std::optional(object)), object);
    EXPECT_EQ(jsonPatch(std::optional(object), std::optional<QVariantMap>()), std::nullopt);
    // With no old object the new one is the patch, even when it is empty.
    EXPECT_EQ(jsonPatch(std::optional<QVariantMap>(), std::optional(QVariantMap())), QVariantMap());
    EXPECT_EQ(jsonPatch(std::optional(QByteArrayLiteral("{\"a\":1}")), std::optional<QByteArray>()),
              std::nullopt);
    EXPECT_EQ(jsonPatch(std::optional<QByteArray>(), std::optional(QByteArrayLiteral("{\"a\":1}"))),
              object);
}

TEST(JsonValuesEqual, ComparesByValueAndTreatsAbsenceAsTheRulesSay)
{
    const QVariant null = vqJSONParse("null");
    EXPECT_TRUE(jsonValuesEqual(qint64(1), vqJSONParse("1.0")));
    // The order of arguments matters: an absent left value equals a JSON null on the right, but
    // not the other way round, and two absent values are not equal.
    EXPECT_TRUE(jsonValuesEqual(QVariant(), null));
    EXPECT_FALSE(jsonValuesEqual(null, QVariant()));
    EXPECT_FALSE(jsonValuesEqual(QVariant(), QVariant()));
    // Types are not converted, so true and "1" both differ from 1, whereas 1 and 1.0 are the same
    // number.
    EXPECT_FALSE(jsonValuesEqual(true, qint64(1)));
    EXPECT_FALSE(jsonValuesEqual(QStringLiteral("1"), qint64(1)));
    EXPECT_TRUE(jsonValuesEqual(vqJSONParse(R"({"a":[1,{"b":2.50}]})"),
                                vqJSONParse(R"({"a":[1.0,{"b":2.5}]})")));
    EXPECT_FALSE(jsonValuesEqual(vqJSONParse(R"({"a":1})"), vqJSONParse(R"({"a":1,"b":2})")));
}
