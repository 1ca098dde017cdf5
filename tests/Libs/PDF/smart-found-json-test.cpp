/*
 * Checks how the SmartFound records are written to JSON and read back. The tests fill records
 * field by field, send them through toData() or toString(), and compare the text itself or what
 * from() makes of it. Fields are optional, so an unset field has to stay distinct from one set to
 * false or to an empty list. Failed conversions show in two places: the missing result and the
 * warnings collected by a LogCapture. Recognition results take a path of their own, through
 * decode() and encode() on a QVariant.
 */
#include "Libs/Extensions/json-reader.h"
#include "Libs/Extensions/json-writer.h"
#include "Libs/PDF/smart-found.h"
#include "pdf-test-tools.h"
#include "support/log-capture.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

// Anything but a JSON object becomes an empty map here, so a malformed result fails the key
// comparisons. The map also sorts its keys, which makes keys() independent of the order in the
// text.
QVariantMap parsed(const QByteArray &json)
{
    return vqJSONParse(json).toMap();
}

// 20.25 has an exact binary form, so a box made here can be compared with == after conversions.
SmartFoundItem boxedItem(const QString &text)
{
    return pdftest::foundItem(text, QRectF(10, 20.25, 30, 12));
}

} // namespace

TEST(SmartFoundJSON, FieldsWithoutValueAreLeftOut)
{
    SmartFoundPage page;
    page.size = SmartFoundSize(595, 842);
    page.items = QList<SmartFoundItem> {boxedItem(QStringLiteral("Total"))};
    const QVariantMap json = parsed(*page.toData());
    EXPECT_EQ(json.keys(), (QStringList {"items", "size"}));
    EXPECT_EQ(json.value("size").toMap(), (QVariantMap {{"h", 842}, {"w", 595}}));
    const QVariantMap item = json.value("items").toList().value(0).toMap();
    EXPECT_EQ(item.keys(), (QStringList {"box", "text"}));
    EXPECT_EQ(item.value("box").toMap().keys(), (QStringList {"h", "w", "x", "y"}));

    // Without any field the pretty form has no line break either, so both forms are the same two
    // characters.
    EXPECT_EQ(SmartFoundDocument().toString(), QStringLiteral("{}"));
    EXPECT_EQ(SmartFoundDocument().toString(true), QStringLiteral("{}"));
}

TEST(SmartFoundJSON, NumbersKeepFullPrecision)
{
    SmartFoundPage page;
    // The sum is 0.30000000000000004 as a double. It takes 17 significant digits to write; with 16
    // it would be read back as 0.3.
    page.dpi = 0.1 + 0.2;
    const auto read = SmartFoundPage::from(*page.toData());
    ASSERT_TRUE(read);
    EXPECT_EQ(*read->dpi, 0.1 + 0.2);
}

TEST(SmartFoundJSON, EveryFieldSurvivesARoundTrip)
{
    SmartFoundFont font;
    font.name = QStringLiteral("Helvetica");
    font.size = 9.5;
    font.bold = true;
    // False is a value, not the lack of one, and has to be written and read as such.
    font.caps = false;
    font.italic = false;
    font.mono = true;
    font.serif = false;
    font.underline = true;
    SmartFoundItem item = boxedItem(QStringLiteral("1.234,56 €"));
    item.font = font;
    item.bl = 1;
    item.cf = 0.75;
    SmartFoundPage page;
    page.size = SmartFoundSize(612, 792);
    page.items = QList<SmartFoundItem> {item};
    page.fonts = QList<SmartFoundFont> {font};
    page.dpi = 300;
    SmartFoundDocument document;
    document.author = QStringLiteral("Ada");
    document.creator = QStringLiteral("Maker");
    document.source = QStringLiteral("pdf");
    // Quotes and the line break need escaping in JSON, and the slash may be escaped, so this text
    // tests both directions.
    document.text = QStringLiteral("a/b \"quoted\"\n");
    document.pages = QList<SmartFoundPage> {page, SmartFoundPage()};

    for (bool pretty : {false, true}) {
        const auto data = document.toData(pretty);
        ASSERT_TRUE(data);
        const auto read = SmartFoundDocument::from(*data);
        ASSERT_TRUE(read);
        // Writing the record that was read must give the same bytes, so a field dropped or altered
        // by reading shows up without comparing each one.
        EXPECT_EQ(*read->toData(pretty), *data);
        EXPECT_EQ(read->pages->value(0).items->value(0).font->underline, true);
        // A page without fields keeps its place in the list as an empty object.
        EXPECT_EQ(read->pages->value(1).toString(), QStringLiteral("{}"));
    }
}

