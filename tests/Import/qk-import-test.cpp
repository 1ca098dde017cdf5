#include "Cocoa/qk-undo-manager.h"
#include "Import/qk-import.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/main-thread.h"
#include "Libs/Extensions/notification-names.h"
#include "Platform/Foundation/notification-center.h"
#include "support/library-database.h"

#include <QTest>
#include <QThread>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// The module only holds its library weakly and asks whether it still exists; any library
// object serves. (No override marks: the members satisfy the abstract interface and stay
// harmless where the library class is concrete.)
class TestLibrary : public QKFolvaraLibrary
{
public:
    QString currency() const { return QStringLiteral("EUR"); }
    LibraryState state() const { return LibraryState::ready; }
    std::shared_ptr<SettingsSchema> settingsShare() const { return nullptr; }
};

// An operation that edits the library on the main thread, as imports do, then holds its
// place until the test lets it finish, or until it is cancelled.
class HeldOperation : public platform::Operation
{
public:
    HeldOperation(dbtest::LibraryDatabase &db, QString uid) : m_db(db), m_uid(std::move(uid)) { }

    void finish() { m_release.set_value(); }

    void main() override
    {
        vqSyncOnMain([this] { m_db.insert(QStringLiteral("ContactSchema"), m_uid); });
        const std::shared_future<void> released = m_release.get_future().share();
        while (!isCancelled()
               && released.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) { }
    }

private:
    dbtest::LibraryDatabase &m_db;
    QString m_uid;
    std::promise<void> m_release;
};

class ImportModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db.main()->setUndoManager(undo);
        module = QKImport::create(library, db.main());
        token = platform::NotificationCenter::defaultCenter().addObserver(
            NotificationName::vqShouldUpdateProgressUI, nullptr, {},
            [this](const platform::Notification &n) {
                const QVariantMap progress = n.userInfo.value(NotificationName::objectKey).toMap();
                progress_.emplace_back(progress.value("max").toLongLong(),
                                       progress.value("value").toLongLong());
            });
    }
    void TearDown() override
    {
        platform::NotificationCenter::defaultCenter().removeObserver(token);
    }

    std::shared_ptr<HeldOperation> add(const QString &uid)
    {
        auto operation = std::make_shared<HeldOperation>(db, uid);
        module->importQueue().addOperation(operation);
        return operation;
    }
    // Waits until the main thread has seen `count` progress reports.
    bool reports(size_t count)
    {
        return dbtest::waitOnMainThread([&] { return progress_.size() >= count; });
    }
    void start()
    {
        module->importQueue().setMaxConcurrentOperationCount(
            QKImport::startedMaxConcurrentOperations);
        module->importQueue().setSuspended(false);
    }

    dbtest::LibraryDatabase db;
    std::shared_ptr<QKUndoManager> undo = std::make_shared<QKUndoManager>();
    std::shared_ptr<TestLibrary> library = std::make_shared<TestLibrary>();
    std::shared_ptr<QKImport> module;
    platform::NotificationCenter::ObserverToken token;
    std::vector<std::pair<qint64, qint64>> progress_;
};

using Pairs = std::vector<std::pair<qint64, qint64>>;

TEST_F(ImportModuleTest, ProgressFollowsTheCountAndTheRunIsOneUndoStep)
{
    // Queued before the start, nothing runs; the counts rise 1, 2, 3.
    std::vector<std::shared_ptr<HeldOperation>> operations;
    for (const char *uid : {"c-1", "c-2", "c-3"})
        operations.push_back(add(QString::fromLatin1(uid)));
    ASSERT_TRUE(reports(3));
    EXPECT_FALSE(db.main()->hasChanges());

    start();
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return db.main()->hasChanges(); }));
    // One finishes at a time and each count is seen on its own: 2, 1, 0.
    for (size_t i = 0; i < operations.size(); ++i) {
        operations[i]->finish();
        ASSERT_TRUE(reports(4 + i));
    }
    EXPECT_EQ(progress_, (Pairs {{1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {0, 0}}));
    EXPECT_EQ(module->progressMax(), 0);
    EXPECT_EQ(module->progressValue(), 0);

    // The three edits, made on the main thread during the run, undo as one step.
    EXPECT_TRUE(undo->canUndo());
    undo->undo();
    for (const char *uid : {"c-1", "c-2", "c-3"})
        EXPECT_FALSE(db.recordWithUid(QStringLiteral("ContactSchema"), QString::fromLatin1(uid)));
    EXPECT_FALSE(undo->canUndo());
}

