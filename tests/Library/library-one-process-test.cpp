// One process per machine has a library open: a second one waits for the first, within its
// bound and saying why, and a holder that crashed never blocks it. Each case runs real child
// processes of this test program that share this process's home, so they are this machine.
#include "Database/Storage/info-file.h"
#include "Database/Sync/sync-manager.h"
#include "Database/Sync/sync-state-files.h"
#include "Library/document-read-error.h"
#include "Library/library-open-lock.h"
#include "Libs/Extensions/localization.h"
#include "Libs/Extensions/main-thread.h"
#include "Libs/Extensions/vq-loading-status.h"
#include "Platform/Store/fetch-request.h"
#include "Platform/Store/managed-object-context.h"
#include "Platform/Store/managed-object.h"
#include "library-edits.h"
#include "library-test-support.h"
#include "support/log-capture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using namespace libtest;

namespace {

QString environmentValue(const char *name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

const QString waitingText = QStringLiteral("Another Folvara process on this computer has");

// A child of this machine that opens the library and adds `count` documents.
bool startAddingChild(QProcess &child, const QString &folder, const QString &prefix, int count,
                      const QString &mode, QByteArray &output, const QByteArray &readyLine)
{
    return testenv::startSelfAsChild(child, QStringLiteral("LibraryOneProcessChild.DISABLED_Adds"),
                                     {{testenv::machineHomeVariable, testenv::homeFolder()},
                                      {"FOLVARA_TEST_LIBRARY", folder},
                                      {"FOLVARA_TEST_PREFIX", prefix},
                                      {"FOLVARA_TEST_COUNT", QString::number(count)},
                                      {"FOLVARA_TEST_MODE", mode}},
                                     output, readyLine);
}

// The titles in text order, as one text, so that a difference reads at a glance.
std::string titlesOf(QKFolvaraLibrary &library)
{
    QStringList titles;
    const auto moc = library.mainContext();
    moc->performAndWait([&] {
        platform::FetchRequest request(QStringLiteral("DocumentSchema"));
        for (const auto &record : moc->fetch(request))
            titles.append(record->value(u"title").toString());
    });
    titles.sort();
    return titles.join(u',').toStdString();
}

std::string sortedText(QStringList titles)
{
    titles.sort();
    return titles.join(u',').toStdString();
}

} // namespace

// Run by the tests below in a process of its own: opens the library (waiting as long as it
// must), adds documents one save at a time, and closes it, or with "hold" keeps it open until
// it is killed.
TEST(LibraryOneProcessChild, DISABLED_Adds)
{
    Shell shell([] {
        auto library = std::make_shared<QKFolvaraLibrary>();
        library->setOpenLockWait(std::chrono::minutes(2));
        return library;
    });
    std::printf("OPENING\n");
    std::fflush(stdout);
    const auto library = shell.open(environmentValue("FOLVARA_TEST_LIBRARY"));
    ASSERT_TRUE(library);
    ASSERT_TRUE(vqWaitWithEventLoop([&] { return library->libraryState() == LibraryState::ready; },
                                    std::chrono::minutes(2)));
    const QString prefix = environmentValue("FOLVARA_TEST_PREFIX");
    const int count = environmentValue("FOLVARA_TEST_COUNT").toInt();
    for (int n = 0; n < count; ++n) {
        if (n == 1) {
            // One document in the logs and in the status: the library is in use.
            library->syncManager()->waitForWrites();
            std::printf("OPENED\n");
            std::fflush(stdout);
        }
        const auto moc = library->mainContext();
        moc->performAndWait([&] {
            const auto record = moc->insertNewObject(u"DocumentSchema");
            record->setValue(u"uid", QStringLiteral("%1-%2").arg(prefix).arg(n));
            record->setValue(u"title", QStringLiteral("%1 %2").arg(prefix).arg(n));
        });
        library->saveDocument();
        // Spread over a while, so that two runs started together overlap.
        vqWaitWithEventLoop([] { return false; }, std::chrono::milliseconds(25));
    }
    library->syncManager()->waitForWrites();
    if (environmentValue("FOLVARA_TEST_MODE") == u"hold") {
        std::printf("WRITER-READY\n");
        std::fflush(stdout);
        vqWaitWithEventLoop([] { return false; }, std::chrono::minutes(5));
    }
    library->close();
    std::printf("CHILD-DONE\n");
    std::fflush(stdout);
}

// Two processes started together on one library: the second waits for the first, so both
// runs' documents are there on this machine, in the local database as in the logs.
TEST(LibraryOneProcess, TwoProcessesAtOnceEndWithEveryDocumentOnThisMachine)
{
    const QString folder = makeLibraryFolder();
    // The first is still at work when the second is done, so it would close last.
    const int firstCount = 60;
    const int secondCount = 15;
    QProcess first;
    QProcess second;
    QByteArray firstOutput;
    QByteArray secondOutput;
    // The second starts once the first has the library open and in use.
    ASSERT_TRUE(startAddingChild(first, folder, QStringLiteral("First"), firstCount,
                                 QStringLiteral("close"), firstOutput, "OPENED"));
    ASSERT_TRUE(startAddingChild(second, folder, QStringLiteral("Second"), secondCount,
                                 QStringLiteral("close"), secondOutput, "OPENING"));
    ASSERT_TRUE(first.waitForFinished(180000));
    ASSERT_TRUE(second.waitForFinished(180000));
    firstOutput += first.readAllStandardOutput();
    secondOutput += second.readAllStandardOutput();
    ASSERT_TRUE(firstOutput.contains("CHILD-DONE")) << firstOutput.toStdString();
    ASSERT_TRUE(secondOutput.contains("CHILD-DONE")) << secondOutput.toStdString();

    QStringList titles;
    for (int n = 0; n < firstCount; ++n)
        titles.append(QStringLiteral("First %1").arg(n));
    for (int n = 0; n < secondCount; ++n)
        titles.append(QStringLiteral("Second %1").arg(n));
    const std::string expected = sortedText(titles);
    // This machine with its local database as the two runs left it; then, as another machine
    // would, from the logs alone.
    for (const bool fromLogs : {false, true}) {
        SCOPED_TRACE(fromLogs ? "from the logs" : "this machine");
        if (fromLogs)
            forgetLocalData(folder);
        Shell shell;
        const auto library = shell.openReady(folder);
        ASSERT_TRUE(library);
        EXPECT_EQ(titlesOf(*library), expected);
    }
}

// While another process of this machine has the library open, an opening waits and says why;
// past its bound it gives up with its own error; and a holder killed with SIGKILL lets the
// waiting opening go on at once, with what the holder had saved.
TEST(LibraryOneProcess, ASecondOpeningWaitsWithinItsBoundAndAKilledHolderNeverBlocksIt)
{
    const QString folder = makeLibraryFolder();
    QProcess holder;
    QByteArray output;
    ASSERT_TRUE(startAddingChild(holder, folder, QStringLiteral("Held"), 3, QStringLiteral("hold"),
                                 output, "WRITER-READY"))
        << output.toStdString();

    std::chrono::milliseconds wait(300);
    Shell shell([&wait] {
        auto library = std::make_shared<QKFolvaraLibrary>();
        library->setOpenLockWait(wait);
        return library;
    });
    {
        LogCapture log;
        const auto library = shell.open(folder);
        ASSERT_TRUE(library);
        ASSERT_TRUE(dbtest::waitOnMainThread([&] {
            return library->libraryState() == LibraryState::closed;
        })) << int(library->libraryState())
            << " " << log.messages(VqLogLevel_warning).join(u'\n').toStdString();
        EXPECT_FALSE(library->mainContext());
        EXPECT_TRUE(log.messages(VqLogLevel_warning).join(u'\n').contains(waitingText));
        ASSERT_EQ(shell.ui->alerts.size(), 1);
        EXPECT_TRUE(shell.ui->alerts.first().message.contains(
            vqLocalized(QStringLiteral("library.error.libraryInUse.recovery"))));
    }

    wait = std::chrono::minutes(2);
    LogCapture log;
    const auto library = shell.open(folder);
    ASSERT_TRUE(library);
    ASSERT_TRUE(dbtest::waitOnMainThread(
        [&] { return log.messages(VqLogLevel_warning).join(u'\n').contains(waitingText); }));
    EXPECT_EQ(library->libraryState(), LibraryState::initializing);
    EXPECT_FALSE(library->mainContext());
    EXPECT_EQ(VqLoadingStatus::shared().message(),
              vqLocalized(QStringLiteral("overlay.loading.otherProcess")));

    holder.kill();
    ASSERT_TRUE(holder.waitForFinished(30000));
    ASSERT_TRUE(
        dbtest::waitOnMainThread([&] { return library->libraryState() == LibraryState::ready; }));
    EXPECT_EQ(titlesOf(*library), "Held 0,Held 1,Held 2");
    EXPECT_EQ(shell.ui->alerts.size(), 1); // only the first opening's
}

// The lock itself: one holder at a time, free again once let go, its folder made on demand.
TEST(LibraryOneProcess, TheOpenLockHasOneHolderAtATime)
{
    const QString path = testenv::makeTempFolder(QStringLiteral("lock")) + QStringLiteral("/a/b");
    LibraryOpenLock first(path);
    LibraryOpenLock second(path);
    EXPECT_EQ(first.tryLock(), LibraryOpenLock::Attempt::locked);
    EXPECT_EQ(first.tryLock(), LibraryOpenLock::Attempt::locked);
    EXPECT_EQ(second.tryLock(), LibraryOpenLock::Attempt::heldElsewhere);
    first.unlock();
    EXPECT_EQ(second.tryLock(), LibraryOpenLock::Attempt::locked);
    EXPECT_EQ(first.tryLock(), LibraryOpenLock::Attempt::heldElsewhere);

    // A folder that cannot be made: no lock, said so, never a wait for nothing.
    const QString file = testenv::makeTempFolder(QStringLiteral("lock")) + QStringLiteral("/f");
    QFile(file).open(QIODevice::WriteOnly);
    LibraryOpenLock impossible(file + QStringLiteral("/below/lock"));
    EXPECT_EQ(impossible.tryLock(), LibraryOpenLock::Attempt::unavailable);
}
