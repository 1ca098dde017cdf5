// Imports that do not end normally: a process killed with SIGKILL in the middle of a batch, and
// a close while imports are still queued. Nothing may be left half made, nothing doubled by
// importing again, and the user learns which files did not arrive.
#include "Database/Storage/info-file.h"
#include "Database/Sync/sync-state-files.h"
#include "Database/Verify/library-verify.h"
#include "Import/import-journal.h"
#include "Import/import-test-support.h"
#include "Import/qk-import-operation.h"
#include "Libs/Extensions/main-thread.h"
#include "Libs/Extensions/notification-names.h"
#include "Platform/Foundation/notification-center.h"
#include "support/log-capture.h"
#include "support/test-environment.h"

#include <QDir>
#include <QProcess>
#include <algorithm>

using namespace importtest;

namespace {

constexpr int batchSize = 12;
const QString verifyPassed
    = QStringLiteral("Verify: Library integrity check passed - all assets accounted for");

QString environmentValue(const char *name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

// Distinct files (each its own checksum, so none is a duplicate of another): PDFs with text,
// or scanned pages, whose text recognition keeps each import busy for a while.
QStringList writeBatch(const QString &folder, int count, bool scans = false)
{
    const QByteArray pdf = testenv::fixtureBytes(QStringLiteral("pdf/text.pdf"));
    QStringList paths;
    for (int n = 0; n < count; ++n) {
        const QString name
            = QStringLiteral("%1/invoice-%2.").arg(folder).arg(n, 2, 10, QLatin1Char('0'));
        paths.append(scans
                         ? writeFile(name + QStringLiteral("png"),
                                     encoded(scan({QStringLiteral("Invoice %1").arg(n),
                                                   QStringLiteral("Total %1,00 EUR").arg(n + 10)}),
                                             "PNG"))
                         : writeFile(name + QStringLiteral("pdf"),
                                     pdf + "\n%" + QByteArray::number(n) + "\n"));
    }
    return paths;
}

class ImportInterrupted : public LibraryFixture
{
protected:
    QString journalFolder() const
    {
        const SyncInfoFile info = *readInfoFile(QUrl::fromLocalFile(folder));
        return ImportJournal::folderForLocation(
            localLocationFolderUrl(info.workspaceId, QUrl::fromLocalFile(folder)).toLocalFile());
    }
    qsizetype journalEntries() const
    {
        return QDir(journalFolder()).entryList({QStringLiteral("*.json")}, QDir::Files).size();
    }
    QString warningsAndAlerts(const LogCapture &log) const
    {
        QStringList texts = log.messages(VqLogLevel_userWarn);
        for (const auto &alert : alerts->alerts)
            texts.append(QStringLiteral("ALERT ") + alert.message);
        return texts.join(u'\n');
    }
};

} // namespace

// Run by the test below in a process of its own, on this machine: imports a batch and says so
// once two of its documents are in, then goes on until it is killed.
TEST(ImportInterruptedChild, DISABLED_ImportsUntilKilled)
{
    platform::UserDefaults::standard().set(QStringLiteral("ObservedFolderReminderOff"), true);
    libtest::Shell shell;
    const auto library = shell.openReady(environmentValue("FOLVARA_TEST_LIBRARY"));
    ASSERT_TRUE(library);
    int imported = 0;
    const auto token = platform::NotificationCenter::defaultCenter().addObserver(
        NotificationName::vqDidImportItem, nullptr, {}, [&](const platform::Notification &) {
            if (++imported == 2) {
                std::printf("WRITER-READY\n");
                std::fflush(stdout);
            }
        });
    library->importModule()->addImport({QUrl::fromLocalFile(environmentValue("FOLVARA_TEST_DROP"))},
                                       std::make_shared<QKImportSession>());
    vqWaitWithEventLoop([] { return false; }, std::chrono::minutes(5));
    platform::NotificationCenter::defaultCenter().removeObserver(token);
}

// A kill in the middle of a batch leaves documents that were created and shown while their
// import ran. The next opening takes each unfinished one away and says how many imports were
// cut off; the library's own check removes the files they had stored; importing the folder
// again then gives exactly one document per file.
TEST_F(ImportInterrupted, AKillMidBatchLeavesNoEmptyDocumentAndAReimportGivesOnePerFile)
{
    library->close();
    library.reset();
    const QString drop = files + QStringLiteral("/Batch");
    writeBatch(drop, batchSize, true);

    QProcess child;
    QByteArray output;
    ASSERT_TRUE(testenv::startSelfAsChild(
        child, QStringLiteral("ImportInterruptedChild.DISABLED_ImportsUntilKilled"),
        {{testenv::machineHomeVariable, testenv::homeFolder()},
         {"FOLVARA_TEST_LIBRARY", folder},
         {"FOLVARA_TEST_DROP", drop}},
        output))
        << output.toStdString();
    // Killed while at least one import is under way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return journalEntries() > 0; }, 60000));
    child.kill();
    ASSERT_TRUE(child.waitForFinished(30000));
    const QList<ImportJournal::Entry> underWay = ImportJournal(journalFolder()).entries();
    ASSERT_FALSE(underWay.isEmpty());

    LogCapture log;
    open();
    waitForQueue(); // the check that the opening queued
    EXPECT_EQ(journalEntries(), 0);
    // An import killed after its last save but before its note was ended was done: its
    // document stays. Every other one was interrupted, and the user is told of each.
    const auto kept = documents();
    QStringList interrupted;
    for (const ImportJournal::Entry &entry : underWay) {
        const bool done = std::any_of(kept.begin(), kept.end(), [&](const auto &document) {
            return document->uid() == entry.documentUid;
        });
        if (!done)
            interrupted.append(entry.item);
    }
    const QString told = warningsAndAlerts(log);
    if (interrupted.isEmpty()) {
        EXPECT_FALSE(told.contains(QStringLiteral("were interrupted"))) << told.toStdString();
    } else {
        EXPECT_TRUE(
            told.contains(QStringLiteral("%1 import(s) were interrupted").arg(interrupted.size())))
            << told.toStdString();
        EXPECT_TRUE(told.contains(QStringLiteral("ALERT "))) << told.toStdString();
        for (const QString &item : std::as_const(interrupted))
            EXPECT_TRUE(told.contains(item)) << item.toStdString();
    }
    EXPECT_LT(kept.size(), size_t(batchSize));
    for (const auto &document : kept) {
        EXPECT_FALSE(document->busy()) << document->title()->toStdString();
        EXPECT_TRUE(document->asset()) << document->title()->toStdString();
    }
    EXPECT_FALSE(log.messages(VqLogLevel_userWarn)
                     .join(u'\n')
                     .contains(QStringLiteral("orphaned asset(s)")));

    importAndWait({QUrl::fromLocalFile(drop)}, std::make_shared<QKImportSession>());
    QStringList titles;
    for (const auto &document : documents()) {
        EXPECT_TRUE(document->asset());
        titles.append(document->title().value_or(QString()));
    }
    titles.sort();
    QStringList expected;
    for (int n = 0; n < batchSize; ++n)
        expected.append(QStringLiteral("invoice-%1.png").arg(n, 2, 10, QLatin1Char('0')));
    EXPECT_EQ(titles, expected);

    LogCapture check;
    verifyLibraryIntegrity(library);
    EXPECT_TRUE(check.messages(VqLogLevel_user).contains(verifyPassed))
        << check.messages(VqLogLevel_userWarn).join(u'\n').toStdString();
}

// A close that cancels queued imports names every file that did not get into the library, in
// the user log and in an alert, and none that did; nothing of them is left for the next opening.
TEST_F(ImportInterrupted, QueuedImportsThatTheCloseCancelsAreNamedToTheUser)
{
    const QStringList paths = writeBatch(files + QStringLiteral("/Queued"), 4);
    importAndWait({QUrl::fromLocalFile(paths.at(0))}, std::make_shared<QKImportSession>());
    ASSERT_EQ(documents().size(), 1u);

    module().importQueue().setSuspended(true);
    module().addImport({QUrl::fromLocalFile(paths.at(1)), QUrl::fromLocalFile(paths.at(2)),
                        QUrl::fromLocalFile(paths.at(3))},
                       std::make_shared<QKImportSession>());
    // An import the user cancelled before the close is not the close's to report.
    std::vector<std::shared_ptr<QKImportOperation>> queued;
    for (const auto &operation : module().importQueue().operations()) {
        if (auto import = std::dynamic_pointer_cast<QKImportOperation>(operation))
            queued.push_back(std::move(import));
    }
    ASSERT_EQ(queued.size(), 3u);
    queued.back()->cancel();
    LogCapture log;
    library->close();
    library.reset();

    ASSERT_EQ(alerts->alerts.size(), 1);
    const QString alert = alerts->alerts.first().message;
    EXPECT_TRUE(alert.startsWith(QStringLiteral("2 file(s) were not imported")))
        << alert.toStdString();
    int named = 0;
    for (int n = 1; n < 4; ++n)
        named += alert.contains(paths.at(n)) ? 1 : 0;
    EXPECT_EQ(named, 2);
    EXPECT_FALSE(alert.contains(paths.at(0)));
    EXPECT_TRUE(log.messages(VqLogLevel_userWarn).contains(alert));

    alerts->alerts.clear();
    open();
    EXPECT_EQ(documents().size(), 1u);
    EXPECT_TRUE(alerts->alerts.isEmpty());
}
