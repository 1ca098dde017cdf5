/*
 * Runs the export command in the test process and checks the text it returns, which is either the
 * export itself or an error message. Tests that need documents open a library first; the failure
 * test starts without one to see the answer and the alert for that state. Arguments mostly go
 * straight to the command, which takes values of the wrong type as absent. The last test goes
 * through the scripting definition instead, where text is converted before the command sees it.
 */
#include "Applescript/folvara-scripting.h"
#include "Applescript/qk-export-command.h"
#include "Applescript/scripting-test-support.h"
#include "Libs/Extensions/json-reader.h"
#include "Platform/Archive/property-list.h"
#include "Platform/Files/file-io.h"
#include "Platform/QebKit/qeb-localize.h"
#include "support/log-capture.h"

#include <gtest/gtest.h>

namespace {

// Replaces the alert presenter for the length of one test. The member initializer of the recorder
// runs before the constructor body, so the presenter is handed a live object.
class ExportCommand : public ::testing::Test
{
protected:
    ExportCommand() { platform::setAlertPresenter(alerts); }
    ~ExportCommand() override { platform::setAlertPresenter(nullptr); }

    // The command run as the scripting layer runs it, arguments taken as they are.
    static QString run(const std::optional<QVariantMap> &arguments)
    {
        QKExportCommand command;
        command.setEvaluatedArguments(arguments);
        return command.performDefaultImplementation().value_or(QString());
    }
    static QVariantMap parsed(const QString &result)
    {
        // Anything but a JSON object becomes an empty map, so an error text shows up as a missing
        // type and missing items.
        return vqJSONParse(result.toUtf8()).toMap();
    }
    static QStringList titles(const QVariantMap &output) { return scripttest::itemTitles(output); }

    std::shared_ptr<scripttest::AlertRecorder> alerts
        = std::make_shared<scripttest::AlertRecorder>();
};

QDateTime day(int month, int dayOfMonth)
{
    // Midnight in the local time zone, as a real date-time value; the command ignores a date given
    // as text.
    return QDate(2024, month, dayOfMonth).startOfDay();
}

} // namespace

