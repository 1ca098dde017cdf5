/*
 * Checks how a JSON model description becomes a ManagedObjectModel: parse with
 * ModelDescription::fromJson, then build with fromDescription. The first test inspects
 * inheritance, attribute order and typed defaults in a small literal model. The second compares
 * version hashes of edited copies of the fixture's model to settle which edits count as a new
 * layout. The last feeds a table of faulty descriptions through the same two calls and expects a
 * StoreError with the invalidModel code for each.
 */
#include "Platform/Store/managed-object-model.h"
#include "Platform/Store/model-description.h"
#include "Platform/Store/store-error.h"
#include "object-store-fixture.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// The child is listed before its parent on purpose, so the loader has to resolve parents by name
// and not by position. The decimal default is text, while the date default is a plain number of
// seconds.
const char *const documentModelJson = R"({
  "format": 1,
  "entities": [
    { "name": "DocumentSchema", "parent": "BaseSchema",
      "attributes": [ { "name": "gross", "type": "decimal", "default": "0.50" },
                      { "name": "busy", "type": "boolean", "optional": false },
                      { "name": "date", "type": "date", "default": 1.5 } ] },
    { "name": "BaseSchema", "className": "BaseRecord",
      "attributes": [ { "name": "uid", "type": "text", "indexed": true },
                      { "name": "syncTime_", "type": "integer64", "optional": false, "default": 7 } ],
      "indexes": [ ["uid", "syncTime_"] ] },
    { "name": "TagSchema", "parent": "BaseSchema" }
  ] })";

TEST(ManagedObjectModel, ReadsTheDescriptionFileWithInheritance)
{
    const auto model
        = ManagedObjectModel::fromDescription(ModelDescription::fromJson(documentModelJson));
    // Entities are looked up by name because their place in entities() follows inheritance and not
    // the JSON.
    const EntityDescription *base = model->entityNamed(u"BaseSchema");
    const EntityDescription *document = model->entityNamed(u"DocumentSchema");
    ASSERT_TRUE(base && document);
    EXPECT_EQ(model->entities().front(), base); // parents come first whatever the file order
    EXPECT_EQ(base->managedObjectClassName(), "BaseRecord");
    EXPECT_EQ(document->managedObjectClassName(), "DocumentSchema");
    EXPECT_EQ(document->superentity(), base);
    EXPECT_EQ(&document->rootEntity(), base);
    EXPECT_TRUE(document->isKindOfEntity(*base));
    EXPECT_FALSE(base->isKindOfEntity(*document));
    // The entity counts itself: BaseSchema, DocumentSchema and TagSchema make 3.
    EXPECT_EQ(base->selfAndDescendants().size(), 3);

    // Inherited attributes keep their index in every sub-entity.
    EXPECT_EQ(document->attributeNames(),
              QStringList({"uid", "syncTime_", "gross", "busy", "date"}));
    // Equal indexes let code that resolved an index on the base use it on a record of a
    // sub-entity. Here uid is 0 in both, and the document's own attributes start at 2, after the
    // two inherited ones.
    EXPECT_EQ(document->attributeIndex(u"uid"), base->attributeIndex(u"uid"));
    // An inherited attribute still names the entity that declared it, not the one it was looked up
    // through.
    EXPECT_EQ(&document->attributeNamed(u"uid")->entity(), base);
    EXPECT_EQ(document->attributeIndex(u"missing"), -1);

    const AttributeDescription *gross = document->attributeNamed(u"gross");
    // Compared as Decimal values, so the trailing zero of "0.50" makes no difference.
    EXPECT_EQ(gross->defaultValue().value<Decimal>(),
              *Decimal::fromString(std::string_view("0.5")));
    EXPECT_TRUE(gross->isOptional());
    EXPECT_EQ(document->attributeNamed(u"busy")->initialValue(), QVariant(false)); // scalar: zero
    EXPECT_EQ(base->attributeNamed(u"syncTime_")->initialValue(), QVariant(qint64(7)));
    // 1.5 seconds after the epoch is 1500 ms, so the fraction must survive the conversion.
    EXPECT_EQ(document->attributeNamed(u"date")->defaultValue().toDateTime().toMSecsSinceEpoch(),
              1500);
    EXPECT_TRUE(base->attributeNamed(u"uid")->isIndexed());
    EXPECT_EQ(base->compoundIndexes(), QList<QStringList>({{"uid", "syncTime_"}}));
}

