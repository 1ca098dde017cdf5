/*
 * Drives a folder watcher against real temporary folders and checks which changes it reports. The
 * watcher calls the recorder's handler on its own thread, the handler appends to a list under a
 * mutex, and the test thread polls copies of that list until the expected change shows up or the
 * time runs out. A report that must not come cannot be waited for, so the tests either write a
 * marker file afterwards and look at what arrived with it, or wait for a fixed time.
 */
#include "Platform/Files/atomic-write.h"
#include "Platform/Files/file-error.h"
#include "Platform/Files/folder-watcher.h"
#include "Platform/Files/own-write-filter.h"
#include "support/test-environment.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSemaphore>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using platform::FolderWatcher;
using Kind = FolderWatcher::Change::Kind;

constexpr int generousWait = 15000; // milliseconds; the watcher itself reports within a second

// Collects what a watcher reports, from its thread.
class Recorder
{
public:
    // The handler holds a bare pointer to this recorder, so the recorder must outlive the watcher.
    // The tests declare it first, which destroys it last.
    FolderWatcher::Handler handler()
    {
        return [this](const FolderWatcher::Change &change) {
            // exchange() clears the flag while reading it, so just one report waits here. The wait
            // comes before the lock is taken; with the lock held, changes() would block the test
            // thread too.
            if (m_blockFirst.exchange(false))
                m_release.acquire();
            QMutexLocker locker(&m_lock);
            m_changes.append(change);
        };
    }

    // An unshared copy: a shared one would be detached later outside the lock, while the
    // watcher's thread may be appending to the original.
    QList<FolderWatcher::Change> changes() const
    {
        QMutexLocker locker(&m_lock);
        return QList<FolderWatcher::Change>(m_changes.cbegin(), m_changes.cend());
    }

    int count(Kind kind, const QString &path) const
    {
        int n = 0;
        for (const auto &change : changes())
            n += change.kind == kind && change.path == path;
        return n;
    }

    // Returns at the first match, so more reports of the same kind may still follow. Qt events are
    // processed while it polls.
    bool waitFor(Kind kind, const QString &path) const
    {
        return QTest::qWaitFor([&] { return count(kind, path) > 0; }, generousWait);
    }

    // Holds the watcher's thread in its first report until release().
    void blockFirstReport() { m_blockFirst = true; }
    // A release that comes before the first report is not lost: the semaphore keeps the permit and
    // acquire() returns at once.
    void release() { m_release.release(); }

private:
    mutable QMutex m_lock;
    QList<FolderWatcher::Change> m_changes;
    std::atomic<bool> m_blockFirst = false;
    QSemaphore m_release;
};

// Writes through QFile without telling any own-write filter, so the watcher has to treat the
// change as someone else's. The file is flushed and closed on return. A failed open ends this
// helper alone; the calling test goes on.
void writePlainly(const QString &path, const QByteArray &bytes,
                  QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QFile file(path);
    ASSERT_TRUE(file.open(mode)) << path.toStdString();
    file.write(bytes);
}

FolderWatcher::Options quickOptions()
{
    FolderWatcher::Options options;
    options.quietPeriod = std::chrono::milliseconds(100);
    return options;
}

TEST(FolderWatcher, ReportsItemsInFoldersMadeAfterTheWatchBegan)
{
    const QString root = testenv::makeTempFolder(QStringLiteral("watch"));
    writePlainly(root + QStringLiteral("/old.txt"), "old");
    Recorder recorder;
    FolderWatcher watcher(root, recorder.handler(), quickOptions());
    watcher.start();

    // Made at once, file and all, faster than a watch could be added in between.
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/sub/deeper")));
    const QString file = root + QStringLiteral("/sub/deeper/new.txt");
    writePlainly(file, "new");
    EXPECT_TRUE(recorder.waitFor(Kind::itemAppeared, root + QStringLiteral("/sub")));
    EXPECT_TRUE(recorder.waitFor(Kind::itemAppeared, file));

    // The appearance was awaited first, so the append cannot be folded into the report of the
    // creation.
    writePlainly(file, " and changed", QIODevice::Append);
    EXPECT_TRUE(recorder.waitFor(Kind::itemChanged, file));
    writePlainly(root + QStringLiteral("/old.txt"), "changed");
    EXPECT_TRUE(recorder.waitFor(Kind::itemChanged, root + QStringLiteral("/old.txt")));
    QFile::remove(file);
    // A removal is expected as itemChanged too: one for the append, one for the removal, 2 in all.
    EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.count(Kind::itemChanged, file) == 2; },
                                generousWait));
}

TEST(FolderWatcher, DoesNotReportWhatThisProcessWroteUntilSomeoneElseChangesIt)
{
    const QString root = testenv::makeTempFolder(QStringLiteral("watch"));
    Recorder recorder;
    FolderWatcher watcher(root, recorder.handler(), quickOptions());
    watcher.start();

    const QString own = root + QStringLiteral("/own/1/5.dat");
    // The options carry a bare pointer to the watcher's filter, so they are of use only while that
    // filter lives.
    const platform::AtomicWriteOptions asOwn {.createParentFolders = true,
                                              .ownWrites = watcher.ownWrites().get()};
    writeFileAtomically(own, "first", asOwn);
    // Replaces an existing file, where the first write made a new one; both ways must stay silent.
    writeFileAtomically(own, "second", asOwn);
    writeFileAtomically(root + QStringLiteral("/info.json"), "{}", asOwn);
    // Events arrive in order: once the marker is reported, the own writes were looked at.
    const QString marker = root + QStringLiteral("/marker");
    writePlainly(marker, "m");
    ASSERT_TRUE(recorder.waitFor(Kind::itemAppeared, marker));
    // This covers the folders own and own/1 as well, which were made on the way to 5.dat.
    for (const auto &change : recorder.changes())
        EXPECT_EQ(change.path, marker) << "reported an own write: " << change.path.toStdString();

    // The filter must not mute a path for good: the same file is reported once the change comes
    // from elsewhere.
    writePlainly(own, "someone else", QIODevice::Append);
    EXPECT_TRUE(recorder.waitFor(Kind::itemChanged, own));
}

