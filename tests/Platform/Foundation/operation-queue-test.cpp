/*
 * Exercises an operation queue with real threads: limits, suspension, dependencies, cancelling,
 * barriers, observers, destruction and finally a randomised stress run. Most tests hold operations
 * inside their work with a Gate, look at the queue while it is held, then open the gate and drain
 * the queue before reading results. Blocks capture the test's locals by reference, so those locals
 * have to outlive the work. Short pauses stand before checks that something has not happened,
 * because an absence gives no event to wait for.
 */
#include "Platform/Foundation/operation-queue.h"
#include "Platform/Foundation/runtime-test-support.h"

#include <QStringList>
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

using platform::BlockOperation;
using platform::Operation;
using platform::OperationQueue;
using runtimetest::eventually;
using runtimetest::Gate;

namespace {

// Counts operations inside their work and remembers the most seen at once.
struct Concurrency
{
    std::atomic<int> running {0};
    std::atomic<int> peak {0};
    // Not lowered by leave(), so it tells how many works have begun, while running tells how many
    // are inside now.
    std::atomic<int> started {0};

    void enter()
    {
        ++started;
        const int now = ++running;
        // Raises peak without a lock. A failed exchange reloads seen with the stored peak, so the
        // loop ends once this thread's count is stored or another thread's is at least as high.
        // With now 3 and seen 2, a rival storing 3 first makes 3 > 3 false.
        int seen = peak.load();
        while (now > seen && !peak.compare_exchange_weak(seen, now)) { }
    }
    // Pairs with enter() in the same block; a missed call would leave running too high and inflate
    // later peaks.
    void leave() { --running; }
};

// An operation that finishes after start() has returned, when the test says so.
class LateOperation : public Operation
{
public:
    bool isAsynchronous() const override { return true; }
    bool isExecuting() const override { return m_executing; }
    bool isFinished() const override { return m_finished; }

    // Returns with m_finished still false, so the return from start() does not mean the end of the
    // operation; that is announced by the key changes in finishNow().
    void start() override
    {
        willChangeValueForKey(isExecutingKey);
        m_executing = true;
        didChangeValueForKey(isExecutingKey);
    }

