/*
 * Exercises the manager that runs blocks of database work on a suitable context, saves afterwards
 * and hands back the block's value. The direct call takes the context from the caller and throws
 * on failure, while performAndWait picks the context by thread and answers false or an empty
 * optional. Both refuse work once the manager is closed. A counter in the manager must return to
 * zero after success, failure and refusal alike, also when many threads call at once. Work from
 * other threads needs the main thread to keep serving its event loop, so those tests wait with
 * waitOnMainThread before joining.
 */
#include "Database/CoreData/context-helpers.h"
#include "Database/CoreData/core-data-error.h"
#include "Database/CoreData/core-data-manager.h"
#include "Platform/Store/store-error.h"
#include "support/library-database.h"
#include "support/log-capture.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using platform::ManagedObjectContext;

namespace {

class CoreDataManager : public testing::Test
{
protected:
    dbtest::LibraryDatabase db;
    // Built from the main context of db, so it has to be declared after it.
    VqCoreDataManager manager {db.main()};
};

} // namespace

TEST_F(CoreDataManager, DirectWorkRunsSavesAndAnswersTheBlocksValue)
{
    const int value = manager.performDirectAndWait(
        [&](ManagedObjectContext &context) {
            context.insertNewObject(u"TagSchema")->setValue(u"uid", QStringLiteral("t1"));
            return 42;
        },
        *db.main());
    EXPECT_EQ(value, 42);
    // No pending changes means that the call saved the context after the block returned.
    EXPECT_FALSE(db.main()->hasChanges());
    EXPECT_EQ(manager.atomicCounter(), 0);
}

TEST_F(CoreDataManager, AClosedManagerRefusesWorkWithoutRunningIt)
{
    manager.markClosed();
    LogCapture log;
    bool ran = false;
    try {
        // The direct call has no way to answer "refused" in its result, so it throws. The flag
        // proves that the block was not entered.
        manager.performDirectAndWait([&](ManagedObjectContext &) { ran = true; }, *db.main());
        ADD_FAILURE() << "no error";
    } catch (const VqCoreDataError &e) {
        EXPECT_EQ(e.code(), VqCoreDataError::Code::managerClosed);
    }
    EXPECT_FALSE(ran);
    EXPECT_EQ(manager.atomicCounter(), 0);
    EXPECT_EQ(log.messages(VqLogLevel_warning),
              QStringList {"CoreData operation failed: managerClosed"});

    // A block without a result gives a bool, and a block with one gives an optional. A closed
    // manager therefore answers false here and nullopt below.
    EXPECT_FALSE(manager.performAndWait([&](ManagedObjectContext &) { ran = true; }));
    EXPECT_EQ(manager.performAndWait([&](ManagedObjectContext &) { return 1; }), std::nullopt);
    EXPECT_FALSE(ran);
}

TEST_F(CoreDataManager, TheBlocksOrTheSavesErrorIsLoggedAndThrown)
{
    {
        LogCapture log;
        // The exception leaves with its own type after being logged, so callers can still catch
        // what the block threw.
        EXPECT_THROW(
            manager.performDirectAndWait(
                [](ManagedObjectContext &) -> int { throw std::runtime_error("no paper"); },
                *db.main()),
            std::runtime_error);
        EXPECT_EQ(log.messages(VqLogLevel_warning),
                  QStringList {"CoreData operation failed: no paper"});
    }
    // Without stores the block itself succeeds and inserts its tag. It is the save after it that
    // throws, and that error takes the same path of log and rethrow.
    db.removeStores();
    LogCapture log;
    EXPECT_THROW(manager.performDirectAndWait(
                     [](ManagedObjectContext &context) { context.insertNewObject(u"TagSchema"); },
                     *db.main()),
                 platform::StoreError);
    ASSERT_EQ(log.messages(VqLogLevel_warning).size(), 1);
    EXPECT_TRUE(log.messages(VqLogLevel_warning)[0].startsWith(u"CoreData operation failed: "));
    // The counter is back at zero although both calls ended in an exception.
    EXPECT_EQ(manager.atomicCounter(), 0);
}

TEST_F(CoreDataManager, OnTheMainThreadWorkUsesTheMainContextElsewhereAChildOfIt)
{
    ManagedObjectContext *used = nullptr;
    EXPECT_TRUE(manager.performAndWait([&](ManagedObjectContext &context) { used = &context; }));
    EXPECT_EQ(used, db.main().get());

    std::atomic<bool> done {false};
    std::optional<QString> answer;
    // Taken inside the block, while the context that the manager made for the worker is certain to
    // exist.
    std::shared_ptr<ManagedObjectContext> parent;
    std::thread worker([&] {
        answer = manager.performAndWait([&](ManagedObjectContext &context) {
            parent = context.parentContext();
            context.insertNewObject(u"TagSchema")->setValue(u"uid", QStringLiteral("t1"));
            return QStringLiteral("done");
        });
        done = true;
    });
    // A plain join() here would block the main thread while the worker's save waits for the main
    // context's queue, and neither would finish.
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(answer, QStringLiteral("done"));
    EXPECT_EQ(parent, db.main());
    // Saved into the main context only; the store follows with its next save.
    EXPECT_TRUE(db.main()->hasChanges());
    // The fetch on the main context finds the tag although it has not been written to the store
    // yet.
    EXPECT_EQ(vqFetch(*db.main(), QStringLiteral("TagSchema"), std::nullopt).size(), 1u);
}

TEST_F(CoreDataManager, ConcurrentWorkBringsTheCounterBackToZero)
{
    constexpr int threads = 8;
    constexpr int callsPerThread = 25;
    std::atomic<int> finished {0};
    std::atomic<int> succeeded {0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // t is captured by value because the loop changes it while the threads run. The other
        // captures outlive the threads, which are joined below.
        workers.emplace_back([&, t] {
            for (int i = 0; i < callsPerThread; ++i) {
                const auto result = manager.performAndWait([&](ManagedObjectContext &context) {
                    // Throws for i = 0, 3, 6 up to 24, which is 9 of the 25 calls. performAndWait
                    // turns the exception into an empty optional, otherwise it would escape the
                    // thread and end the process.
                    if (i % 3 == 0)
                        throw std::runtime_error("refused");
                    context.insertNewObject(u"TagSchema")
                        ->setValue(u"uid", QStringLiteral("t%1-%2").arg(t).arg(i));
                    return i;
                });
                if (result)
                    ++succeeded;
            }
            ++finished;
        });
    }
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return finished.load() == threads; }));
    for (std::thread &w : workers)
        w.join();
    EXPECT_EQ(manager.atomicCounter(), 0);
    // Each thread succeeds 25 - 9 = 16 times, so 8 threads give 128. The fetch below must find
    // exactly as many tags, so a failed block leaves none behind.
    EXPECT_EQ(succeeded.load(), threads * (callsPerThread - 9));
    EXPECT_EQ(vqFetch(*db.main(), QStringLiteral("TagSchema"), std::nullopt).size(),
              std::size_t(succeeded.load()));
}
