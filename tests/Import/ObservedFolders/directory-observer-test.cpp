/*
 * Lets DirectoryObserver watch real temporary folders and checks which paths reach its handler,
 * and in how many calls. Received keeps each call as a list of its own. After observe(), a test
 * changes files and then runs the main loop through settle() or runMainLoop(), since later changes
 * are delivered there. The tests cover files that are already present, bursts of changes, cloud
 * files that still have to be downloaded, and the end of the calls after stopping or destruction.
 */
#include "Import/ObservedFolders/directory-observer.h"
#include "Platform/Files/fake-cloud-provider.h"
#include "support/library-database.h"
#include "support/log-capture.h"
#include "support/test-environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

void writeFile(const QString &path, const QByteArray &bytes = "%PDF-1.4 test")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // ASSERT_TRUE leaves only this helper; the calling test goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// What the handler received, call by call, on the main thread.
struct Received
{
    std::vector<QStringList> calls;
    QStringList all() const
    {
        QStringList paths;
        for (const QStringList &call : calls)
            paths << call;
        return paths;
    }
    DirectoryObserver::ChangeHandler handler()
    {
        // The handler keeps a pointer to this object, so a Received has to outlive its observer.
        // The tests declare it first, as locals are destroyed in reverse order.
        return [this](const QStringList &paths) {
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            calls.push_back(paths);
        };
    }
};

// Runs the main loop for a while, so that a call that should not come has had its chance.
void runMainLoop(int milliseconds = 600)
{
    QElapsedTimer quiet;
    quiet.start();
    // The condition looks at the time alone, so a call that arrives does not cut the wait short.
    dbtest::waitOnMainThread([&] { return quiet.elapsed() > milliseconds; });
}

// Runs the main loop until `done` holds (bounded), then a little longer.
bool settle(const std::function<bool()> &done)
{
    const bool reached = dbtest::waitOnMainThread(done);
    // The extra time lets a surplus call arrive, which the tests that count calls after this would
    // then notice.
    runMainLoop(400);
    return reached;
}

} // namespace

TEST(DirectoryObserver, ARestartReportsTheVisibleFilesAlreadyThere)
{
    const QString folder = testenv::makeTempFolder(QStringLiteral("watched"));
    writeFile(folder + QStringLiteral("/a.pdf"));
    writeFile(folder + QStringLiteral("/b.pdf"));
    // The name with a leading dot has to be left out, while the file in the subfolder below has to
    // be found.
    writeFile(folder + QStringLiteral("/.DS_Store"));
    writeFile(folder + QStringLiteral("/inner/c.pdf"));
    Received received;
    DirectoryObserver observer(received.handler());
    observer.observe({folder});
    // Reported at once, in one call, before any event.
    ASSERT_EQ(received.calls.size(), 1u);
    EXPECT_EQ(received.calls[0],
              (QStringList {folder + QStringLiteral("/a.pdf"), folder + QStringLiteral("/b.pdf"),
                            folder + QStringLiteral("/inner/c.pdf")}));
}

TEST(DirectoryObserver, ChangesAreFilteredAndDeliveredInBursts)
{
    const QString folder = testenv::makeTempFolder(QStringLiteral("watched"));
    writeFile(folder + QStringLiteral("/old.pdf"));
    Received received;
    DirectoryObserver observer(received.handler());
    observer.observe({folder});
    // Drops the first report, which names old.pdf, so that only later changes are counted.
    received.calls.clear();

    LogCapture log;
    // The main loop does not run between these three changes, so they form one burst. Only the new
    // file is passed on: the removed one is just logged and the hidden one is left out.
    writeFile(folder + QStringLiteral("/new.pdf"));
    QFile::remove(folder + QStringLiteral("/old.pdf"));
    writeFile(folder + QStringLiteral("/.hidden.pdf"));
    ASSERT_TRUE(settle([&] { return !received.calls.empty(); }));
    ASSERT_EQ(received.calls.size(), 1u); // one burst, one call
    EXPECT_EQ(received.calls[0], QStringList {folder + QStringLiteral("/new.pdf")});
    EXPECT_TRUE(log.messages(VqLogLevel_debug)
                    .contains(QStringLiteral("#observer Not readable: ") + folder
                              + QStringLiteral("/old.pdf")));

    // A folder made after the start is watched too.
    received.calls.clear();
    // Two folders and the file appear in quick succession, so the file may be there before its
    // folder is watched; it must be reported all the same.
    writeFile(folder + QStringLiteral("/2024/03/late.pdf"));
    ASSERT_TRUE(settle(
        [&] { return received.all().contains(folder + QStringLiteral("/2024/03/late.pdf")); }));
}

TEST(DirectoryObserver, CloudFilesArePassedOnOnceTheirCopyIsCurrent)
{
    const QString folder = testenv::makeTempFolder(QStringLiteral("cloud"));
    const QString path = folder + QStringLiteral("/scan.pdf");
    writeFile(path);
    const auto cloud = std::make_shared<FakeCloudProvider>();
    // Declared before the observer, so the fake provider is in place for the observer's whole
    // life.
    const CloudProviderScope scope(cloud);
    const QUrl url = QUrl::fromLocalFile(path);
    cloud->statuses[url].status = platform::CloudDownloadStatus::notDownloaded;

    Received received;
    DirectoryObserver observer(received.handler(),
                               {std::chrono::milliseconds(250), std::chrono::milliseconds(200)});
    observer.observe({folder});
    EXPECT_TRUE(received.calls.empty());
    // The first look at the file starts its download and passes nothing on.
    EXPECT_EQ(cloud->downloadsStarted, QList<QUrl> {url});
    // The file itself does not change here, so the observer has to ask for the status again of its
    // own accord.
    cloud->statuses[url].status = platform::CloudDownloadStatus::current;
    ASSERT_TRUE(settle([&] { return !received.calls.empty(); }));
    EXPECT_EQ(received.calls, std::vector<QStringList> {QStringList {path}}); // alone, later
}

TEST(DirectoryObserver, StoppingAndDestroyingEndTheCalls)
{
    const QString folder = testenv::makeTempFolder(QStringLiteral("watched"));
    Received received;
    {
        LogCapture log;
        DirectoryObserver observer(received.handler());
        observer.observe({folder});
        // An empty list ends the watching, so the file written next must not lead to a call.
        observer.observe({});
        EXPECT_TRUE(log.messages(VqLogLevel_info).contains(u"#observer No directories to observe"));
        writeFile(folder + QStringLiteral("/ignored.pdf"));
        runMainLoop();
        EXPECT_TRUE(received.calls.empty());

        observer.observe({folder});
        // Watching again reports ignored.pdf, which is there by now; that call is not the one
        // under test.
        received.calls.clear();
        writeFile(folder + QStringLiteral("/pending.pdf"));
    } // destroyed while the change may still be on its way
    runMainLoop();
    EXPECT_TRUE(received.calls.empty());

    // Without a handler the paths are only logged.
    LogCapture log;
    // The folder still holds the two files written above, so the first report has something to
    // log.
    DirectoryObserver silent(nullptr);
    silent.observe({folder});
    EXPECT_TRUE(
        log.messages(VqLogLevel_info).join(u'\n').contains(u"#observer Valid file changes in"));
}
