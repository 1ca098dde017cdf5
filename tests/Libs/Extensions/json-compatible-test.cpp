/*
 * Checks the conversion of a mixed QVariant tree into one that the strict serialiser accepts.
 * Nulls and absent values disappear, while bytes, URLs and encodable objects become plain JSON
 * values. Values without a conversion pass through unchanged, which leaves the refusal to the
 * serialiser.
 */
#include "Libs/Extensions/json-compatible.h"
#include "Libs/Extensions/json-value.h"
#include "Libs/Extensions/json-writer.h"

#include <QDateTime>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

struct Rate : VqJSONEncodable
{
    QVariant jsonValue() const override
    {
        // The null entry shows that an object's own output is cleaned as well: only "rate" is left
        // in the result.
        return QVariantMap {{"rate", 0.19}, {"gone", vqJSONNull()}};
    }
};

TEST(JSONCompatible, DropsNullAndAbsentAtEveryDepthAndConvertsLeaves)
{
    const QVariantMap tree {
        {"absent", QVariant()},
        {"null", vqJSONNull()},
        {"bytes", QByteArray("\xFB\xFF")},
        {"url", QUrl("https://example.org/a b")},
        {"zero", 0},
        {"one", qint64(1)},
        {"two", 2},
        {"flag", true},
        {"rate", vqJSONEncodableVariant(Rate())},
        {"list",
         QVariantList {vqJSONNull(), QVariant(), QVariantList {vqJSONNull()},
                       QVariantMap {{"n", vqJSONNull()}, {"k", "v"}}}},
        {"hash", QVariantHash {{"x", vqJSONNull()}, {"y", 1.5}}},
    };
    const QVariant result = vqJSONCompatible(tree);
    ASSERT_EQ(result.typeId(), QMetaType::QVariantMap);
    // The bytes FB FF become "-_8", the URL-safe base64 form without padding. A list that loses
    // its only element stays as [], so the outer list shrinks from four elements to two.
    EXPECT_EQ(vqJSONStringFromObject(result)->toStdString(),
              R"({"bytes":"-_8","flag":true,"hash":{"y":1.5},"list":[[],{"k":"v"}],"one":1,)"
              R"("rate":{"rate":0.19},"two":2,"url":"https://example.org/a%20b","zero":0})");
    // Numbers keep their type: 0 and 1 are not turned into Booleans.
    const QVariantMap map = result.toMap();
    // The text cannot show this difference, since an int and a qint64 are both written as bare
    // digits.
    EXPECT_EQ(map.value("zero").typeId(), QMetaType::Int);
    EXPECT_EQ(map.value("one").typeId(), QMetaType::LongLong);
    EXPECT_EQ(map.value("flag").typeId(), QMetaType::Bool);
}

TEST(JSONCompatible, TopLevelNothingAndUnknownValuesKept)
{
    EXPECT_FALSE(vqJSONCompatible(QVariant()).isValid());
    EXPECT_FALSE(vqJSONCompatible(vqJSONNull()).isValid());
    const QDateTime date = QDateTime::currentDateTimeUtc();
    EXPECT_EQ(vqJSONCompatible(date), QVariant(date));
    // A kept date makes the serialiser refuse the tree rather than write something.
    EXPECT_FALSE(vqJSONStringFromObject(vqJSONCompatible(QVariantList {date})).has_value());
}

} // namespace
