#include "Database/CoreData/context-helpers.h"
#include "Database/Storage/storage.h"
#include "Database/Sync/sync-manager.h"
#include "Database/Sync/sync-state-files.h"
#include "Database/Verify/library-verify.h"
#include "Platform/Store/managed-object.h"
#include "library-edits.h"
#include "library-test-support.h"
#include "support/alert-recorder.h"
#include "support/full-disk.h"
#include "support/log-capture.h"

#include <QDirIterator>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

using namespace libtest;

namespace {

// Each transaction file of the open library reads and opens, and each follows the one before:
// no half file among them and no temporary one left beside them.
void expectWholeTransactions(QKFolvaraLibrary &library)
{
    const QString folder = library.fileURL()->toLocalFile();
    for (const QString &path : filesBelow(folder + QStringLiteral("/transactions")).keys())
        EXPECT_FALSE(path.endsWith(QLatin1String(".tmp"))) << path.toStdString();
    LibraryVerificationResult result;
    verifyTransactions(*library.storage(), result);
    EXPECT_GT(result.transactionsChecked, 0);
    EXPECT_EQ(result.transactionErrors + result.hashMismatches, 0);
}

class LibraryFullDisk : public ::testing::Test
{
protected:
    void SetUp() override { platform::setAlertPresenter(alerts); }
    void TearDown() override { platform::setAlertPresenter(nullptr); }
    std::shared_ptr<AlertRecorder> alerts = std::make_shared<AlertRecorder>();
};

} // namespace

const QString notWritten = QStringLiteral("Your changes could not be written to the library");
const QString notSaved = QStringLiteral("The library could not be saved|");

// An edit saved while the disk is full, in a plain and in an encrypted library: the user is
// told once, the log stays whole, and the edit is written by the next save once there is room.
TEST_F(LibraryFullDisk, AnEditSavedOnAFullDiskIsToldOnceAndWrittenOnceThereIsRoom)
{
    for (const std::optional<QString> &password :
         {std::optional<QString>(), std::optional<QString>("pw")}) {
        SCOPED_TRACE(password ? "encrypted" : "plain");
        alerts->alerts.clear();
        const QString folder = makeLibraryFolder(password);
        {
            Shell shell;
            shell.ui->password = password;
            const auto library = shell.openReady(folder);
            ASSERT_TRUE(library);
            addTitledDocument(*library, QStringLiteral("Before"));
            // Stored before the disk fills: the limit is every thread's, the writer's too.
            library->syncManager()->waitForWrites();
            {
                FullDisk full;
                if (!full.available())
                    GTEST_SKIP() << "the file size limit cannot be set here";
                addTitledDocument(*library, QStringLiteral("During"));
                addTitledDocument(*library, QStringLiteral("During too"));
                // The database's save fails as well, so nothing waited for the writes yet.
                library->syncManager()->waitForWrites();
                EXPECT_EQ(library->syncManager()->unwrittenBatchCount(), 2);
            }
            QTest::qWait(20);
            QCoreApplication::processEvents();
            // Once each, for two failed saves: the database's and the log's.
            ASSERT_EQ(alerts->alerts.size(), 2);
            const QStringList logAlerts = alerts->alerts.filter(notWritten + QLatin1Char('|'));
            ASSERT_EQ(logAlerts.size(), 1);
            EXPECT_TRUE(logAlerts.first().contains(QLatin1String("File too large")));
            EXPECT_EQ(alerts->alerts.filter(notSaved).size(), 1);
            expectWholeTransactions(*library);
            EXPECT_EQ(documentTitles(*library), QStringList({"Before", "During", "During too"}));

            addTitledDocument(*library, QStringLiteral("After"));
            library->syncManager()->waitForWrites();
            EXPECT_EQ(library->syncManager()->unwrittenBatchCount(), 0);
            library->close();
        }
        // The logs alone hold every edit.
        forgetLocalData(folder);
        Shell shell;
        shell.ui->password = password;
        const auto library = shell.openReady(folder);
        ASSERT_TRUE(library);
        EXPECT_EQ(documentTitles(*library),
                  QStringList({"After", "Before", "During", "During too"}));
        expectWholeTransactions(*library);
    }
}

// The library's folder takes nothing (a full cloud drive or stick) while this computer's disk
// has room: edits still unwritten at the close are kept with this machine's status and written
// by the next opening, so the logs, and the other devices, get them.
TEST_F(LibraryFullDisk, EditsTheFolderDidNotTakeByTheCloseAreWrittenByTheNextOpening)
{
    const QString folder = makeLibraryFolder();
    QString blocker;
    {
        Shell shell;
        const auto library = shell.openReady(folder);
        ASSERT_TRUE(library);
        addTitledDocument(*library, QStringLiteral("Before"));
        // Stored before the folder or the disk fails: the writer stores it after the save.
        library->syncManager()->waitForWrites();
        // A folder where the next transaction would go makes every write fail.
        blocker = nextTransactionPath(folder, *library);
        ASSERT_TRUE(QDir().mkpath(blocker));
        addTitledDocument(*library, QStringLiteral("During"));
        EXPECT_EQ(library->syncManager()->unwrittenBatchCount(), 1);
        library->close();
    }
    ASSERT_TRUE(QDir().rmdir(blocker));
    {
        Shell shell;
        const auto library = shell.openReady(folder);
        ASSERT_TRUE(library);
        EXPECT_EQ(documentTitles(*library), QStringList({"Before", "During"}));
        library->syncManager()->waitForWrites();
        EXPECT_EQ(library->syncManager()->unwrittenBatchCount(), 0);
        EXPECT_TRUE(QFileInfo(blocker).isFile());
        library->close();
    }
    forgetLocalData(folder);
    Shell shell;
    const auto library = shell.openReady(folder);
    ASSERT_TRUE(library);
    EXPECT_EQ(documentTitles(*library), QStringList({"Before", "During"}));
    expectWholeTransactions(*library);
}