TEST(FolderWatcher, CoalescesABurstIntoOneReportPerItem)
{
    const QString root = testenv::makeTempFolder(QStringLiteral("watch"));
    Recorder recorder;
    FolderWatcher::Options options;
    // The writes below must follow each other within 500 ms to count as one burst. The maximum
    // delay of 20 s lies above the 15 s of generousWait, so the report has to come from the quiet
    // period and not from that cap.
    options.quietPeriod = std::chrono::milliseconds(500);
    options.maximumDelay = std::chrono::milliseconds(20000);
    FolderWatcher watcher(root, recorder.handler(), options);
    watcher.start();

    const QString file = root + QStringLiteral("/busy.txt");
    writePlainly(file, "0");
    for (int i = 1; i < 30; ++i)
        writePlainly(file, QByteArray::number(i), QIODevice::Append);
    ASSERT_TRUE(recorder.waitFor(Kind::itemAppeared, file));
    const QString marker = root + QStringLiteral("/later");
    writePlainly(marker, "m");
    ASSERT_TRUE(recorder.waitFor(Kind::itemAppeared, marker));
    // The creation and 29 appends, 30 writes, make one itemAppeared, and the marker makes the
    // other. A separate itemChanged for busy.txt would give 3.
    EXPECT_EQ(recorder.changes().size(), 2);
}

TEST(FolderWatcher, ReportsLostEventsAsAChangeOfTheWholeFolder)
{
    const QString root = testenv::makeTempFolder(QStringLiteral("watch"));
    QFile limitFile(QStringLiteral("/proc/sys/fs/inotify/max_queued_events"));
    const int limit
        = limitFile.open(QIODevice::ReadOnly) ? limitFile.readAll().trimmed().toInt() : 0;
    // A file that cannot be opened or holds no number gives 0 and skips the test. So does a long
    // queue, since limit + 100 files have to be made to fill it.
    if (limit <= 0 || limit > 100000)
        GTEST_SKIP() << "the kernel's event queue is too long to fill here";
    Recorder recorder;
    // Set before start(), so that no report can slip through first.
    recorder.blockFirstReport();
    FolderWatcher watcher(root, recorder.handler(), quickOptions());
    watcher.start();

    writePlainly(root + QStringLiteral("/first"), "1");
    // While the watcher's thread is held in its first report, the kernel's queue overflows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return watcher.isRunning(); }, generousWait));
    // Leaves the first report time to reach the handler and stop there; the quiet period is 100
    // ms.
    QTest::qWait(300);
    // Each new file queues at least one event, and nobody takes them out meanwhile. With a limit
    // of 16384, for example, 16484 files are made.
    for (int i = 0; i < limit + 100; ++i) {
        QFile file(root + QStringLiteral("/f") + QString::number(i));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    recorder.release();
    // Lost events cannot be named one by one, so the report carries the root itself.
    EXPECT_TRUE(recorder.waitFor(Kind::folderChanged, root));
}

TEST(FolderWatcher, ReportsTheDeletionOfTheFolderAndNothingAfterStop)
{
    const QString parent = testenv::makeTempFolder(QStringLiteral("watch"));
    const QString root = parent + QStringLiteral("/library");
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/sub")));
    Recorder recorder;
    FolderWatcher watcher(root, recorder.handler(), quickOptions());
    watcher.start();
    ASSERT_TRUE(QDir(root).removeRecursively());
    EXPECT_TRUE(recorder.waitFor(Kind::folderDeleted, root));

    const QString other = testenv::makeTempFolder(QStringLiteral("watch"));
    Recorder quiet;
    FolderWatcher stopped(other, quiet.handler(), quickOptions());
    stopped.start();
    stopped.stop();
    EXPECT_FALSE(stopped.isRunning());
    writePlainly(other + QStringLiteral("/after-stop"), "x");
    // Five times the quiet period, so a report that was still on its way would have arrived.
    QTest::qWait(500);
    EXPECT_TRUE(quiet.changes().isEmpty());
}

TEST(FolderWatcher, StartFailsForAMissingFolder)
{
    Recorder recorder;
    FolderWatcher watcher(testenv::makeTempFolder(QStringLiteral("watch"))
                              + QStringLiteral("/none"),
                          recorder.handler());
    // The constructor stands outside the try block, so it has to accept a missing folder; the
    // failure belongs to start().
    try {
        watcher.start();
        FAIL() << "watched nothing";
    } catch (const platform::FileError &error) {
        EXPECT_EQ(error.code(), platform::FileError::Code::watchFailed);
    }
    EXPECT_FALSE(watcher.isRunning());
}

} // namespace