TEST_F(ImportModuleTest, WorkAddedWhileFallingKeepsTheMaximumAndLowersTheValue)
{
    start();
    const auto a = add(QStringLiteral("a"));
    const auto b = add(QStringLiteral("b"));
    ASSERT_TRUE(reports(2));
    a->finish();
    ASSERT_TRUE(reports(3));
    const auto c = add(QStringLiteral("c"));
    ASSERT_TRUE(reports(4));
    EXPECT_EQ(progress_.back(), (std::pair<qint64, qint64> {2, 0}));
    b->finish();
    c->finish();
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return progress_.back().first == 0; }));
    undo->undo();
    EXPECT_FALSE(db.main()->hasChanges());
    EXPECT_FALSE(undo->canUndo());
}

TEST_F(ImportModuleTest, StopAllCallsItsBlockOnceAfterTheLastOperationOffTheMainThread)
{
    start();
    std::vector<std::shared_ptr<HeldOperation>> operations;
    for (int i = 0; i < 4; ++i)
        operations.push_back(add(QStringLiteral("s-%1").arg(i)));
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return db.main()->hasChanges(); }));

    std::mutex lock;
    int calls = 0;
    bool allDone = false;
    bool onMain = true;
    module->stopAll([&] {
        std::lock_guard locker(lock);
        ++calls;
        allDone = true;
        for (const auto &operation : operations)
            allDone = allDone && operation->isFinished();
        onMain = QThread::currentThread() == qApp->thread();
    });
    ASSERT_TRUE(dbtest::waitOnMainThread([&] {
        std::lock_guard locker(lock);
        return calls > 0;
    }));
    // Late reports and a second look find no second call.
    dbtest::waitOnMainThread([&] { return progress_.size() > 0 && progress_.back().first == 0; });
    std::lock_guard locker(lock);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(allDone);
    EXPECT_FALSE(onMain);
    EXPECT_EQ(module->importQueue().operationCount(), 0);
}

TEST_F(ImportModuleTest, StopAllOnAModuleReleasedBeforeItsBackgroundStepNeverCallsTheBlock)
{
    // The background step waits behind a suspended queue until the module is gone.
    platform::OperationQueue &background = QKImport::stopAllQueue();
    background.setSuspended(true);
    std::atomic<int> calls {0};
    module->stopAll([&] { ++calls; });
    module.reset();
    background.setSuspended(false);
    background.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(calls.load(), 0);
}

TEST_F(ImportModuleTest, ReportsAfterTheLibraryIsDetachedChangeNothing)
{
    start();
    const auto a = add(QStringLiteral("a"));
    ASSERT_TRUE(reports(1));
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return db.main()->hasChanges(); }));

    // The close road: detached first, then the queue drains unseen. The group the run opened
    // is closed all the same: one undo takes the edit back.
    module->clearLibrary();
    a->finish();
    module->importQueue().waitUntilAllOperationsAreFinished();
    module->importQueue().addOperation([] {});
    module->importQueue().waitUntilAllOperationsAreFinished();
    // Reports are posted to the main thread after the count changed; let any of them arrive.
    QTest::qWait(100);
    EXPECT_EQ(progress_.size(), 1u);
    EXPECT_EQ(module->progressMax(), 1);
    undo->undo();
    EXPECT_FALSE(db.recordWithUid(QStringLiteral("ContactSchema"), QStringLiteral("a")));
}

} // namespace
