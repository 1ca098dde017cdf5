/*
 * Tests the compression presets: the built-in list, its JSON form, the decoding of a replacement
 * list and the lookup by id. The list in force is shared state that setPresets() replaces as a
 * whole and that presets() and preset() read. Decoding only returns a list, which takes effect
 * once it is handed to setPresets().
 */
#include "Libs/Extensions/json-error.h"
#include "Libs/PDF/smart-pdf-squeeze-mode.h"

#include <gtest/gtest.h>

namespace {

// Every test starts and ends with the built-in presets in force.
class SqueezeModes : public testing::Test
{
protected:
    void SetUp() override
    {
        SmartPDFSqueezeMode::setPresets(SmartPDFSqueezeMode::builtInPresets());
    }
    // GoogleTest runs this even after a failed assertion, so a list replaced by one test does not
    // reach the next.
    void TearDown() override
    {
        SmartPDFSqueezeMode::setPresets(SmartPDFSqueezeMode::builtInPresets());
    }
};

} // namespace

TEST_F(SqueezeModes, BuiltInsComeInOrderWithTheirValues)
{
    const auto presets = SmartPDFSqueezeMode::presets();
    ASSERT_EQ(presets.size(), 3);
    EXPECT_EQ(presets[0]->id(), QStringLiteral("strong"));
    EXPECT_EQ(presets[0]->title(), QStringLiteral("Strong Compression"));
    EXPECT_EQ(presets[0]->dpi(), 72);
    EXPECT_EQ(presets[0]->quality(), 25);
    EXPECT_EQ(presets[1]->id(), QStringLiteral("medium"));
    EXPECT_EQ(presets[1]->dpi(), 144);
    EXPECT_EQ(presets[2]->id(), QStringLiteral("low"));
    EXPECT_EQ(presets[2]->dpi(), 300);
    EXPECT_EQ(presets[2]->quality(), 75);
    EXPECT_EQ(presets[2]->colors(), SmartPDFSqueezeColors::colors);
    EXPECT_EQ(presets[2]->method(), SmartPDFSqueezeMethod::best);
}

TEST_F(SqueezeModes, EncodesTheKeysInOrder)
{
    // The text is compared byte by byte, so another key order or added spaces would fail although
    // the JSON meant the same.
    EXPECT_EQ(SmartPDFSqueezeMode::preset(QStringLiteral("medium"))->encodeJSON(),
              QByteArray(R"({"id":"medium","title":"Medium Compression","dpi":144,)"
                         R"("quality":50,"colors":"colors","method":"best"})"));
}

TEST_F(SqueezeModes, DecodedListReplacesTheBuiltIns)
{
    const auto list = SmartPDFSqueezeMode::decodeList(
        R"([{"id":"x","title":"X","dpi":100,"quality":60,"colors":"graytones",)"
        R"("method":"original"}])");
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0]->title(), QStringLiteral("X"));
    EXPECT_EQ(list[0]->dpi(), 100);
    EXPECT_EQ(list[0]->quality(), 60);
    EXPECT_EQ(list[0]->colors(), SmartPDFSqueezeColors::graytones);
    EXPECT_EQ(list[0]->method(), SmartPDFSqueezeMethod::original);
    SmartPDFSqueezeMode::setPresets(list);
    // The lookup returns the very object that was set, not a copy. The built-ins are gone after
    // that, as the new list is not merged with them.
    EXPECT_EQ(SmartPDFSqueezeMode::preset(QStringLiteral("x")), list[0]);
    EXPECT_FALSE(SmartPDFSqueezeMode::preset(QStringLiteral("strong")));

    // An empty array is valid input, not an error, and setting it removes the earlier preset.
    SmartPDFSqueezeMode::setPresets(SmartPDFSqueezeMode::decodeList("[]"));
    EXPECT_FALSE(SmartPDFSqueezeMode::preset(QStringLiteral("x")));
}

TEST_F(SqueezeModes, AnyBadDefinitionFailsTheWholeArray)
{
    // In order: an unknown colour text, an unknown method, a missing method, a number given as
    // text, an object in place of the array, and an entry that is no object.
    const char *const bad[] = {
        R"([{"id":"x","title":"X","dpi":100,"quality":60,"colors":"grey","method":"best"}])",
        R"([{"id":"x","title":"X","dpi":100,"quality":60,"colors":"colors","method":"fast"}])",
        R"([{"id":"x","title":"X","dpi":100,"quality":60,"colors":"colors"}])",
        R"([{"id":"x","title":"X","dpi":"100","quality":60,"colors":"colors","method":"best"}])",
        R"({"id":"x"})",
        "[3]",
    };
    for (const char *text : bad)
        EXPECT_THROW(SmartPDFSqueezeMode::decodeList(text), VqJSONError) << text;
}

TEST_F(SqueezeModes, IdentityIsTheId)
{
    const auto first = std::make_shared<SmartPDFSqueezeMode>(
        QStringLiteral("d"), QStringLiteral("First"), 72, 25, SmartPDFSqueezeColors::colors,
        SmartPDFSqueezeMethod::best);
    const auto second = std::make_shared<SmartPDFSqueezeMode>(
        QStringLiteral("d"), QStringLiteral("Second"), 300, 90,
        SmartPDFSqueezeColors::blackAndWhite, SmartPDFSqueezeMethod::original);
    // Both presets have the id d and differ in everything else. Setting them together is accepted,
    // and the lookup returns the one that comes first in the list.
    SmartPDFSqueezeMode::setPresets({first, second});
    EXPECT_EQ(SmartPDFSqueezeMode::preset(QStringLiteral("d")), first);

    // The title is empty and the dpi is 300 where the built-in has 72, yet the two are equal
    // because their ids match. Equality therefore says nothing about equal settings.
    const SmartPDFSqueezeMode strong(QStringLiteral("strong"), QString(), 300, 25,
                                     SmartPDFSqueezeColors::colors, SmartPDFSqueezeMethod::best);
    EXPECT_TRUE(strong == *SmartPDFSqueezeMode::builtInPresets().first());
}

TEST(SqueezeEnumerations, TextsRoundTripAndUnknownTextIsNone)
{
    EXPECT_EQ(smartPDFSqueezeColorsFromText(QStringLiteral("blackAndWhite")),
              SmartPDFSqueezeColors::blackAndWhite);
    EXPECT_FALSE(smartPDFSqueezeColorsFromText(QStringLiteral("grey")));
    EXPECT_EQ(smartPDFSqueezeMethodText(SmartPDFSqueezeMethod::original),
              QStringLiteral("original"));
    EXPECT_EQ(smartPDFSqueezePresetModesFromText(QStringLiteral("low")),
              SmartPDFSqueezePresetModes::low);
    // Texts are matched with their case, so a capital letter is enough to make one unknown.
    EXPECT_FALSE(smartPDFSqueezePresetModesFromText(QStringLiteral("Low")));
}
