/*
 * Checks that the `folvara` command line gives the same results as the scripting definition called
 * directly. For a running program, a test opens a library and registers the scripting service
 * before it starts the child process; one test closes its library first, so that each command has
 * to open a folder itself. Exports are read back into maps and their documents matched by id,
 * which makes the order of the records and the layout of the text irrelevant.
 */
#include "Applescript/folvara-scripting.h"
#include "Applescript/qk-export-command.h"
#include "Applescript/scripting-test-support.h"
#include "Library/library-errors.h"
#include "Libs/Extensions/json-reader.h"
#include "Libs/Extensions/json-writer.h"
#include "Platform/Archive/property-list.h"
#include "Platform/Files/file-io.h"
#include "Platform/Foundation/operation-queue.h"
#include "Platform/Scripting/scripting-service.h"
#include "support/test-environment.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

// Each of these runs under a session bus of its own (dbus-run-session), where the test process
// plays the running program and `folvara` is started as the command line.

namespace {

// Exports from the current library without going over the bus, as the reference for what a child
// process prints.
QString exportInProcess(const QVariantMap &arguments)
{
    return folvaraScriptingDefinition()
        .run(QStringLiteral("export"), arguments, std::nullopt)
        .value_or(QString());
}

// The exported documents by id, for comparing two libraries' records.
QMap<QString, QVariant> documentsById(const QVariantMap &output)
{
    // A repeated id replaces the earlier entry, so the size of this map counts distinct ids, not
    // items.
    QMap<QString, QVariant> byId;
    for (const QVariant &item : output.value("items").toList())
        byId.insert(item.toMap().value("id").toString(), item);
    return byId;
}

QVariantMap exportOf(const QString &path)
{
    const QByteArray bytes = platform::readFile(path);
    // The file name decides how the bytes are read: "documents.plist" as a property list, any
    // other ending as JSON.
    return path.endsWith(".plist") ? platform::propertyListFromData(bytes).toMap()
                                   : vqJSONParse(bytes).toMap();
}

// Two exports hold the same documents with the same members and values.
void expectSameDocuments(const QVariantMap &got, const QVariantMap &want)
{
    const auto gotById = documentsById(got);
    const auto wantById = documentsById(want);
    EXPECT_EQ(gotById.keys(), wantById.keys());
    // An id missing from the other export yields an empty map, so it is reported as differing
    // members and the loop goes on to the next document.
    for (auto it = wantById.begin(); it != wantById.end(); ++it) {
        const QVariantMap expected = it.value().toMap();
        const QVariantMap actual = gotById.value(it.key()).toMap();
        EXPECT_EQ(actual.keys(), expected.keys()) << it.key().toStdString();
        // Values are compared as written JSON, because one side may come from a property list and
        // the other from JSON. Values of different variant types count as equal when they are
        // written the same.
        for (auto member = expected.begin(); member != expected.end(); ++member)
            EXPECT_EQ(vqJSONString(actual.value(member.key())), vqJSONString(member.value()))
                << it.key().toStdString() << " " << member.key().toStdString();
    }
}

} // namespace

