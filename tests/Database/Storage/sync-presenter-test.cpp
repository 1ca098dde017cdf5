/*
 * Exercises a folder presenter on temporary folders and checks what its delegate hears, on which
 * thread, and what is logged. A recording delegate collects the calls under a mutex, because they
 * arrive off the main thread while the test thread polls for them. The tests set the delegate
 * first, then either start presenting and change files, or call the presenter's methods directly.
 * Silence proves nothing while an event may still be on its way, so the negative checks first wait
 * for a marker event or a fixed time.
 */
#include "Database/Storage/storage-file-coordinator.h"
#include "Database/Storage/sync-presenter.h"
#include "Platform/QebKit/main-loop-runner.h"
#include "fake-library.h"
#include "support/log-capture.h"
#include "support/test-environment.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// An upper bound, not a delay: qWaitFor returns as soon as its condition holds, so a large value
// costs time only when a test is failing.
constexpr int generousWait = 15000; // milliseconds

class RecordingDelegate : public VqSyncPresenterDelegate
{
public:
    struct Call
    {
        QString reason;
        QUrl url;
        bool onMainThread;
    };

    void syncPresenterDidChange(const QString &reason, const QUrl &url) override
    {
        QMutexLocker locker(&m_lock);
        // The thread must be compared here, inside the callback, because nothing stored afterwards
        // would tell who made the call.
        m_calls.append({reason, url, QThread::currentThread() == qApp->thread()});
    }

    QList<Call> calls() const
    {
        // The list is returned by value, so callers can loop over their snapshot without holding
        // the lock while the presenter goes on appending.
        QMutexLocker locker(&m_lock);
        return m_calls;
    }

    bool heard(const QString &reason, const QString &path) const
    {
        // Locking happens inside calls(). Taking m_lock here as well would deadlock, since a
        // QMutex is not recursive.
        for (const Call &call : calls()) {
            if (call.reason == reason && call.url == QUrl::fromLocalFile(path))
                return true;
        }
        return false;
    }

    bool waitFor(const QString &reason, const QString &path) const
    {
        return QTest::qWaitFor([&] { return heard(reason, path); }, generousWait);
    }

private:
    mutable QMutex m_lock;
    QList<Call> m_calls;
};

// The file is closed when the helper returns, so its bytes have been handed to the system by then.
// ASSERT_TRUE leaves just this helper when opening fails; the calling test runs on.
void writePlainly(const QString &path, const QByteArray &bytes,
                  QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QFile file(path);
    ASSERT_TRUE(file.open(mode)) << path.toStdString();
    file.write(bytes);
}

TEST(SyncPresenter, PassesNewAndChangedItemsToItsDelegateOffTheMainThread)
{
    const QString root = testenv::makeTempFolder(QStringLiteral("presenter"));
    const auto presenter = VqSyncPresenter::create(QUrl::fromLocalFile(root));
    const auto delegate = std::make_shared<RecordingDelegate>();
    presenter->setDelegate(delegate);
    presenter->startPresenting();
    ASSERT_TRUE(presenter->isPresenting());

    // These folders are made after presenting has started, so the presenter must also notice files
    // in subfolders that did not exist at the start.
    QDir().mkpath(root + QStringLiteral("/transactions/other"));
    const QString file = root + QStringLiteral("/transactions/other/1");
    writePlainly(file, "transaction");
    EXPECT_TRUE(delegate->waitFor(QStringLiteral("presentedSubitemDidAppear"), file));
    // Appending waits until the appearance was heard; otherwise creation and change could fall
    // together and the second reason might not be seen separately.
    writePlainly(file, " more", QIODevice::Append);
    EXPECT_TRUE(delegate->waitFor(QStringLiteral("presentedSubitemDidChange"), file));
    for (const auto &call : delegate->calls())
        EXPECT_FALSE(call.onMainThread) << call.reason.toStdString();
    presenter->stopPresenting();
}

TEST(SyncPresenter, TheLibrarysOwnStorageWritesAreNotReported)
{
    const QString root = testenv::makeTempFolder(QStringLiteral("presenter"));
    const auto library = std::make_shared<FakeLibrary>(root);
    const auto delegate = std::make_shared<RecordingDelegate>();
    library->presenter()->setDelegate(delegate);
    library->presenter()->startPresenting();

    VqStorageFileCoordinator storage(library);
    qebtest::runOnWorkerWhileMainLoopRuns([&] {
        storage.writeNewInfoFile(QStringLiteral("w"), QStringLiteral("c"), std::nullopt);
        storage.writeReadme();
        // Writes 0.dat, 1.dat and 2.dat below transactions/c/1, so nested paths are covered as
        // well as the files written by the two calls before.
        for (int i = 0; i < 3; ++i)
            storage.write("change",
                          {QStringLiteral("transactions"), QStringLiteral("c"), QStringLiteral("1"),
                           QString::number(i) + QStringLiteral(".dat")});
    });
    // Events are seen in order: once the marker is heard, the own writes were looked at.
    const QString marker = root + QStringLiteral("/from-elsewhere");
    // Written with a bare QFile, past the storage coordinator, so this one has to be reported.
    writePlainly(marker, "x");
    ASSERT_TRUE(delegate->waitFor(QStringLiteral("presentedSubitemDidAppear"), marker));
    // A leaked report of the info file, the readme or a .dat file would show up here as a url
    // other than the marker's.
    for (const auto &call : delegate->calls())
        EXPECT_EQ(call.url, QUrl::fromLocalFile(marker)) << call.url.toString().toStdString();
    library->presenter()->stopPresenting();
}