// Nothing can take the edits at the close, neither the folder nor the status: the user is
// told that they are lost, and the library opens whole from its logs.
TEST_F(LibraryFullDisk, EditsNothingCouldTakeByTheCloseAreToldLost)
{
    const QString folder = makeLibraryFolder();
    {
        Shell shell;
        const auto library = shell.openReady(folder);
        ASSERT_TRUE(library);
        addTitledDocument(*library, QStringLiteral("Before"));
        // Stored before the folder or the disk fails: the writer stores it after the save.
        library->syncManager()->waitForWrites();
        FullDisk full;
        if (!full.available())
            GTEST_SKIP() << "the file size limit cannot be set here";
        addTitledDocument(*library, QStringLiteral("During"));
        library->syncManager()->waitForWrites();
        library->close();
        full.release();
        QTest::qWait(20);
        QCoreApplication::processEvents();
        EXPECT_EQ(alerts->alerts.filter(notWritten).size(), 1);
        EXPECT_EQ(alerts->alerts.filter(notSaved).size(), 1);
        ASSERT_EQ(alerts->alerts.size(), 3);
        EXPECT_TRUE(alerts->alerts.last().startsWith(
            QStringLiteral("Some of your changes could not be saved|")));
    }
    Shell shell;
    const auto library = shell.openReady(folder);
    ASSERT_TRUE(library);
    EXPECT_EQ(documentTitles(*library), QStringList({"Before"}));
    expectWholeTransactions(*library);
}

// This computer's disk takes small files but not the database's pages: the edit reaches the
// log while the local database misses it. The next opening rebuilds from the log rather than
// trusting a database that lacks a saved edit.
TEST_F(LibraryFullDisk, ADatabaseThatMissedASavedEditIsRebuiltByTheNextOpening)
{
    const QString folder = makeLibraryFolder();
    {
        Shell shell;
        const auto library = shell.openReady(folder);
        ASSERT_TRUE(library);
        addTitledDocument(*library, QStringLiteral("Before"));
        // Stored before the folder or the disk fails: the writer stores it after the save.
        library->syncManager()->waitForWrites();
        // Room for a transaction and the status, not for a page of the database's journal.
        FullDisk full(4096);
        if (!full.available())
            GTEST_SKIP() << "the file size limit cannot be set here";
        addTitledDocument(*library, QStringLiteral("During"));
        library->syncManager()->waitForWrites();
        EXPECT_EQ(library->syncManager()->unwrittenBatchCount(), 0);
        library->close();
    }
    Shell shell;
    LogCapture log;
    const auto library = shell.openReady(folder);
    ASSERT_TRUE(library);
    EXPECT_EQ(documentTitles(*library), QStringList({"Before", "During"}));
    expectWholeTransactions(*library);
}

// Neither the folder nor the database took an edit, while the status could still keep it: the
// next opening rebuilds and writes the kept edit to the log, and the database has it from the
// opening after (a rebuild reads only the other clients' logs).
TEST_F(LibraryFullDisk, AnEditKeptAcrossARebuildReachesTheDatabase)
{
    const QString folder = makeLibraryFolder();
    QString blocker;
    {
        Shell shell;
        const auto library = shell.openReady(folder);
        ASSERT_TRUE(library);
        addTitledDocument(*library, QStringLiteral("Before"));
        // Stored before the folder or the disk fails: the writer stores it after the save.
        library->syncManager()->waitForWrites();
        blocker = nextTransactionPath(folder, *library);
        ASSERT_TRUE(QDir().mkpath(blocker));
        FullDisk full(4096);
        if (!full.available())
            GTEST_SKIP() << "the file size limit cannot be set here";
        addTitledDocument(*library, QStringLiteral("During"));
        library->syncManager()->waitForWrites();
        EXPECT_EQ(library->syncManager()->unwrittenBatchCount(), 1);
        library->close();
    }
    ASSERT_TRUE(QDir().rmdir(blocker));
    {
        Shell shell;
        const auto library = shell.openReady(folder);
        ASSERT_TRUE(library);
        library->syncManager()->waitForWrites();
        EXPECT_EQ(library->syncManager()->unwrittenBatchCount(), 0);
        library->close();
    }
    Shell shell;
    const auto library = shell.openReady(folder);
    ASSERT_TRUE(library);
    EXPECT_EQ(documentTitles(*library), QStringList({"Before", "During"}));
    expectWholeTransactions(*library);
}