TEST(SessionBusScripting, CommandLineReachesTheRunningProgram)
{
    scripttest::OpenLibrary open;
    ASSERT_TRUE(open.library);
    platform::ScriptingService service(folvaraScriptingDefinition());
    // Has to succeed before the child starts, or the command line would find no running program to
    // talk to.
    ASSERT_TRUE(service.registerOnSessionBus());

    // Starts at a value that is no success, so a status that was not filled in cannot pass for 0.
    int status = -1;
    const QByteArray plist = scripttest::runProgram({"export", "--format", "plist"}, &status);
    EXPECT_EQ(status, 0);
    const QVariantMap fromBus = platform::propertyListFromData(plist.trimmed()).toMap();
    // The reference is made in the same format, so both maps have gone through a property list and
    // can be compared whole.
    const QVariantMap here
        = platform::propertyListFromData(exportInProcess({{"format", "plist"}}).toUtf8()).toMap();
    EXPECT_EQ(scripttest::itemTitles(fromBus), (QStringList {"A", "B"}));
    EXPECT_EQ(fromBus, here);

    // Flags, a date as text and the command's own errors travel the same way.
    const QByteArray paid = scripttest::runProgram(
        {"export", "--paid", "--date-type", "paymentDate", "--from", "2024-03-10"});
    EXPECT_EQ(scripttest::itemTitles(vqJSONParse(paid).toMap()), QStringList {"A"});
    // The command's errors come back as usage errors on standard error, stdout left empty.
    const struct
    {
        QStringList arguments;
        QByteArray error;
    } refused[] = {
        {{"export", "--date-type", "title", "--to", "2024-01-01"},
         "folvara export: Unknown date attribute: title"},
        {{"export", "SettingsSchema"}, "folvara export: Unknown entity: SettingsSchema"},
    };
    for (const auto &c : refused) {
        const scripttest::ProgramRun run = scripttest::runFolvara(c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        // Equality rather than a search: apart from surrounding whitespace, the message is all
        // that may appear on standard error.
        EXPECT_EQ(run.err.trimmed(), c.error);
    }
}

// The first export after the library opened already links its assets to a server that
// answers: the link carries the listening port and the token, and fetches the file.
TEST(SessionBusScripting, TheFirstExportLinksAssetsTheServerServes)
{
    scripttest::OpenLibrary open;
    ASSERT_TRUE(open.library);
    platform::ScriptingService service(folvaraScriptingDefinition());
    ASSERT_TRUE(service.registerOnSessionBus());
    const QString pdf = QStringLiteral(FOLVARA_FIXTURES_DIR "/pdf/text.pdf");
    const scripttest::ProgramRun imported = scripttest::runFolvara({"import", pdf});
    ASSERT_EQ(imported.exitCode, 0) << imported.err.toStdString();
    // The import must not have started the web server, or the export below would no longer show
    // that a first export does so.
    ASSERT_FALSE(open.library->webserver());

    const scripttest::ProgramRun exported = scripttest::runFolvara({"export"});
    ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    QUrl link;
    QString stored;
    for (const QVariant &item : vqJSONParse(exported.out).toMap().value("items").toList()) {
        const QVariantMap asset = item.toMap().value("asset").toMap();
        // Documents without a stored file have no asset and are passed over, leaving the link of
        // the imported PDF.
        if (!asset.isEmpty()) {
            link = QUrl(asset.value("url").toString());
            stored = asset.value("path").toString();
        }
    }
    // The link stays invalid if no document had an asset, and the test ends here instead of
    // sending a request to nowhere.
    ASSERT_TRUE(link.isValid());
    EXPECT_GT(link.port(), 0) << link.toString().toStdString();
    EXPECT_TRUE(QUrlQuery(link).hasQueryItem("token")) << link.toString().toStdString();
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(link)));
    // Waits with the event loop running, which the reply needs in order to finish, for at most 30
    // seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 30000));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    // The export names both the link and the stored path, and both must lead to the same bytes.
    EXPECT_EQ(reply->readAll(), platform::readFile(stored));
}