TEST_F(ExportCommand, FiltersDocuments)
{
    scripttest::OpenLibrary open;
    ASSERT_TRUE(open.library);
    struct Case
    {
        const char *name;
        QVariantMap arguments;
        QStringList titles;
    };
    // A is paid and confirmed, B is marked, and 1 April lies between their dates. The same day
    // therefore selects B as the lower bound and A as the upper one.
    const Case cases[] = {
        {"no direct parameter", {{"format", "json"}}, {"A", "B"}},
        {"paid", {{"paid", true}}, {"A"}},
        {"paid false is no filter", {{"paid", false}}, {"A", "B"}},
        {"confirmed", {{"confirmed", true}}, {"A"}},
        {"mark", {{"mark", true}}, {"B"}},
        {"paid as text counts as absent", {{"paid", "yes"}}, {"A", "B"}},
        {"from on the date", {{"from", day(4, 1)}}, {"B"}},
        {"to on the date", {{"to", day(4, 1)}}, {"A"}},
        {"from on the payment date", {{"dateType", "paymentDate"}, {"from", day(3, 10)}}, {"A"}},
        {"from as text is ignored", {{"from", "2024-04-01"}}, {"A", "B"}},
        {"from after to", {{"from", day(6, 1)}, {"to", day(1, 1)}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QVariantMap output = parsed(run(c.arguments));
        EXPECT_EQ(output.value("type"), QStringLiteral("documents"));
        EXPECT_EQ(titles(output), c.titles);
        // The range from June back to January matches no document, and the key must be there even
        // then.
        EXPECT_TRUE(output.contains("items"));
    }
}

TEST_F(ExportCommand, OtherEntitiesAndFormats)
{
    scripttest::OpenLibrary open;
    ASSERT_TRUE(open.library);

    // Every tag, deleted ones included, in their related-record form.
    const QVariantMap tags = parsed(run(QVariantMap {{QString(), "TagSchema"}}));
    EXPECT_EQ(tags.value("type"), QStringLiteral("tags"));
    EXPECT_EQ(titles(tags), (QStringList {"Old", "Travel"}));

    // "xml" is no format of its own: JSON. "plist" is an XML property list of the same values.
    const QString json = run(QVariantMap {{"format", "xml"}});
    EXPECT_TRUE(json.startsWith('{'));
    const QString plist = run(QVariantMap {{"format", "plist"}});
    EXPECT_TRUE(plist.startsWith(QStringLiteral("<?xml")));
    const QVariantMap fromPlist = platform::propertyListFromData(plist.toUtf8()).toMap();
    EXPECT_EQ(titles(fromPlist), titles(parsed(json)));
    // A comes first in the export, so position 0 is the record whose values are known.
    const QVariantMap a = parsed(json).value("items").toList().value(0).toMap();
    EXPECT_EQ(a.value("amountsOriginal").toMap().value("gross"), QStringLiteral("119"));
    EXPECT_EQ(a.value("isPaid"), true);

    // The file receives the same bytes.
    const QString file = testenv::makeTempFolder() + QStringLiteral("/out.json");
    // Called this way, the command returns the export as well as writing it, which lets the two be
    // compared byte for byte.
    const QString result = run(QVariantMap {{"file", file}});
    EXPECT_EQ(platform::readFile(file), result.toUtf8());
}

TEST_F(ExportCommand, FailuresAnswerInTheResultText)
{
    {
        // No library at all.
        EXPECT_EQ(run(QVariantMap {}), platform::lc(QStringLiteral("applescript.nolib")));
        EXPECT_EQ(alerts->messages,
                  QStringList {platform::lc(QStringLiteral("applescript.nolib"))});
        // Still no library is open, yet the answer is about the arguments: their absence is
        // reported ahead of the missing library.
        EXPECT_EQ(run(std::nullopt), QStringLiteral("No arguments provided"));
    }
    scripttest::OpenLibrary open;
    ASSERT_TRUE(open.library);
    struct Case
    {
        const char *name;
        QVariantMap arguments;
        QString result;
    };
    // The folder "none" is not created, so the file cannot be written.
    const QString missingFolder = testenv::makeTempFolder() + QStringLiteral("/none/out.json");
    const Case cases[] = {
        {"an entity outside the list",
         {{QString(), "SettingsSchema"}},
         "Unknown entity: SettingsSchema"},
        {"no entity", {{QString(), "Nothing"}}, "Unknown entity: Nothing"},
        {"a date attribute outside the list",
         {{"dateType", "title"}, {"from", day(1, 1)}},
         "Unknown date attribute: title"},
        {"a key made to reach further",
         {{"dateType", "date == nil OR uid"}, {"to", day(1, 1)}},
         "Unknown date attribute: date == nil OR uid"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_EQ(run(c.arguments), c.result);
        // The same message is returned and logged, the log adding a prefix: "Unknown entity:
        // Nothing" is logged as "Export error: Unknown entity: Nothing".
        EXPECT_EQ(log.messages(VqLogLevel_error), QStringList {"Export error: " + c.result});
    }
    LogCapture log;
    const QString result = run(QVariantMap {{"file", missingFolder}});
    // The wording of a write failure is left open. It only has to be some text that is not an
    // export, and the log must carry the same text.
    EXPECT_FALSE(result.startsWith('{'));
    EXPECT_FALSE(result.isEmpty());
    EXPECT_EQ(log.messages(VqLogLevel_error), QStringList {"Export error: " + result});
}

TEST_F(ExportCommand, DefinitionCoercesScriptValues)
{
    scripttest::OpenLibrary open;
    ASSERT_TRUE(open.library);
    // Hides the fixture's function of the same name, so the calls below pass through the
    // definition and its conversions.
    const auto run = [](const QVariantMap &arguments) {
        return folvaraScriptingDefinition()
            .run(QStringLiteral("export"), arguments, std::nullopt)
            .value_or(QString());
    };
    // Dates travel as text and become dates; an unknown argument is dropped.
    const QVariantMap later = parsed(run({{"from", "2024-04-01"}, {"color", "red"}}));
    // The same text given to the command directly is ignored and yields both A and B; here it has
    // become a date and leaves only B.
    EXPECT_EQ(titles(later), QStringList {"B"});
    const QVariantMap paidAfter
        = parsed(run({{"dateType", "paymentDate"}, {"from", "2024-03-10T00:00:00"}}));
    EXPECT_EQ(titles(paidAfter), QStringList {"A"});
    EXPECT_EQ(folvaraScriptingDefinition().run("print", QVariantMap {}, std::nullopt),
              QStringLiteral("Unknown command: print"));
}
