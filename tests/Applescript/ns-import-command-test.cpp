/*
 * Drives the import command object inside the test process, giving it its arguments directly and
 * checking what it answers, what it logs and which documents the library then holds. The answer
 * mostly echoes the arguments and does not tell whether the import worked. So the tests wait for
 * the import queue to drain before they look at documents or errors.
 */
#include "Applescript/folvara-scripting.h"
#include "Applescript/ns-import-command.h"
#include "Applescript/scripting-test-support.h"
#include "Import/import-test-support.h"
#include "Platform/QebKit/qeb-localize.h"
#include "support/log-capture.h"

#include <gtest/gtest.h>

namespace {

class ImportCommand : public importtest::LibraryFixture
{
protected:
    // A missing answer becomes an empty string here, so callers can compare plain text.
    QString run(const std::optional<QVariantMap> &arguments)
    {
        NSImportCommand command;
        command.setEvaluatedArguments(arguments);
        return command.performDefaultImplementation().value_or(QString());
    }
};

} // namespace

TEST(ImportCommandWithoutLibrary, AnswersThatNoLibraryIsOpen)
{
    auto alerts = std::make_shared<scripttest::AlertRecorder>();
    platform::setAlertPresenter(alerts);
    NSImportCommand command;
    command.setEvaluatedArguments(QVariantMap {{QString(), "https://example.com"}});
    EXPECT_EQ(command.performDefaultImplementation(), platform::lc("applescript.nolib"));
    EXPECT_EQ(alerts->messages, QStringList {platform::lc("applescript.nolib")});
    // The presenter is shared by the whole process; taking the recorder out keeps it from
    // collecting alerts of later tests.
    platform::setAlertPresenter(nullptr);
}

TEST_F(ImportCommand, ImportsJSONAndPaths)
{
    const QString json = QStringLiteral(
        R"([{"id": "doc-1", "title": "First"}, {"id": "doc-2", "title": "Second"}])");
    const QVariantMap arguments {{QString(), json}, {"type", "json"}};
    // The answer is a description of the arguments, the same for a good import as for the failing
    // ones in the next test.
    EXPECT_EQ(run(arguments), platform::scriptArgumentsDescription(arguments));
    waitForQueue();
    EXPECT_TRUE(documentTitled("First"));
    EXPECT_TRUE(documentTitled("Second"));

    // A path: the file's document arrives in the same kind of batch.
    const QString pdf = files + QStringLiteral("/scan.pdf");
    QFile out(pdf);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(testenv::fixtureBytes("pdf/text.pdf"));
    // Closing flushes the buffered bytes, so the import finds the complete PDF on disk.
    out.close();
    run(QVariantMap {{QString(), pdf}, {"type", "path"}});
    waitForQueue();
    // Two documents from the JSON array and one from the PDF make three.
    EXPECT_EQ(documents().size(), 3u);
}

TEST_F(ImportCommand, BadValuesAreLoggedAndTheBatchStillEnds)
{
    struct Case
    {
        const char *name;
        QVariantMap arguments;
        QString error;
    };
    const Case cases[] = {
        {"type in capitals",
         {{QString(), "https://example.com"}, {"type", "URL"}},
         "Unknown import source type: URL"},
        {"missing file",
         {{QString(), "/no/such/file.pdf"}, {"type", "path"}},
         "File does not exist at path: /no/such/file.pdf"},
        {"path that is no text", {{QString(), 5}, {"type", "path"}}, "Invalid path provided"},
        {"JSON that does not parse",
         {{QString(), "{nope"}, {"type", "json"}},
         "Invalid JSON provided"},
        {"empty mail",
         {{QString(), QByteArray()}, {"type", "mail"}},
         "Invalid data provided for com.apple.mail.email"},
        {"URL that is none", {{QString(), "http://[::1"}}, "Invalid URL provided"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so the exact comparison below sees one case's errors alone.
        LogCapture log;
        EXPECT_EQ(run(c.arguments), platform::scriptArgumentsDescription(c.arguments));
        waitForQueue();
        EXPECT_EQ(log.messages(VqLogLevel_error), QStringList {c.error});
        // The barrier ends the batch. It must be reached once even though the only item of the
        // batch failed.
        EXPECT_EQ(log.messages(VqLogLevel_debug).filter("Import Queue Barrier Reached").size(), 1);
    }
    EXPECT_TRUE(documents().empty());

    EXPECT_EQ(run(std::nullopt), QStringLiteral("No arguments provided"));
    EXPECT_EQ(run(QVariantMap {{"type", "json"}}), QStringLiteral("No value provided"));
    // Checked without waiting for the queue first: neither refused call may leave an operation
    // pending.
    EXPECT_EQ(module().importQueue().operationCount(), 0);
}
