/*
 * Checks when a library syncs and when it holds back, mostly by counting exact lines in the
 * captured log. Each capture starts only after the library has reached the state under test, so
 * that lines from its opening don't disturb the counts. Requests come from direct triggers, window
 * notifications and the menu's methods; the last test makes no request and only puts a file into
 * the folder.
 */
#include "Database/CoreData/context-helpers.h"
#include "Database/Storage/numbered-file-path.h"
#include "Database/Sync/sync-manager.h"
#include "Database/Sync/transaction-file.h"
#include "Platform/Store/managed-object.h"
#include "Settings/UserDefaults/user-defaults-shared.h"
#include "library-test-support.h"
#include "support/log-capture.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace libtest;

namespace {

int countOf(const LogCapture &log, const QString &message)
{
    int count = 0;
    // Compares whole messages, so the same text with another reason at its end is not counted.
    for (const auto &line : log.lines())
        count += line.message == message ? 1 : 0;
    return count;
}

// The number of times the message was logged once it appeared, or after two seconds (a request
// that met the first sync still running runs 0.5 s after it).
int countAfterWaiting(const LogCapture &log, const QString &message)
{
    QElapsedTimer timer;
    timer.start();
    // Returns as soon as the message appears. Where none is expected, the full two seconds pass
    // before 0 counts as the answer.
    dbtest::waitOnMainThread([&] { return countOf(log, message) > 0 || timer.elapsed() > 2000; });
    return countOf(log, message);
}

// A library whose first sync waits for cloud files, so it stays initializing.
class InitializingLibrary : public QKFolvaraLibrary
{
public:
    // Claiming a pending download is enough to hold the library before its ready state; no real
    // cloud file is needed.
    bool needsCloudDownload() const override { return true; }
};

} // namespace

// Requests that meet a running sync are remembered, the latest reason winning, and lead to one
// lazy sync after it.
TEST(LibrarySync, RequestsDuringASyncBecomeOneLazySyncWithTheLatestReason)
{
    Shell shell;
    const auto library = shell.openReady(makeLibraryFolder());
    ASSERT_TRUE(library);
    const auto manager = library->syncManager();
    // The first sync may still be finishing when the library is ready.
    ASSERT_TRUE(
        dbtest::waitOnMainThread([&] { return manager->syncQueue().operationCount() == 0; }));
    // Started after the queue has emptied, so the opening's own sync is not counted and the first
    // trigger below finds nothing running.
    LogCapture log;
    // The three calls follow each other with no turn of the event loop. "first" starts at once;
    // "second" is skipped and remembered; "third" is skipped too and takes its place. That makes
    // two skips, one remembered reason and, later, one more sync.
    manager->triggerSyncExecute(QStringLiteral("first"));
    manager->triggerSyncExecute(QStringLiteral("second"));
    manager->triggerSyncExecute(QStringLiteral("third"));
    EXPECT_TRUE(manager->triggerRequested());
    EXPECT_EQ(manager->triggerRequestedMessage(), QStringLiteral("third"));
    ASSERT_TRUE(dbtest::waitOnMainThread(
        [&] { return countOf(log, QStringLiteral("#sync Execute: third")) == 1; }));
    EXPECT_EQ(countOf(log, QStringLiteral("#sync Execute: first")), 1);
    EXPECT_EQ(countOf(log, QStringLiteral("#sync Execute: second")), 0);
    EXPECT_EQ(countOf(log, QStringLiteral("#sync Skip (already in progress)")), 2);
    // The remembered request is used up by the sync it led to; left set, it would cause yet
    // another one.
    EXPECT_FALSE(manager->triggerRequested());
}

