#include "Platform/Store/store-error.h"
#include "object-store-fixture.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace platform;
using storetest::request;

namespace {

class ContextThreadsTest : public testing::Test
{
protected:
    storetest::ObjectStoreFixture store;
    ManagedObjectContext &main = *store.main();

    // Joins the threads while the main thread keeps serving its queue, as the program waits.
    static bool finish(std::vector<std::thread> &threads, std::atomic<int> &done)
    {
        const bool finished
            = storetest::waitUntil([&] { return done == int(threads.size()); }, 120000);
        for (std::thread &t : threads)
            t.join();
        return finished;
    }
};

// Every thread increments one shared counter and inserts one note per round, through its own
// private contexts saving into the main context. Conflicts (the error policy) are retried, so
// no increment may be lost; the main context writes the store as it goes.
TEST_F(ContextThreadsTest, PrivateContextsOnEightThreadsLoseNoUpdate)
{
    const ManagedObjectPtr counter = main.insertNewObject(u"SettingsSchema");
    main.save();
    const ManagedObjectID counterID = counter->objectID();
    constexpr int threadCount = 8;
    constexpr int rounds = 200;
    std::atomic<int> done {0};
    std::atomic<int> conflicts {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < rounds; ++round) {
                auto child = store.makeChild(MergePolicy::error);
                child->performAndWait([&] {
                    const ManagedObjectPtr note = child->insertNewObject(u"Note");
                    note->setValue(u"text", QStringLiteral("%1-%2").arg(t).arg(round));
                    const ManagedObjectPtr mine = child->existingObject(counterID);
                    for (;;) {
                        const qint64 value = mine->value(u"sReferenceCounter").toLongLong();
                        mine->setValue(u"sReferenceCounter", value + 1);
                        try {
                            child->save();
                            return;
                        } catch (const StoreError &error) {
                            if (error.code() != StoreError::Code::mergeConflict)
                                throw;
                            ++conflicts;
                            child->refreshObject(mine, false);
                        }
                    }
                });
                if (round % 20 == 0)
                    main.performAndWait([&] { main.save(); });
            }
            ++done;
        });
    }
    ASSERT_TRUE(finish(threads, done));
    EXPECT_EQ(counter->value(u"sReferenceCounter"), QVariant(qint64(threadCount * rounds)));
    EXPECT_EQ(main.count(request("Note")), threadCount * rounds);
    main.save();
    store.reopen();
    EXPECT_EQ(store.main()->existingObject(counterID)->value(u"sReferenceCounter"),
              QVariant(qint64(threadCount * rounds)));
    EXPECT_EQ(store.main()->count(request("Note")), threadCount * rounds);
    RecordProperty("conflicts", conflicts.load());
}

// With the property trump, concurrent savers that change different attributes of one record
// all keep their changes.
TEST_F(ContextThreadsTest, PropertyTrumpKeepsTheChangesOfEverySaver)
{
    const ManagedObjectPtr doc = main.insertNewObject(u"DocumentSchema");
    main.save();
    const QStringList keys = {"title", "name", "category", "tagsJson", "content"};
    std::atomic<int> done {0};
    std::vector<std::thread> threads;
    for (const QString &key : keys) {
        threads.emplace_back([&, key] {
            for (int round = 1; round <= 100; ++round) {
                auto child = store.makeChild(MergePolicy::mergeByPropertyObjectTrump);
                child->performAndWait([&] {
                    child->existingObject(doc->objectID())->setValue(key, QString::number(round));
                    child->save();
                });
            }
            ++done;
        });
    }
    ASSERT_TRUE(finish(threads, done));
    for (const QString &key : keys)
        EXPECT_EQ(doc->value(key), QVariant(QStringLiteral("100"))) << key.toStdString();
}

// The main thread blocks in performAndWait on a private context whose block saves into the
// main context: the wait serves the main queue, so it ends.
TEST_F(ContextThreadsTest, MainThreadWaitingForAChildThatSavesIntoMainDoesNotDeadlock)
{
    auto child = store.makeChild();
    child->performAndWait([&] {
        child->insertNewObject(u"TagSchema")->setValue(u"title", QStringLiteral("from child"));
        child->save();
        // Reading through the parent from inside the child's block needs the main queue too.
        EXPECT_EQ(child->count(request("TagSchema")), 1);
    });
    EXPECT_EQ(main.count(request("TagSchema", "title == 'from child'")), 1);

    // A worker thread does the same while the main thread waits in a bounded nested loop.
    std::atomic<bool> finished {false};
    std::thread worker([&] {
        auto other = store.makeChild();
        other->performAndWait([&] {
            other->insertNewObject(u"TagSchema");
            other->save();
        });
        main.performAndWait([&] { main.save(); });
        finished = true;
    });
    EXPECT_TRUE(storetest::waitUntil([&] { return finished.load(); }));
    worker.join();
    EXPECT_EQ(main.count(request("TagSchema")), 2);
    EXPECT_FALSE(main.hasChanges());
}

TEST_F(ContextThreadsTest, PerformRunsInOrderOnTheQueueAndPerformAndWaitReturnsErrors)
{
    auto child = store.makeChild();
    std::vector<int> order;
    std::atomic<bool> onQueue {true};
    for (int i = 0; i < 50; ++i)
        child->perform([&, i] {
            onQueue = onQueue && child->isOnQueue();
            order.push_back(i);
        });
    child->performAndWait([] {}); // after every perform block before it
    ASSERT_EQ(order.size(), 50u);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_TRUE(onQueue);
    EXPECT_FALSE(child->isOnQueue());
    EXPECT_TRUE(main.isOnQueue()); // the main thread is the main queue

    EXPECT_THROW(child->performAndWait([&] { child->insertNewObject(u"Nothing"); }), StoreError);
    const int answer = child->performAndWaitResult([&] {
        return child->performAndWaitResult([] { return 42; }); // nested: runs at once
    });
    EXPECT_EQ(answer, 42);

    // From another thread onto the main context: a blocking queued call.
    std::atomic<bool> ranOnMain {false};
    std::thread worker([&] { main.performAndWait([&] { ranOnMain = main.isOnQueue(); }); });
    EXPECT_TRUE(storetest::waitUntil([&] { return ranOnMain.load(); }));
    worker.join();
}

} // namespace