TEST(SmartFoundJSON, PrettyFormSortsKeysAndKeepsSlashes)
{
    // The fields are set in another order than the expected text has them, and the empty list must
    // appear as [] instead of being left out.
    SmartFoundDocument document;
    document.text = QStringLiteral("2024/03/01");
    document.source = QStringLiteral("pdf");
    document.pages = QList<SmartFoundPage>();
    document.creator = QStringLiteral("c");
    document.author = QStringLiteral("a");
    const QString pretty = document.toString(true);
    EXPECT_EQ(pretty.toStdString(),
              "{\n"
              "  \"author\" : \"a\",\n"
              "  \"creator\" : \"c\",\n"
              "  \"pages\" : [],\n"
              "  \"source\" : \"pdf\",\n"
              "  \"text\" : \"2024/03/01\"\n"
              "}");
}

TEST(SmartFoundJSON, ReadingTakesMissingAndNullAsNoValueAndIgnoresOtherKeys)
{
    const auto empty = SmartFoundDocument::from("{}");
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->author || empty->creator || empty->source || empty->text || empty->pages);

    const auto document
        = SmartFoundDocument::from(R"({"pages":null,"author":null,"extra":[1,2],"text":"t"})");
    ASSERT_TRUE(document);
    EXPECT_FALSE(document->pages);
    EXPECT_FALSE(document->author);
    EXPECT_EQ(document->text, QStringLiteral("t"));

    // Both records exist but lack one number: the size has a null height and the box has no "h".
    // The gap shows only in toSize() and toRect(), while the rest of the page stays readable.
    const auto page = SmartFoundPage::from(
        R"({"size":{"w":10,"h":null,"unit":"pt"},"items":[{"text":"x","box":{"x":1,"y":2,"w":3},"z":0}]})");
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->size->toSize());
    EXPECT_FALSE(page->items->value(0).box->toRect());
    EXPECT_EQ(page->items->value(0).text, QStringLiteral("x"));
}

TEST(SmartFoundJSON, AValueOfTheWrongTypeFailsTheWholeRecord)
{
    // Nothing is converted to fit: "595" is no number, true is no resolution, 1 is no bool. A null
    // is fine as a field but not as a list element. The last two are no object at all and text
    // that breaks off.
    const char *const wrong[] = {
        R"({"pages":[{"size":"A4"}]})",
        R"({"pages":[{"size":{"w":"595","h":842}}]})",
        R"({"pages":[{"dpi":true}]})",
        R"({"pages":[{"fonts":[{"bold":1}]}]})",
        R"({"pages":[{"items":[null]}]})",
        R"({"pages":{"0":{}}})",
        R"({"author":42})",
        R"([])",
        R"({"text":"unterminated)",
    };
    for (const char *json : wrong) {
        // A new capture in each round keeps the count at this record's own warnings, which must be
        // one however deep the wrong value lies.
        LogCapture log;
        EXPECT_FALSE(SmartFoundDocument::from(json)) << json;
        const QStringList warnings = log.messages(VqLogLevel_warning);
        ASSERT_EQ(warnings.size(), 1) << json;
        EXPECT_TRUE(warnings.first().startsWith(QStringLiteral("Thrown error: "))) << json;
    }
}

TEST(SmartFoundJSON, ANonFiniteNumberCannotBeWritten)
{
    // JSON has no notation for infinity or NaN. One such number, deep inside a page, makes
    // toData() give nothing and toString() fall back to an empty object.
    for (double bad :
         {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        SmartFoundPage page;
        page.items = QList<SmartFoundItem> {boxedItem(QStringLiteral("x"))};
        (*page.items)[0].box->y = bad;
        LogCapture log;
        EXPECT_FALSE(page.toData());
        EXPECT_EQ(page.toString(), QStringLiteral("{}"));
        EXPECT_EQ(page.toString(true), QStringLiteral("{}"));
        // One warning for each of the three attempts above.
        EXPECT_EQ(log.messages(VqLogLevel_warning).size(), 3);
    }
}

TEST(SmartFoundJSON, ConversionsNeedEveryField)
{
    EXPECT_EQ(SmartFoundSize(595, 842).toSize(), QSizeF(595, 842));
    SmartFoundSize noHeight;
    noHeight.w = 595;
    EXPECT_FALSE(noHeight.toSize());
    EXPECT_EQ(boxedItem(QString()).box->toRect(), QRectF(10, 20.25, 30, 12));
    SmartFoundBox box = *boxedItem(QString()).box;
    box.h.reset();
    EXPECT_FALSE(box.toRect());
}

TEST(SmartFoundJSON, RecognitionResultsHaveTheirForm)
{
    const QVariant json = vqJSONParse(
        R"({"features":[{"box":{"x":1,"y":2,"w":3,"h":4},"score":0.9,"string":"19,99","type":"gross"}],"text":"t"})");
    const SmartFoundExtraction extraction = SmartFoundExtraction::decode(json);
    ASSERT_TRUE(extraction.features);
    EXPECT_EQ(extraction.features->value(0).type, QStringLiteral("gross"));
    EXPECT_EQ(extraction.features->value(0).box->toRect(), QRectF(1, 2, 3, 4));
    // Both sides go through the same encoder, so the layout of the literal above does not matter,
    // only its content.
    EXPECT_EQ(vqJSONEncode(extraction.encode()), vqJSONEncode(json));
}
