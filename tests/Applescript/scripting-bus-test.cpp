#include "Applescript/folvara-scripting.h"
#include "Applescript/qk-export-command.h"
#include "Applescript/scripting-test-support.h"
#include "Libs/Extensions/json-reader.h"
#include "Platform/Archive/property-list.h"
#include "Platform/Scripting/scripting-service.h"

#include <gtest/gtest.h>

// Each of these runs under a session bus of its own (dbus-run-session), where the test process
// plays the running program and `folvara` is started as the command line.

namespace {

QString exportInProcess(const QVariantMap &arguments)
{
    return folvaraScriptingDefinition()
        .run(QStringLiteral("export"), arguments, std::nullopt)
        .value_or(QString());
}

} // namespace

TEST(SessionBusScripting, CommandLineReachesTheRunningProgram)
{
    scripttest::OpenLibrary open;
    ASSERT_TRUE(open.library);
    platform::ScriptingService service(folvaraScriptingDefinition());
    ASSERT_TRUE(service.registerOnSessionBus());

    int status = -1;
    const QByteArray plist = scripttest::runProgram({"export", "--format", "plist"}, &status);
    EXPECT_EQ(status, 0);
    const QVariantMap fromBus = platform::propertyListFromData(plist.trimmed()).toMap();
    const QVariantMap here
        = platform::propertyListFromData(exportInProcess({{"format", "plist"}}).toUtf8()).toMap();
    EXPECT_EQ(scripttest::itemTitles(fromBus), (QStringList {"A", "B"}));
    EXPECT_EQ(fromBus, here);

    // Flags, a date as text and the command's own errors travel the same way.
    const QByteArray paid = scripttest::runProgram(
        {"export", "--paid", "--date-type", "paymentDate", "--from", "2024-03-10"});
    EXPECT_EQ(scripttest::itemTitles(vqJSONParse(paid).toMap()), QStringList {"A"});
    EXPECT_EQ(
        scripttest::runProgram({"export", "--date-type", "title", "--to", "2024-01-01"}).trimmed(),
        QByteArray("Unknown date attribute: title"));
    EXPECT_EQ(scripttest::runProgram({"export", "SettingsSchema"}).trimmed(),
              QByteArray("Unknown entity: SettingsSchema"));
}

TEST(SessionBusScripting, CommandLineOpensTheLibraryWhenNoProgramRuns)
{
    QString folder;
    QVariantMap expected;
    {
        scripttest::OpenLibrary open;
        ASSERT_TRUE(open.library);
        folder = open.folder;
        expected = vqJSONParse(exportInProcess({{QString(), "TagSchema"}}).toUtf8()).toMap();
        open.library->close();
    }
    int status = -1;
    const QByteArray output
        = scripttest::runProgram({"export", "TagSchema", "--library", folder}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(vqJSONParse(output).toMap(), expected);

    scripttest::runProgram({"export", "--bogus"}, &status);
    EXPECT_EQ(status, 2);
    scripttest::runProgram({"export", "--library", folder + "/missing"}, &status);
    EXPECT_EQ(status, 1);
}