    void finishNow()
    {
        // The isFinished change encloses the isExecuting one, and both flags are set before either
        // did notice. Whoever reacts to the finished notice therefore finds the operation no
        // longer executing.
        willChangeValueForKey(isFinishedKey);
        willChangeValueForKey(isExecutingKey);
        m_executing = false;
        m_finished = true;
        didChangeValueForKey(isExecutingKey);
        didChangeValueForKey(isFinishedKey);
    }

private:
    // Atomic because the queue calls start() on its own thread while the test polls the flags and
    // calls finishNow() from others.
    std::atomic<bool> m_executing {false};
    std::atomic<bool> m_finished {false};
};

TEST(OperationQueue, SerialQueueRunsInOrderAndWaitReturnsWhenEmpty)
{
    OperationQueue queue(QStringLiteral("serial"));
    // The limit of one is also what lets the blocks push into the vector without a lock; the test
    // reads it only after the wait.
    queue.setMaxConcurrentOperationCount(1);
    std::vector<int> order;
    for (int i = 0; i < 200; ++i)
        queue.addOperation([&order, i] { order.push_back(i); });
    queue.waitUntilAllOperationsAreFinished();

    std::vector<int> expected(200);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(order, expected);
    EXPECT_EQ(queue.operationCount(), 0);
}

TEST(OperationQueue, SuspendedQueueStartsNothingThenAtMostTheLimit)
{
    OperationQueue queue;
    queue.setMaxConcurrentOperationCount(3);
    queue.setSuspended(true);
    Gate gate;
    Concurrency concurrency;
    for (int i = 0; i < 12; ++i) {
        queue.addOperation([&] {
            concurrency.enter();
            gate.wait();
            concurrency.leave();
        });
    }
    // Gives an operation that ignored the suspension time to show itself in started.
    QTest::qWait(50);
    EXPECT_EQ(concurrency.started.load(), 0);
    EXPECT_EQ(queue.operationCount(), 12);

    queue.setSuspended(false);
    ASSERT_TRUE(eventually([&] { return concurrency.started.load() == 3; }));
    // Reaching three does not show that the queue stops there, so a fourth start gets a moment to
    // appear before the count is read again.
    QTest::qWait(20);
    EXPECT_EQ(concurrency.started.load(), 3); // the other nine wait for a place
    gate.open();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(concurrency.started.load(), 12);
    EXPECT_EQ(concurrency.peak.load(), 3);
}

TEST(OperationQueue, RaisingTheLimitWhileRunningStartsMore)
{
    OperationQueue queue;
    queue.setMaxConcurrentOperationCount(1);
    Gate gate;
    Concurrency concurrency;
    for (int i = 0; i < 6; ++i) {
        queue.addOperation([&] {
            concurrency.enter();
            gate.wait();
            concurrency.leave();
        });
    }
    ASSERT_TRUE(eventually([&] { return concurrency.started.load() == 1; }));
    // The gate still holds the single running operation, so no finish can prompt the queue to look
    // for more work. The change of limit itself has to start three more operations.
    queue.setMaxConcurrentOperationCount(4);
    ASSERT_TRUE(eventually([&] { return concurrency.started.load() == 4; }));
    gate.open();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(concurrency.peak.load(), 4);
}

TEST(OperationQueue, DependencyOnAnotherQueueHoldsTheOperationBack)
{
    OperationQueue first;
    OperationQueue second;
    // Keeps the dependency unfinished while its dependent already sits in a queue that is free to
    // run.
    first.setSuspended(true);
    std::atomic<bool> firstDone {false};
    std::atomic<bool> orderKept {false};
    auto a = std::make_shared<BlockOperation>([&] { firstDone = true; });
    auto b = std::make_shared<BlockOperation>([&] { orderKept = firstDone.load(); });
    b->addDependency(a);
    EXPECT_FALSE(b->isReady());
    first.addOperation(a);
    second.addOperation(b);
    QTest::qWait(30);
    EXPECT_FALSE(b->isFinished());

    first.setSuspended(false);
    // Waiting for the dependent alone is enough: it cannot run until the other queue has finished
    // its operation.
    b->waitUntilFinished();
    EXPECT_TRUE(orderKept);
    // Readiness was false before the dependency finished and stays true after the operation itself
    // has ended.
    EXPECT_TRUE(b->isReady());
}

TEST(OperationQueue, CancelledOperationSkipsItsWorkButKeepsTheOrder)
{
    OperationQueue queue;
    Gate gate;
    QStringList journal;
    // Work and completion blocks may write to the journal from different threads at once.
    std::mutex journalLock;
    const auto note = [&](const char *text) {
        std::lock_guard locker(journalLock);
        journal.append(QString::fromLatin1(text));
    };
    auto first = std::make_shared<BlockOperation>([&] {
        gate.wait();
        note("first");
    });
    auto cancelled = std::make_shared<BlockOperation>([&] { note("cancelled work"); });
    std::atomic<bool> cancelledFinishedFirst {false};
    auto last = std::make_shared<BlockOperation>([&] {
        // Sampled inside the dependent's work, since a check after the queue has drained would be
        // true in either order.
        cancelledFinishedFirst = cancelled->isFinished();
        note("last");
    });
    cancelled->addDependency(first);
    last->addDependency(cancelled);
    cancelled->setCompletionBlock([&] { note("cancelled completion"); });
    // Cancelled before it is added, so the queue receives it in that state and must still honour
    // its dependency.
    cancelled->cancel();
    queue.addOperation(first);
    queue.addOperation(cancelled);
    queue.addOperation(last);

    QTest::qWait(30);
    EXPECT_FALSE(cancelled->isFinished()); // still waits for its dependency
    gate.open();
    queue.waitUntilAllOperationsAreFinished();
    // The completion block and the dependent may run in either order.
    EXPECT_LT(journal.indexOf(QStringLiteral("first")), journal.indexOf(QStringLiteral("last")));
    // Sorting removes the one order that is left open. The comparison with exactly three entries
    // also proves that the cancelled operation's own work never wrote its line.
    journal.sort();
    EXPECT_EQ(journal, (QStringList {"cancelled completion", "first", "last"}));
    EXPECT_TRUE(cancelledFinishedFirst);
    EXPECT_TRUE(cancelled->isFinished());
    EXPECT_TRUE(cancelled->isCancelled());
}

TEST(OperationQueue, CancelledReadyOperationLeavesAFullQueuePromptly)
{
    OperationQueue queue;
    queue.setMaxConcurrentOperationCount(1);
    Gate gate;
    queue.addOperation([&] { gate.wait(); });
    std::atomic<bool> ran {false};
    auto waiting = queue.addOperation([&] { ran = true; });
    waiting->cancel();
    waiting->waitUntilFinished(); // does not need the one place, which stays taken
    EXPECT_FALSE(ran);
    // The cancelled operation has left the count; the one that remains is still held by the gate.
    EXPECT_EQ(queue.operationCount(), 1);
    gate.open();
    queue.waitUntilAllOperationsAreFinished();
}

TEST(OperationQueue, BarrierRunsAfterEarlierAndBeforeLaterOperations)
{
    OperationQueue queue;
    queue.setMaxConcurrentOperationCount(8);
    std::atomic<int> earlierDone {0};
    // Starts at -1 so that a barrier that never ran can be told from one that ran and saw no
    // finished operation.
    std::atomic<int> earlierSeenByBarrier {-1};
    std::atomic<bool> barrierDone {false};
    std::atomic<int> laterBeforeBarrier {0};
    for (int i = 0; i < 40; ++i) {
        queue.addOperation([&] {
            // Keeps earlier work going while the barrier and later blocks are added. With 40
            // sleeps of 200 microseconds in 8 places, at least 1000 microseconds pass, which gives
            // a faulty barrier a chance to overtake.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            ++earlierDone;
        });
    }
    queue.addBarrierBlock([&] {
        earlierSeenByBarrier = earlierDone.load();
        barrierDone = true;
    });
    for (int i = 0; i < 40; ++i) {
        queue.addOperation([&] {
            if (!barrierDone)
                ++laterBeforeBarrier;
        });
    }
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(earlierSeenByBarrier.load(), 40);
    EXPECT_EQ(laterBeforeBarrier.load(), 0);
}

TEST(OperationQueue, AsynchronousOperationHoldsItsPlaceUntilItsFinishedChange)
{
    OperationQueue queue;
    queue.setMaxConcurrentOperationCount(1);
    auto late = std::make_shared<LateOperation>();
    std::atomic<bool> nextRan {false};
    queue.addOperation(late);
    queue.addOperation([&] { nextRan = true; });
    // The pause below proves something only once the late operation has taken the place.
    ASSERT_TRUE(eventually([&] { return late->isExecuting(); }));
    QTest::qWait(30);
    EXPECT_FALSE(nextRan);
    // An executing operation counts until it finishes, so both it and the waiting block are
    // included.
    EXPECT_EQ(queue.operationCount(), 2);

    // Finishes the operation from a thread that belongs to neither the queue nor the test. The
    // join makes sure that all change notices have been sent before the wait begins.
    std::thread([late] { late->finishNow(); }).join();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(nextRan);
}

TEST(OperationQueue, CountObserverSeesEveryAddAndFinishOutsideTheLock)
{
    OperationQueue queue;
    // Both adds are reported before anything can start, which fixes the first two counts as 1 and
    // 2.
    queue.setSuspended(true);
    std::mutex lock;
    std::vector<int> seen;
    const auto id = queue.addOperationCountObserver([&](int count) {
        // Reading the queue from the observer must not deadlock: it runs outside its lock.
        EXPECT_EQ(queue.operationCount(), count);
        std::lock_guard locker(lock);
        seen.push_back(count);
    });
    // These finish one after the other from the test's thread. Plain blocks could end at the same
    // time, and the count might then change between a notice and the observer's own reading of it.
    auto first = std::make_shared<LateOperation>();
    auto second = std::make_shared<LateOperation>();
    queue.addOperation(first);
    queue.addOperation(second);
    queue.setSuspended(false);
    ASSERT_TRUE(eventually([&] { return second->isExecuting(); }));
    first->finishNow();
    second->finishNow();
    queue.waitUntilAllOperationsAreFinished();
    {
        std::lock_guard locker(lock);
        EXPECT_EQ(seen, (std::vector<int> {1, 2, 1, 0}));
    }

    // A removed observer hears nothing more.
    queue.removeOperationCountObserver(id);
    queue.addOperation([] {});
    queue.waitUntilAllOperationsAreFinished();
    std::lock_guard locker(lock);
    EXPECT_EQ(seen.size(), 4u);
}

TEST(OperationQueue, StateChangesOfAPlainOperationInOrder)
{
    auto operation = std::make_shared<BlockOperation>([] {});
    QStringList changes;
    // No queue is involved: start() does the work on the calling thread, so the list and the flag
    // need no lock.
    operation->addStateObserver(
        [&](Operation &, Operation::KeyPath key, Operation::ChangePhase phase) {
            changes.append((phase == Operation::ChangePhase::will ? QStringLiteral("will ")
                                                                  : QStringLiteral("did "))
                           + QString(key));
        });
    bool completed = false;
    operation->setCompletionBlock([&] { completed = true; });
    operation->start();
    // The isExecuting change sits inside the isFinished one, the same nesting that LateOperation
    // uses.
    EXPECT_EQ(changes,
              (QStringList {"will isExecuting", "did isExecuting", "will isFinished",
                            "will isExecuting", "did isExecuting", "did isFinished"}));
    EXPECT_TRUE(completed);
    EXPECT_TRUE(operation->isFinished());
    EXPECT_FALSE(operation->isExecuting());
}

TEST(OperationQueue, DestroyingCancelsWhatHasNotStartedAndWaitsForTheRest)
{
    Gate gate;
    std::atomic<bool> runningFinished {false};
    std::atomic<bool> pendingRan {false};
    std::atomic<bool> pendingCompleted {false};
    // Declared outside the queue's scope because the queue's destructor blocks until this thread
    // opens the gate; the join can come only after that scope has ended.
    std::thread opener;
    {
        OperationQueue queue;
        queue.setMaxConcurrentOperationCount(1);
        std::atomic<bool> started {false};
        queue.addOperation([&] {
            started = true;
            gate.wait();
            runningFinished = true;
        });
        auto pending = queue.addOperation([&] { pendingRan = true; });
        pending->setCompletionBlock([&] { pendingCompleted = true; });
        ASSERT_TRUE(eventually([&] { return started.load(); }));
        // The running operation ends only once the destroying queue has cancelled the pending
        // one; a fixed delay let a loaded machine start the pending operation first.
        opener = std::thread([&, pending] {
            // Uses its own copy of the shared pointer, as the scope's pointer may be gone while
            // the destructor is still waiting.
            eventually([&] { return pending->isCancelled(); });
            gate.open();
        });
    }
    opener.join();
    EXPECT_TRUE(runningFinished);
    EXPECT_FALSE(pendingRan);
    // Cancelling skips the work but not the completion block, even when the queue is being
    // destroyed.
    EXPECT_TRUE(pendingCompleted);
}

TEST(OperationQueue, DestroyingWaitsForTheThreadLocalObjectsOfItsOperations)
{
    // An operation's thread-local object (a script context, say) is destroyed after its worker
    // has left the queue's loop; slow to end, it shows a queue end that does not wait for it.
    static std::atomic<bool> ended {false};
    struct SlowToEnd
    {
        ~SlowToEnd()
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            ended = true;
        }
    };
    {
        OperationQueue queue;
        // Built when the worker first runs this line and destroyed when that thread exits, not
        // when the block returns.
        queue.addOperation([] { thread_local const SlowToEnd made; });
        // Covers the operations only. The worker's exit, with its 200 milliseconds, has to be
        // awaited by the queue's destructor at the closing brace.
        queue.waitUntilAllOperationsAreFinished();
    }
    EXPECT_TRUE(ended);
}

