/*
 * Checks how VqAnyCodable turns parsed JSON into typed QVariant values and back. Decoding is
 * tested by the type each value gets, encoding by the exact JSON text, and failures by the error
 * code and the coding path that leads to the offending value.
 */
#include "Libs/Extensions/any-codable.h"
#include "Libs/Extensions/json-error.h"
#include "Libs/Extensions/json-reader.h"
#include "Libs/Extensions/json-value.h"
#include "Libs/Extensions/json-writer.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

TEST(AnyCodable, DecodesEachJSONValueToItsType)
{
    // A number becomes a 64-bit integer if it is whole and fits, however it is written: "3.0"
    // gives LongLong. 18446744073709551615 lies above the largest signed value,
    // 9223372036854775807, and so becomes a Double, like 1e30.
    const struct
    {
        const char *json;
        int type;
    } cases[] = {
        {"3", QMetaType::LongLong},
        {"3.0", QMetaType::LongLong},
        {"-9223372036854775808", QMetaType::LongLong},
        {"3.5", QMetaType::Double},
        {"1e30", QMetaType::Double},
        {"18446744073709551615", QMetaType::Double},
        {"true", QMetaType::Bool},
        {"false", QMetaType::Bool},
        {"null", QMetaType::Nullptr},
        {"\"x\"", QMetaType::QString},
        {R"({"a":[1,2.5]})", QMetaType::QVariantMap},
        {"[]", QMetaType::QVariantList},
    };
    for (const auto &c : cases) {
        const VqAnyCodable any = VqAnyCodable::decode(vqJSONParse(c.json));
        EXPECT_EQ(any.value().typeId(), c.type) << c.json;
    }
    const VqAnyCodable nested = VqAnyCodable::decode(vqJSONParse(R"({"a":[1,2.5,{"b":true}]})"));
    const QVariantList list = nested.value().toMap().value("a").toList();
    EXPECT_EQ(list.value(0).typeId(), QMetaType::LongLong);
    EXPECT_EQ(list.value(1), QVariant(2.5));
    EXPECT_EQ(list.value(2).toMap().value("b"), QVariant(true));
}

TEST(AnyCodable, RoundTripThroughTheCoders)
{
    const QByteArray json = R"({"a":[1,2.5,true,null,"s"],"b":{"c":-4}})";
    const VqAnyCodable any = VqAnyCodable::decode(vqJSONParse(json));
    // The text can match byte for byte because the input has no spaces and its keys are already in
    // the sorted order of a QVariantMap.
    EXPECT_EQ(vqJSONEncode(any.encode()), json);
    // Other containers and integer widths encode as their JSON types.
    const QVariant encoded
        = VqAnyCodable(QVariantHash {{"h", QStringList {"x"}}, {"i", short(7)}}).encode();
    EXPECT_EQ(encoded.typeId(), QMetaType::QVariantMap);
    EXPECT_EQ(encoded.toMap().value("i").typeId(), QMetaType::LongLong);
    EXPECT_EQ(vqJSONEncode(encoded), R"({"h":["x"],"i":7})");
}

TEST(AnyCodable, UnsupportedTypesThrowWithTheirPath)
{
    try {
        // The path starts with the prefix given by the caller, then names the key and the list
        // index. Index 0 holds a plain integer and passes, so the error points at "1".
        VqAnyCodable::decode(QVariantMap {{"k", QVariantList {1, QByteArray("x")}}}, {"root"});
        FAIL() << "decoded";
    } catch (const VqJSONError &e) {
        EXPECT_EQ(e.code(), VqJSONError::Code::dataCorrupted);
        EXPECT_TRUE(e.message().startsWith("Unsupported type"));
        EXPECT_EQ(e.codingPath(), (QStringList {"root", "k", "1"}));
    }
    // The invalid QVariant() is refused, unlike JSON null, which has a type of its own (Nullptr).
    const QVariant unsupported[] = {
        QDateTime::currentDateTimeUtc(),
        QVariant::fromValue(platform::Decimal(1)),
        QByteArray("x"),
        QVariant(),
    };
    for (const QVariant &value : unsupported) {
        try {
            VqAnyCodable(QVariantMap {{"k", value}}).encode();
            // Unlike FAIL(), this does not leave the test, so the remaining values are still
            // tried.
            ADD_FAILURE() << value.typeName();
        } catch (const VqJSONError &e) {
            EXPECT_EQ(e.code(), VqJSONError::Code::invalidValue);
            EXPECT_TRUE(e.message().startsWith("Unsupported type: ")) << e.what();
            EXPECT_EQ(e.codingPath(), QStringList {"k"});
        }
    }
    try {
        VqAnyCodable(QDateTime::currentDateTimeUtc()).encode();
        FAIL() << "encoded";
    } catch (const VqJSONError &e) {
        EXPECT_TRUE(e.message().startsWith("Unsupported type: QDateTime")) << e.what();
    }
}

} // namespace
