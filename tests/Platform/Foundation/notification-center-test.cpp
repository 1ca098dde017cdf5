/*
 * Exercises NotificationCenter across its three kinds of delivery: directly on the posting thread,
 * as an operation on an OperationQueue, and through the event loop of a context object's thread.
 * The tests register blocks, post by name and sender, and record which block ran and where. The
 * second half is about lifetime: once removeObserver has returned, a block must neither be running
 * on another thread nor start again, even if its delivery was already queued. Variables that
 * blocks write on other threads are atomic or are read only after a join.
 */
#include "Platform/Foundation/notification-center.h"
#include "Platform/Foundation/operation-queue.h"
#include "Platform/Foundation/runtime-test-support.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using platform::Notification;
using platform::NotificationCenter;
using platform::NotificationDelivery;
using platform::OperationQueue;
using runtimetest::eventually;
using runtimetest::Gate;

namespace {

// GoogleTest creates a new fixture for each test. The centre outlives the locals of the test body,
// which the blocks capture by reference, so tokens are removed before the body ends.
class NotificationCenterTest : public testing::Test
{
protected:
    // A private centre keeps the tests apart; the default one is the same class.
    NotificationCenter center;
};

TEST_F(NotificationCenterTest, WithoutQueueTheBlockRunsOnThePostingThreadBeforePostReturns)
{
    std::thread::id ranOn;
    QVariantMap received;
    const auto token
        = center.addObserver(QStringLiteral("n"), nullptr, {}, [&](const Notification &note) {
              ranOn = std::this_thread::get_id();
              received = note.userInfo;
          });
    std::thread::id poster;
    bool seenBeforeReturn = false;
    std::thread([&] {
        poster = std::this_thread::get_id();
        center.post(QStringLiteral("n"), nullptr, {{QStringLiteral("k"), 7}});
        // Evaluated on the posting thread right after post, so it holds only if the block has
        // already run, and on this very thread. The join afterwards makes the plain variables
        // readable from the main thread.
        seenBeforeReturn = ranOn == poster;
    }).join();
    EXPECT_TRUE(seenBeforeReturn);
    EXPECT_EQ(received.value(QStringLiteral("k")).toInt(), 7);
    center.removeObserver(token);
}

TEST_F(NotificationCenterTest, WithQueueTheBlockRunsAsAnOperationOnIt)
{
    OperationQueue queue;
    std::atomic<OperationQueue *> ranOn {nullptr};
    const auto token
        = center.addObserver(QStringLiteral("n"), nullptr, &queue,
                             [&](const Notification &) { ranOn = OperationQueue::current(); });
    center.post(QStringLiteral("n"));
    // The block runs on one of the queue's threads, so ranOn means nothing until the queue is
    // empty.
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(ranOn.load(), &queue);
    center.removeObserver(token);
}

TEST_F(NotificationCenterTest, OnThreadOfContextTheBlockRunsQueuedOnThatThread)
{
    QThread worker;
    worker.start();
    QObject workerContext;
    // The context only marks a thread: deliveries follow the thread the object lives in, so it has
    // to move before the post.
    workerContext.moveToThread(&worker);
    QObject mainContext;

    std::atomic<QThread *> workerRanOn {nullptr};
    std::atomic<QThread *> mainRanOn {nullptr};
    const auto onWorker = center.addObserver(
        QStringLiteral("n"), nullptr, NotificationDelivery::onThreadOf(&workerContext),
        [&](const Notification &) { workerRanOn = QThread::currentThread(); });
    const auto onMain = center.addObserver(
        QStringLiteral("n"), nullptr, NotificationDelivery::onThreadOf(&mainContext),
        [&](const Notification &) { mainRanOn = QThread::currentThread(); });
    center.post(QStringLiteral("n"));
    EXPECT_EQ(mainRanOn.load(), nullptr); // queued, also when posted from the same thread
    // The delivery for mainContext needs this thread's event loop, so the wait has to process
    // events; simply blocking here would never let it arrive.
    ASSERT_TRUE(eventually([&] { return mainRanOn.load() && workerRanOn.load(); }));
    EXPECT_EQ(mainRanOn.load(), QCoreApplication::instance()->thread());
    EXPECT_EQ(workerRanOn.load(), &worker);

    center.removeObserver(onWorker);
    center.removeObserver(onMain);
    // The thread has to be finished before worker is destroyed, because destroying a running
    // QThread is fatal.
    worker.quit();
    worker.wait();
}

TEST_F(NotificationCenterTest, SenderFilterAndNameSelectTheBlocks)
{
    int a = 0;
    int b = 0;
    QStringList order;
    // Both hold the same value on purpose: the sender filter compares addresses, not contents.
    const int senderA = 0;
    const int senderB = 0;
    const auto any = center.addObserver(QStringLiteral("n"), nullptr, {},
                                        [&](const Notification &) { order.append("any"); });
    const auto onlyA
        = center.addObserver(QStringLiteral("n"), &senderA, {}, [&](const Notification &note) {
              ++a;
              order.append("a");
              EXPECT_EQ(note.object, &senderA);
          });
    const auto other = center.addObserver(QStringLiteral("other"), nullptr, {},
                                          [&](const Notification &) { ++b; });
    center.post(QStringLiteral("n"), &senderA);
    center.post(QStringLiteral("n"), &senderB);
    center.post(QStringLiteral("n"));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
    // The first post reaches both blocks in the order they were added. The second has another
    // sender and the third has none, so only the unfiltered block answers them.
    EXPECT_EQ(order, (QStringList {"any", "a", "any", "any"}));
    for (const auto &token : {any, onlyA, other})
        center.removeObserver(token);
}

TEST_F(NotificationCenterTest, BlockMayPostAddAndRemoveWithoutDeadlock)
{
    int inner = 0;
    NotificationCenter::ObserverToken self;
    const auto innerToken = center.addObserver(QStringLiteral("inner"), nullptr, {},
                                               [&](const Notification &) { ++inner; });
    int outerCalls = 0;
    // self is captured by reference because the token exists only after addObserver returns; the
    // block reads it later, when it runs.
    self = center.addObserver(QStringLiteral("outer"), nullptr, {}, [&](const Notification &) {
        ++outerCalls;
        center.post(QStringLiteral("inner"));
        // Removal waits for a block running on another thread, but here the caller is that block,
        // so waiting would never end.
        center.removeObserver(self);
    });
    center.post(QStringLiteral("outer"));
    center.post(QStringLiteral("outer"));
    EXPECT_EQ(outerCalls, 1);
    EXPECT_EQ(inner, 1);
    center.removeObserver(innerToken);
}

// Deliveries already handed to a queue or an event loop are dropped once removed.
TEST_F(NotificationCenterTest, NothingRunsAfterRemovalEvenWhenAlreadyQueued)
{
    OperationQueue queue;
    // Suspending the queue keeps its operation pending, and the event for context waits because
    // this thread's event loop does not run yet. Both deliveries are therefore still outstanding
    // when the tokens are removed.
    queue.setSuspended(true);
    QObject context;
    std::atomic<int> calls {0};
    const auto onQueue = center.addObserver(QStringLiteral("n"), nullptr, &queue,
                                            [&](const Notification &) { ++calls; });
    const auto onThread = center.addObserver(QStringLiteral("n"), nullptr,
                                             NotificationDelivery::onThreadOf(&context),
                                             [&](const Notification &) { ++calls; });
    center.post(QStringLiteral("n"));
    center.removeObserver(onQueue);
    center.removeObserver(onThread);
    queue.setSuspended(false);
    queue.waitUntilAllOperationsAreFinished();
    // Runs the event loop so that a delivery that had survived removal would show up in the count.
    QTest::qWait(30);
    EXPECT_EQ(calls.load(), 0);
}

TEST_F(NotificationCenterTest, RemovalWaitsForTheBlockRunningOnAnotherThread)
{
    Gate entered;
    std::atomic<bool> inside {false};
    std::atomic<int> callsAfterRemoval {0};
    std::atomic<bool> removed {false};
    const auto token
        = center.addObserver(QStringLiteral("n"), nullptr, {}, [&](const Notification &) {
              if (removed)
                  ++callsAfterRemoval;
              inside = true;
              // The gate opens while the block still has 30 ms to sleep, so the removal below
              // meets a running block.
              entered.open();
              std::this_thread::sleep_for(std::chrono::milliseconds(30));
              inside = false;
          });
    std::atomic<bool> stop {false};
    std::thread poster([&] {
        while (!stop)
            center.post(QStringLiteral("n"));
    });
    entered.wait();
    center.removeObserver(token);
    removed = true;
    // Read straight after removal: had removeObserver returned in the middle of the block, this
    // would still be true.
    const bool wasInside = inside;
    // The poster keeps posting during this time, so a block that could still be called would see
    // removed and be counted.
    QTest::qWait(60);
    stop = true;
    poster.join();
    EXPECT_FALSE(wasInside);
    EXPECT_EQ(callsAfterRemoval.load(), 0);
}

TEST_F(NotificationCenterTest, DestroyedContextEndsDeliveries)
{
    auto context = std::make_unique<QObject>();
    std::atomic<int> calls {0};
    const auto token = center.addObserver(QStringLiteral("n"), nullptr,
                                          NotificationDelivery::onThreadOf(context.get()),
                                          [&](const Notification &) { ++calls; });
    center.post(QStringLiteral("n"));
    // The first delivery is still queued when its receiver dies, and the second post finds the
    // context already gone. Neither may run the block, and the token can still be removed
    // afterwards.
    context.reset();
    center.post(QStringLiteral("n"));
    QTest::qWait(30);
    EXPECT_EQ(calls.load(), 0);
    center.removeObserver(token);
}

TEST(NotificationCenter, DefaultCenterIsOneObject)
{
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
}

} // namespace