TEST(LibrarySync, TheFirstWindowActivationDoesNotSyncTheSecondDoes)
{
    for (const bool ignore : {false, true}) {
        SCOPED_TRACE(ignore ? "ignored" : "heeded");
        // This setting belongs to the whole process, not to one library, so it is set before each
        // library opens and removed after the loop.
        platform::UserDefaults::standard().set(DefaultsKey::syncIgnoreWindowActive, ignore);
        Shell shell;
        const auto library = shell.openReady(makeLibraryFolder());
        ASSERT_TRUE(library);
        LogCapture log;
        // Two activations, with pending events handled after each. Only the second may sync, so
        // the heeded round expects 1 and not 2, and the ignored round 0.
        for (int n = 0; n < 2; ++n) {
            platform::NotificationCenter::defaultCenter().post(vqWindowDidBecomeKeyNotification);
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(countAfterWaiting(log, QStringLiteral("#sync Execute: Window active")),
                  ignore ? 0 : 1);
    }
    platform::UserDefaults::standard().removeObject(DefaultsKey::syncIgnoreWindowActive);
}

TEST(LibrarySync, MenuSyncWaitsForTheLibraryToBeReady)
{
    // The factory keeps a pointer to the library it makes, so the test can call it directly while
    // it is still initializing.
    std::shared_ptr<InitializingLibrary> waiting;
    Shell shell([&] { return waiting = std::make_shared<InitializingLibrary>(); });
    ASSERT_TRUE(shell.open(makeLibraryFolder()));
    // The sync manager appears some time after open returns. Waiting for it means that the
    // requests below are turned down for the library's state and not for want of a manager.
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return waiting->syncManager() != nullptr; }));
    LogCapture log;
    waiting->doSync();
    waiting->doSyncFull();
    EXPECT_EQ(countOf(log, QStringLiteral("#sync Execute: Manual forced trigger")), 0);
    EXPECT_EQ(waiting->libraryState(), LibraryState::initializing);
    // Reopening is refused as well while the library is still initializing.
    EXPECT_FALSE(waiting->reopenLibraryAt());

    Shell readyShell;
    const auto library = readyShell.openReady(makeLibraryFolder());
    ASSERT_TRUE(library);
    library->doSync();
    // The same capture covers both libraries, so a count of 1 also shows that the two earlier
    // requests were not kept and run later.
    EXPECT_EQ(countAfterWaiting(log, QStringLiteral("#sync Execute: Manual forced trigger")), 1);
}

// Another machine's transaction arriving in the folder reaches the open library by itself.
TEST(LibrarySync, AnotherClientsNewTransactionIsReadWithoutAsking)
{
    const QString folder = makeLibraryFolder();
    Shell shell;
    const auto library = shell.openReady(folder);
    ASSERT_TRUE(library);

    // A second storage object on the same folder plays the other machine. It takes the library's
    // file extension, so its file is named like the library's own.
    VqStorageSystem other(QUrl::fromLocalFile(folder));
    other.setFileExtension(VqStorage::defaultFileExtension.toString());
    const QVariantList lines {QVariantMap {
        {"_id", "remote-doc"}, {"_type", "doc"}, {"_v", 1}, {"title", "From elsewhere"}}};
    // The transaction carries the checksum of the info.json in this very folder, so it is built
    // for this library and could not be a fixed fixture.
    const QByteArray data = transactionData(
        lines, 1'700'000'000, other.checksum({QStringLiteral("info.json")}), std::nullopt);
    // Number 0 under a client name of its own: the first file of a client this library has not met
    // before.
    other.write(data,
                *vqNumberedFilePath(QStringLiteral("transactions"), QStringLiteral("otherclient"),
                                    0, other.fileExtension()));

    const auto moc = library->mainContext();
    // Nothing here asks for a sync; the wait only lets the main thread run, so the record can
    // arrive only through the library noticing the new file.
    ASSERT_TRUE(dbtest::waitOnMainThread(
        [&] { return vqCount(*moc, QStringLiteral("DocumentSchema"), std::nullopt) == 1; }));
    const auto records = vqFetch(*moc, QStringLiteral("DocumentSchema"), std::nullopt);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.front()->value(u"title").toString(), "From elsewhere");
}