TEST(SyncPresenter, StartAndStopAreLoggedAndNobodyHearsAfterwards)
{
    LogCapture log;
    // Without a folder, starting leaves the presenter idle but still logs the attempt, with nil in
    // place of the path.
    const auto nowhere = VqSyncPresenter::create(std::nullopt);
    nowhere->startPresenting();
    EXPECT_FALSE(nowhere->isPresenting());
    EXPECT_TRUE(log.messages(VqLogLevel_debug)
                    .contains(QStringLiteral("#sync #presenter Started presenting nil")));

    const QString root = testenv::makeTempFolder(QStringLiteral("presenter"));
    const auto presenter = VqSyncPresenter::create(QUrl::fromLocalFile(root));
    const auto delegate = std::make_shared<RecordingDelegate>();
    presenter->setDelegate(delegate);
    presenter->startPresenting();
    EXPECT_TRUE(log.messages(VqLogLevel_debug)
                    .contains(QStringLiteral("#sync #presenter Started presenting ") + root));
    presenter->stopPresenting();
    EXPECT_TRUE(log.messages(VqLogLevel_debug)
                    .contains(QStringLiteral("#sync #presenter Stopped presenting")));
    writePlainly(root + QStringLiteral("/after-stop"), "x");
    // No event is expected, so there is nothing to poll for. The pause gives a stray report time
    // to arrive before the list is checked.
    QTest::qWait(700);
    EXPECT_TRUE(delegate->calls().isEmpty());

    // Without a delegate an event is logged and dropped.
    presenter->setDelegate({});
    // The callback is invoked by hand while presenting is stopped, so a/b.dat need not exist. The
    // log line carries just the file name, b.dat, not the path.
    presenter->presentedSubitemDidChange(QUrl::fromLocalFile(root + QStringLiteral("/a/b.dat")));
    EXPECT_TRUE(log.messages(VqLogLevel_debug)
                    .contains(QStringLiteral("#sync #presenter 📄 Subitem changed: b.dat")));
    EXPECT_TRUE(delegate->calls().isEmpty());
}

TEST(SyncPresenter, AWriterIsGrantedAtOnceAndHeardOfWhenItFinishes)
{
    const QString root = testenv::makeTempFolder(QStringLiteral("presenter"));
    auto presenter = VqSyncPresenter::create(QUrl::fromLocalFile(root));
    const auto delegate = std::make_shared<RecordingDelegate>();
    presenter->setDelegate(delegate);

    std::function<void()> reacquire;
    // The writer's callback has to run before this call returns, as the next line checks the
    // stored function without waiting. The delegate is told when the writer calls that function,
    // not when access is granted.
    presenter->relinquishPresentedItem(
        [&](std::function<void()> reacquirer) { reacquire = std::move(reacquirer); });
    ASSERT_TRUE(reacquire);
    EXPECT_TRUE(delegate->calls().isEmpty());
    reacquire();
    EXPECT_TRUE(delegate->heard(QStringLiteral("relinquishPresentedItem"), root));

    // A writer may finish after the presenter was destroyed, so the function it holds must stay
    // callable then. The count remains 1, from the first writer.
    std::function<void()> late;
    presenter->relinquishPresentedItem(
        [&](std::function<void()> reacquirer) { late = reacquirer; });
    presenter.reset();
    late(); // the presenter is gone: nobody is told
    EXPECT_EQ(delegate->calls().size(), 1);
}

TEST(SyncPresenter, TheFolderDeletedIsPassedOnAndAllowed)
{
    const QString parent = testenv::makeTempFolder(QStringLiteral("presenter"));
    const QString root = parent + QStringLiteral("/Library.folvara-space");
    QDir().mkpath(root);
    const auto presenter = VqSyncPresenter::create(QUrl::fromLocalFile(root));
    const auto delegate = std::make_shared<RecordingDelegate>();
    presenter->setDelegate(delegate);

    LogCapture log;
    bool completed = false;
    // The flag becomes true only if the completion handler ran before the call returned and was
    // given no error.
    presenter->accommodatePresentedItemDeletion(
        [&](std::exception_ptr error) { completed = !error; });
    EXPECT_TRUE(completed);
    EXPECT_TRUE(delegate->heard(QStringLiteral("accommodatePresentedItemDeletion"), root));
    EXPECT_EQ(log.messages(VqLogLevel_userWarn),
              QStringList {QStringLiteral("Sync folder has been deleted.")});

    presenter->startPresenting();
    // The direct call above already left a deletion entry, so heard() would be true at once.
    // Comparing with the earlier count makes the wait depend on a new event.
    const int before = int(delegate->calls().size());
    ASSERT_TRUE(QDir(root).removeRecursively());
    EXPECT_TRUE(QTest::qWaitFor([&] { return delegate->calls().size() > before; }, generousWait));
    EXPECT_EQ(delegate->calls().last().reason, QStringLiteral("accommodatePresentedItemDeletion"));
    // Losing the folder does not end presenting by itself, so stopPresenting() is still called.
    EXPECT_TRUE(presenter->isPresenting());
    presenter->stopPresenting();
}

} // namespace