TEST(SessionBusScripting, CommandLineOpensTheLibraryWhenNoProgramRuns)
{
    QString folder;
    QVariantMap expected;
    {
        // Lives only in this block, so the library is closed and gone before the commands below
        // open its folder. The folder path and the expected tags are kept outside for the
        // comparison.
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

    // The same round trip as through the running program, each command opening its library.
    const QString file = testenv::makeTempFolder() + "/documents.json";
    // The status is not taken here; a failed export shows up in the size check further down.
    scripttest::runProgram({"export", "--file", file, "--library", folder});
    const QString target = libtest::makeLibraryFolder();
    scripttest::runProgram({"import", "--type", "path", file, "--library", target}, &status);
    EXPECT_EQ(status, 0);
    // Needs no wait: the import command opened the library itself and has ended, so its work is
    // done.
    const QByteArray imported = scripttest::runProgram({"export", "--library", target});
    // Two empty exports would also count as the same, so the number of documents is checked first.
    ASSERT_EQ(documentsById(exportOf(file)).size(), 2);
    expectSameDocuments(vqJSONParse(imported).toMap(), exportOf(file));

    scripttest::runProgram({"export", "--bogus"}, &status);
    // A usage error gives 2, a library folder that does not exist gives 1.
    EXPECT_EQ(status, 2);
    scripttest::runProgram({"export", "--library", folder + "/missing"}, &status);
    EXPECT_EQ(status, 1);
}

TEST(SessionBusScripting, ExportImportRoundTripThroughTheRunningProgram)
{
    scripttest::OpenLibrary open;
    ASSERT_TRUE(open.library);
    platform::ScriptingService service(folvaraScriptingDefinition());
    ASSERT_TRUE(service.registerOnSessionBus());
    const QString files = testenv::makeTempFolder();

    for (const QString format : {"json", "plist"}) {
        SCOPED_TRACE(format.toStdString());
        // Export from the current library, then make another library current and import there.
        setCurrentLibrary(open.library);
        const QString file = files + "/documents." + format;
        // No library is named, so the one that is current in this process is exported.
        scripttest::runProgram({"export", "--format", format, "--file", file});
        const QVariantMap exported = exportOf(file);
        ASSERT_EQ(documentsById(exported).size(), 2);

        const auto target = open.shell.openReady(libtest::makeLibraryFolder());
        ASSERT_TRUE(target);
        int status = -1;
        scripttest::runProgram({"import", "--type", "path", file}, &status);
        EXPECT_EQ(status, 0);
        // The queue belongs to this process, so the test watches it directly and lets events run
        // until it is empty, for up to 60 seconds.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return target->importQueue()->operationCount() == 0; }, 60000));
        QTest::qWait(50);
        // Read back as JSON in both passes. In the "plist" pass this compares a JSON export with a
        // property list, which is why the values are matched by their written form.
        const QVariantMap imported
            = vqJSONParse(exportInProcess({{"format", "json"}}).toUtf8()).toMap();
        expectSameDocuments(imported, exported);
        // Closed before the next pass, which makes the first library current again and opens a
        // fresh target.
        target->close();
    }
}

// Through the running program the command line still learns how the batch ended: it waits for
// the batch and gets each failed item, relative paths read where the command runs.
TEST(SessionBusScripting, TheRunningProgramReportsEachFailedItemOfTheBatch)
{
    scripttest::OpenLibrary open;
    ASSERT_TRUE(open.library);
    platform::ScriptingService service(folvaraScriptingDefinition());
    ASSERT_TRUE(service.registerOnSessionBus());
    const QString folder = testenv::makeTempFolder();
    QFile::copy(QStringLiteral(FOLVARA_FIXTURES_DIR "/pdf/user-password.pdf"),
                folder + "/locked.pdf");
    QFile::copy(QStringLiteral(FOLVARA_FIXTURES_DIR "/pdf/text.pdf"), folder + "/receipt.pdf");

    const struct
    {
        QStringList arguments;
        int exitCode;
        QByteArray onStderr;
    } cases[] = {
        {{"import", "receipt.pdf"}, 0, {}},
        {{"import", "missing.pdf"}, 3, "folvara import: " + folder.toUtf8() + "/missing.pdf: "},
        {{"import", "locked.pdf"}, 4, "locked.pdf: The PDF is protected by a password"},
        {{"import", "--type", "json", "-"}, 4, "folvara import: JSON: Invalid JSON provided"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        // Every case gets the same unfinished JSON on standard input, but only the one with "-"
        // names it as its source. The child runs in the temporary folder, so "missing.pdf" must be
        // reported with that folder's path.
        const scripttest::ProgramRun run
            = scripttest::runFolvara(c.arguments, "{\"title\": ", folder);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.onStderr)) << run.err.toStdString();
        // A successful import prints something, while a failed one leaves standard output empty.
        EXPECT_EQ(run.out.isEmpty(), c.exitCode != 0) << run.out.toStdString();
    }
    // A and B were there from the start and receipt.pdf makes three; the failed imports must have
    // added nothing.
    EXPECT_EQ(scripttest::itemTitles(vqJSONParse(exportInProcess({}).toUtf8()).toMap()).size(), 3);
}