TEST(OperationQueue, OwnOperationSeesItsQueueAndCannotDeadlockWaitingForIt)
{
    OperationQueue queue;
    OperationQueue *seen = nullptr;
    queue.addOperation([&] {
        seen = OperationQueue::current();
        queue.waitUntilAllOperationsAreFinished(); // refused instead of waiting for itself
    });
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(seen, &queue);
    // The test's thread is not running an operation, so it has no current queue.
    EXPECT_EQ(OperationQueue::current(), nullptr);
}

TEST(OperationQueue, QueueDestroyedFromItsOwnOperationLetsTheWorkEnd)
{
    auto *queue = new OperationQueue;
    Gate destroyed;
    // The gate opens only after delete has returned inside the queue's own operation, so a
    // destructor that waited for this operation would leave the test hanging.
    queue->addOperation([&] {
        delete queue;
        destroyed.open();
    });
    destroyed.wait();
    SUCCEED();
}

// Random dependencies on earlier operations, random cancels and limit changes from other
// threads, and a barrier now and then, all while operations are being added.
TEST(OperationQueue, StressKeepsEveryRule)
{
    constexpr int kCount = 10000;
    constexpr int kMaxLimit = 8;
    // A fixed seed gives the same dependency graph on every run; only the timing of the threads
    // differs.
    std::mt19937 random(20240611);

    OperationQueue queue(QStringLiteral("stress"));
    queue.setMaxConcurrentOperationCount(4);
    Concurrency concurrency;
    // Filled completely before the first add. From then on the workers, the canceller and the
    // barriers only read the vector, so it needs no lock.
    std::vector<std::shared_ptr<Operation>> operations(kCount);
    std::vector<std::atomic<int>> workRuns(kCount);
    std::vector<std::atomic<int>> completions(kCount);
    std::atomic<int> orderViolations {0};

    for (int i = 0; i < kCount; ++i) {
        auto operation = std::make_shared<BlockOperation>([&, i] {
            concurrency.enter();
            for (const auto &dependency : operations[i]->dependencies()) {
                if (!dependency->isFinished())
                    ++orderViolations;
            }
            ++workRuns[i];
            concurrency.leave();
        });
        operation->setCompletionBlock([&, i] { ++completions[i]; });
        const int dependencyCount = i == 0 ? 0 : int(random() % 4);
        for (int d = 0; d < dependencyCount; ++d) {
            // Picks among at most 64 direct predecessors. For i = 3 the window is 3 and the index
            // falls between 0 and 2. Dependencies point only to lower indexes, so no cycle can
            // arise; the first operation takes none because its window would be zero.
            const int window = std::min(i, 64);
            operation->addDependency(operations[i - 1 - int(random() % window)]);
        }
        operations[i] = operation;
    }

    std::atomic<bool> adding {true};
    std::thread canceller([&] {
        std::mt19937 pick(7);
        while (adding) {
            // May hit an operation that is not yet added, waiting, running or already finished;
            // each case has to keep the rules checked below.
            operations[pick() % kCount]->cancel();
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    std::thread limiter([&] {
        std::mt19937 pick(11);
        while (adding) {
            // Gives limits from 1 to 8, so the queue is never stopped altogether and kMaxLimit
            // bounds the peak.
            queue.setMaxConcurrentOperationCount(1 + int(pick() % kMaxLimit));
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });

    std::vector<std::shared_ptr<Operation>> barriers;
    std::atomic<int> barrierViolations {0};
    for (int i = 0; i < kCount; ++i) {
        queue.addOperation(operations[i]);
        // True at 2499, 4999, 7499 and 9999, which makes four barriers. Each one checks every
        // operation up to and including its own index.
        if (i % 2500 == 2499) {
            barriers.push_back(queue.addBarrierBlock([&, i] {
                for (int j = 0; j <= i; ++j) {
                    if (!operations[j]->isFinished())
                        ++barrierViolations;
                }
            }));
        }
        if (i % 500 == 0)
            std::this_thread::yield();
    }
    // Both helper threads end before the final wait. Whatever limit was set last is at least one,
    // so the queue can still drain.
    adding = false;
    canceller.join();
    limiter.join();
    queue.waitUntilAllOperationsAreFinished();

    EXPECT_EQ(queue.operationCount(), 0);
    EXPECT_EQ(orderViolations.load(), 0);
    EXPECT_EQ(barrierViolations.load(), 0);
    // The limit moves while operations run, so only the highest value it can take serves as a
    // bound.
    EXPECT_LE(concurrency.peak.load(), kMaxLimit);
    int skipped = 0;
    for (int i = 0; i < kCount; ++i) {
        ASSERT_TRUE(operations[i]->isFinished()) << i;
        ASSERT_EQ(completions[i].load(), 1) << i;
        ASSERT_LE(workRuns[i].load(), 1) << i;
        // A cancelled operation may still have run if the cancel came too late, but one that never
        // ran must have been cancelled.
        if (workRuns[i].load() == 0) {
            ASSERT_TRUE(operations[i]->isCancelled()) << i;
            ++skipped;
        }
    }
    EXPECT_EQ(concurrency.started.load(), kCount - skipped);
    for (const auto &barrier : barriers)
        EXPECT_TRUE(barrier->isFinished());
}

} // namespace
