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
    EXPECT_EQ(
        vqJSONString(std::get<QVariantMap>(tree)),
        uR"({"attributes":{},"children":[)"
        uR"({"attributes":{"schemeID":"VA"},"children":[],"name":"ID","ns":"urn:c","text":"DE1"},)"
        uR"({"attributes":{},"children":[],"name":"Note","ns":"urn:c","text":"a < b & c"}],)"
        uR"("name":"Invoice","ns":"urn:r"})");
}

TEST(XmlTreeReader, LimitsAreRefusedWithTheirReason)
{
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
    EXPECT_TRUE(std::holds_alternative<QVariantMap>(readXmlTree("<a><b><c/></b></a>", limits)));
}
