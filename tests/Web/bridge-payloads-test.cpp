/*
 * Checks how the bridge's payload types read and write JSON text: which fields must be there,
 * which may be missing or null, and whether written values read back unchanged. Reading fails by
 * throwing a BridgError, which errorOf() turns into text so that a table of cases can compare
 * successes and failures alike. Writing is checked in an indented and a compact form.
 */
#include "Web/Vue/Plugins/bridge-payloads.h"
#include "Web/Webview/webview-bridge.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// Runs the read and returns the error's message, or "<read>" when nothing was thrown. Only
// BridgError is caught; another exception escapes and fails the test.
QString errorOf(const std::function<void()> &read)
{
    try {
        read();
    } catch (const BridgError &error) {
        return error.message();
    }
    return QStringLiteral("<read>");
}

TEST(BridgePayloads, ReadyNeedsAnIntegerVersionAndAnApp)
{
    struct Case
    {
        std::optional<QString> text;
        QString error; // "<read>" when it reads
    };
    // The version must be a whole JSON number: 2.5 is not rounded and the string "2" is not
    // converted. Unknown keys such as "more" are ignored. A missing text has a message of its own,
    // apart from text that cannot be decoded.
    const QList<Case> cases {
        {QStringLiteral(R"({"version":2,"app":"x","more":1})"), QStringLiteral("<read>")},
        {QStringLiteral(R"({"version":2.5,"app":"x"})"), QStringLiteral("Decoding error: ")},
        {QStringLiteral(R"({"version":"2","app":"x"})"), QStringLiteral("Decoding error: ")},
        {QStringLiteral(R"({"version":2})"), QStringLiteral("Decoding error: ")},
        {QStringLiteral("not json"), QStringLiteral("Decoding error: ")},
        {std::nullopt, QStringLiteral("Invalid JSON string")},
    };
    for (const Case &c : cases) {
        const QString error = errorOf([&] { BridgeOnReadyInfo::fromJSONString(c.text); });
        // Only the beginning is compared, as the detail after "Decoding error: " depends on what
        // went wrong.
        EXPECT_TRUE(error.startsWith(c.error))
            << c.text.value_or("<none>").toStdString() << " " << error.toStdString();
    }
    const BridgeOnReadyInfo info
        = BridgeOnReadyInfo::fromJSONString(QStringLiteral(R"({"version":2,"app":"x"})"));
    EXPECT_EQ(info.version, 2);
    EXPECT_EQ(info.app, QStringLiteral("x"));
}

TEST(BridgePayloads, SelectTreeItemTypeIsOptionalAltIsNot)
{
    const auto missingType
        = BridgeOnSelectTreeItemInfo::fromJSONString(QStringLiteral(R"({"id":"u1","alt":true})"));
    EXPECT_FALSE(missingType.type.has_value());
    // An explicit null reads the same as a missing key.
    const auto nullType = BridgeOnSelectTreeItemInfo::fromJSONString(
        QStringLiteral(R"({"id":"u1","type":null,"alt":false})"));
    EXPECT_FALSE(nullType.type.has_value());
    const auto contact = BridgeOnSelectTreeItemInfo::fromJSONString(
        QStringLiteral(R"({"id":"u1","type":"contact","alt":true})"));
    EXPECT_EQ(contact.type, QStringLiteral("contact"));
    // A missing alt is an error and does not fall back to false.
    EXPECT_TRUE(errorOf([] {
                    BridgeOnSelectTreeItemInfo::fromJSONString(
                        QStringLiteral(R"({"id":"u1","type":"contact"})"));
                }).startsWith(QStringLiteral("Decoding error: ")));
}

TEST(BridgePayloads, WrittenObjectsLeaveAbsentFieldsOutAndKeepEmptyOnes)
{
    const QJsonObject selection
        = QJsonDocument::fromJson(
              BridgeEmitDashboardSelectionChangedInfo {}.toJSONString().toUtf8())
              .object();
    // QJsonObject returns its keys sorted, so the order here says nothing about the order in the
    // text. The two lists are written though empty; a field with no value would show up as an
    // extra key.
    EXPECT_EQ(selection.keys(),
              (QStringList {QStringLiteral("items"), QStringLiteral("itemsPrevious")}));
    EXPECT_TRUE(selection.value(QStringLiteral("items")).isArray());

    BridgeEnvResponse env;
    const QString pretty = env.toJSONString();
    // The space after the colon belongs to the indented form, so this check does not suit the
    // compact one.
    EXPECT_TRUE(pretty.contains(QStringLiteral("\"systemColors\": {}")));
    EXPECT_TRUE(pretty.contains(QLatin1Char('\n')));
    EXPECT_FALSE(env.toCompactJSON().contains('\n'));
}

TEST(BridgePayloads, EnvironmentRoundTripsInBothForms)
{
    BridgeEnvResponse env;
    env.did = QStringLiteral("d");
    env.cid = QString();
    env.currencyCode = QStringLiteral("EUR");
    env.locale = QStringLiteral("de_DE");
    env.language = QStringLiteral("de");
    env.region = QStringLiteral("DE");
    env.decimalSeparator = QStringLiteral(",");
    env.groupingSeparator = QStringLiteral(".");
    env.firstDayOfWeek = 2;
    env.uses24HourClock = true;
    env.appearanceMode = QStringLiteral("dark");
    // The quote in the second key must be escaped on writing and restored on reading; the commas
    // and brackets in its value must pass through as plain text.
    env.systemColors = {{QStringLiteral("labelColor"), QStringLiteral("#ffffff")},
                        {QStringLiteral("x\"y"), QStringLiteral("rgba(1, 2, 3, 0.500)")}};
    // Compares whole objects, so a field lost or altered on the way makes them differ, whichever
    // form was written.
    EXPECT_EQ(BridgeEnvResponse::fromJSONString(env.toJSONString()), env);
    EXPECT_EQ(BridgeEnvResponse::fromJSONString(QString::fromUtf8(env.toCompactJSON())), env);
}

} // namespace
