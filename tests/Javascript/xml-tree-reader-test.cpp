/*
 * Pins down both outcomes of readXmlTree, which answers a variant: a QVariantMap for a document it
 * accepts, or a QString with the reason for a refusal. One test compares a whole tree as JSON; the
 * others run tables of inputs just inside and just outside the limits and look for a fragment of
 * the reason.
 */
#include "Javascript/xml-tree-reader.h"
#include "Libs/Extensions/json-writer.h"

#include <gtest/gtest.h>

// The tree is what the e-invoice script walks: names without prefixes, namespaces, attributes
// by local name, text (CDATA included) only where there is more than white space.
TEST(XmlTreeReader, GivesTheElementTreeTheScriptsWalk)
{
    const auto tree = readXmlTree("<?xml version=\"1.0\"?>\n"
                                  "<r:Invoice xmlns:r=\"urn:r\" xmlns:c=\"urn:c\">\n"
                                  "  <c:ID schemeID=\"VA\">DE1</c:ID>\n"
                                  "  <c:Note><![CDATA[a < b]]> &amp; c</c:Note>\n"
                                  "</r:Invoice>");
    ASSERT_TRUE(std::holds_alternative<QVariantMap>(tree));
    // QVariantMap sorts its keys, so the JSON has one fixed order and can be compared as text.
    // Invoice has no "text" key because it holds only white space between its children, while Note
    // joins its CDATA and the text after it into one value.
    EXPECT_EQ(
        vqJSONString(std::get<QVariantMap>(tree)),
        uR"({"attributes":{},"children":[)"
        uR"({"attributes":{"schemeID":"VA"},"children":[],"name":"ID","ns":"urn:c","text":"DE1"},)"
        uR"({"attributes":{},"children":[],"name":"Note","ns":"urn:c","text":"a < b & c"}],)"
        uR"("name":"Invoice","ns":"urn:r"})");
}

TEST(XmlTreeReader, LimitsAreRefusedWithTheirReason)
{
    // Small limits keep the cases short. The first input has 3 + 64 + 4 = 71 bytes against 64, the
    // second nests four levels against 3, and the third has five elements against 4, since the
    // root counts too.
    XmlTreeLimits limits;
    limits.maxBytes = 64;
    limits.maxDepth = 3;
    limits.maxElements = 4;
    const struct
    {
        QByteArray xml;
        const char *reason;
    } cases[] = {
        {"<a>" + QByteArray(64, 'x') + "</a>", "larger than"},
        {"<a><b><c><d/></c></b></a>", "deeper than 3"},
        {"<a><b/><b/><b/><b/></a>", "more than 4 elements"},
        {"<!DOCTYPE a><a/>", "document type declaration"},
        {"<a>&unknown;</a>", "malformed"},
        {"", "malformed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.xml.toStdString());
        const auto tree = readXmlTree(c.xml, limits);
        ASSERT_TRUE(std::holds_alternative<QString>(tree));
        EXPECT_TRUE(std::get<QString>(tree).contains(QLatin1String(c.reason)))
            << std::get<QString>(tree).toStdString();
    }
    // Three levels and three elements: a depth equal to the limit is still read.
    EXPECT_TRUE(std::holds_alternative<QVariantMap>(readXmlTree("<a><b><c/></b></a>", limits)));
}

namespace {
// Builds one empty element with distinct attribute names; a count of 2 gives <a n0="v" n1="v"/>.
QByteArray elementWithAttributes(int count, const QByteArray &value = "v")
{
    QByteArray xml = "<a";
    for (int i = 0; i < count; ++i)
        xml += " n" + QByteArray::number(i) + "=\"" + value + '"';
    return xml + "/>";
}
} // namespace

// Start tags are checked before parsing, whose duplicate check grows with the square of the
// attributes: a tag beyond the limits is refused at once, one at them is read.
TEST(XmlTreeReader, StartTagsBeyondTheTagLimitsAreRefused)
{
    // The markup around the value of v takes 9 bytes, so 64 * 1024 - 9 characters make a tag of
    // exactly 65536 bytes, which is read, and one more is refused. The tag with 40000 attributes
    // is over the byte limit as well, yet its attribute count must be the reason given. The
    // unclosed tag must be refused by length although its end never comes.
    const XmlTreeLimits defaults;
    const struct
    {
        QByteArray xml;
        const char *reason; // none: read
    } cases[] = {
        {elementWithAttributes(256), nullptr},
        {elementWithAttributes(257), "more than 256 attributes"},
        {"<r>" + elementWithAttributes(40000) + "</r>", "more than 256 attributes"},
        {"<a v=\"" + QByteArray(64 * 1024 - 9, 'x') + "\"/>", nullptr},
        {"<a v=\"" + QByteArray(64 * 1024 - 8, 'x') + "\"/>", "longer than 65536 bytes"},
        {"<a v='" + QByteArray(100000, 'x'), "longer than 65536 bytes"},
        // "=" and ">" count only as markup of the tag itself.
        {"<a v=\"" + QByteArray(300, '=') + "\" w='>" + QByteArray(300, '=') + "'/>", nullptr},
        {"<a><!--" + elementWithAttributes(300) + "--><![CDATA[" + elementWithAttributes(300)
             + "]]><?pi " + elementWithAttributes(300) + "?>" + QByteArray(300, '=') + "</a>",
         nullptr},
    };
    for (const auto &c : cases) {
        // Shortened because some inputs run to hundreds of kilobytes.
        SCOPED_TRACE(c.xml.left(60).toStdString());
        const auto tree = readXmlTree(c.xml, defaults);
        if (!c.reason) {
            // The message after << is evaluated only on failure, when the variant holds the
            // reason; on a tree, std::get<QString> would throw.
            EXPECT_TRUE(std::holds_alternative<QVariantMap>(tree))
                << std::get<QString>(tree).toStdString();
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<QString>(tree));
        EXPECT_TRUE(std::get<QString>(tree).contains(QLatin1String(c.reason)))
            << std::get<QString>(tree).toStdString();
    }
}