TEST(ManagedObjectModel, DescriptionRoundTripsThroughJsonWithTheSameHash)
{
    const ModelDescription description = storetest::testModelDescription();
    const auto model = ManagedObjectModel::fromDescription(description);
    // The second model is built from text alone, so anything toJson dropped that matters to the
    // hash would show up as a difference.
    const auto again
        = ManagedObjectModel::fromDescription(ModelDescription::fromJson(description.toJson()));
    EXPECT_EQ(model->versionHash(), again->versionHash());
    EXPECT_EQ(model->versionHash().size(), 64);

    // Order does not count; class names do not count; a type does.
    ModelDescription reordered = description;
    std::reverse(reordered.entities.begin(), reordered.entities.end());
    // After the reversal index 0 is Note, the last entity of the fixture's description. One
    // comparison thus covers both a new order and a new class name.
    reordered.entities[0].className = "SomethingElse";
    EXPECT_EQ(ManagedObjectModel::fromDescription(reordered)->versionHash(), model->versionHash());
    ModelDescription changed = description;
    // This copy keeps the original order, so entities[0].attributes[1] is BaseSchema's title,
    // which turns from text to bytes. Reordering the fixture's description would make this line
    // and the folded case below edit another attribute.
    changed.entities[0].attributes[1].type = AttributeType::bytes;
    EXPECT_NE(ManagedObjectModel::fromDescription(changed)->versionHash(), model->versionHash());
    // A folded copy is part of the file's layout: the store must migrate to add or drop it.
    ModelDescription folded = description;
    folded.entities[0].attributes[1].folded = true;
    EXPECT_NE(ManagedObjectModel::fromDescription(folded)->versionHash(), model->versionHash());
    // The folded flag must also survive the trip through JSON, or a model read back from its file
    // would ask for a different layout.
    EXPECT_TRUE(ManagedObjectModel::fromDescription(ModelDescription::fromJson(folded.toJson()))
                    ->entityNamed(u"BaseSchema")
                    ->attributeNamed(u"title")
                    ->isFolded());
}

// One row of the table: a faulty description and the reason it must be refused, which doubles as
// the failure message.
struct BadModel
{
    const char *why;
    const char *json;
};

// GoogleTest finds this by argument-dependent lookup and shows the reason as the parameter's
// value, where it would otherwise dump the struct's raw bytes.
void PrintTo(const BadModel &m, std::ostream *os)
{
    *os << m.why;
}

class InvalidModels : public testing::TestWithParam<BadModel>
{
};

TEST_P(InvalidModels, AreRefused)
{
    // Both steps run inside the try, so a row passes whether the parser or the model builder
    // refuses it. Reaching FAIL means the description was accepted. An exception of an unrelated
    // type is not caught here and fails the test through GoogleTest.
    try {
        ManagedObjectModel::fromDescription(ModelDescription::fromJson(GetParam().json));
        FAIL() << GetParam().why;
    } catch (const StoreError &error) {
        EXPECT_EQ(error.code(), StoreError::Code::invalidModel) << GetParam().why;
    }
}

// Rows differ in where the fault lies: the JSON itself, the format number, the entity graph,
// names, or attribute options. For example, 70000 is a valid number but exceeds the 32767 an
// integer16 can hold, and "optional": false is refused for text although the first test uses it on
// a boolean. A new validation rule deserves a row here.
INSTANTIATE_TEST_SUITE_P(
    Table, InvalidModels,
    testing::Values(
        BadModel {"not JSON", "{"}, BadModel {"no format", R"({"entities": []})"},
        BadModel {"future format", R"({"format": 2, "entities": []})"},
        BadModel {"unknown parent", R"({"format":1,"entities":[{"name":"A","parent":"B"}]})"},
        BadModel {
            "cycle",
            R"({"format":1,"entities":[{"name":"A","parent":"B"},{"name":"B","parent":"A"}]})"},
        BadModel {"duplicate entity", R"({"format":1,"entities":[{"name":"A"},{"name":"A"}]})"},
        BadModel {"name with a quote", R"({"format":1,"entities":[{"name":"A\"; DROP"}]})"},
        BadModel {"reserved name", R"({"format":1,"entities":[{"name":"Z_A"}]})"},
        BadModel {
            "unknown type",
            R"({"format":1,"entities":[{"name":"A","attributes":[{"name":"x","type":"money"}]}]})"},
        BadModel {"attribute repeats an inherited one",
                  R"({"format":1,"entities":[{"name":"A","attributes":[{"name":"x","type":"text"}]},
                    {"name":"B","parent":"A","attributes":[{"name":"x","type":"text"}]}]})"},
        BadModel {
            "default of the wrong type",
            R"({"format":1,"entities":[{"name":"A","attributes":[{"name":"x","type":"integer16","default":"a"}]}]})"},
        BadModel {
            "default out of range",
            R"({"format":1,"entities":[{"name":"A","attributes":[{"name":"x","type":"integer16","default":70000}]}]})"},
        BadModel {
            "non-optional text",
            R"({"format":1,"entities":[{"name":"A","attributes":[{"name":"x","type":"text","optional":false}]}]})"},
        BadModel {
            "folded number",
            R"({"format":1,"entities":[{"name":"A","attributes":[{"name":"x","type":"integer16","folded":true}]}]})"},
        BadModel {"index over an unknown attribute",
                  R"({"format":1,"entities":[{"name":"A","indexes":[["nope"]]}]})"}));

} // namespace
