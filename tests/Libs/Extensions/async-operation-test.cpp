/*
 * Checks the life of a VqAsyncOperation: ready, executing, then finished once its VqAsyncDone is
 * called or its last copy goes. HeldOperation keeps that completion, so a test can look at the
 * running operation and choose when, and on which thread, it ends. ChangeLog records the state
 * changes posted on the way. Work runs on the threads of an OperationQueue, so the tests first
 * wait for holdsCompletion() before they check, and drain the queue before they read the final
 * state.
 */
#include "Libs/Extensions/async-operation.h"
#include "Platform/Foundation/operation-queue.h"
#include "Platform/Foundation/runtime-test-support.h"

#include <QStringList>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

using platform::Operation;
using platform::OperationQueue;
using runtimetest::eventually;
using runtimetest::Gate;
using State = VqAsyncOperation::State;

namespace {

// Keeps its completion until the test lets it go, from a thread of the test's choice.
class HeldOperation : public VqAsyncOperation
{
public:
    // Atomic because the work counts on the thread that runs it while the test reads from its own.
    std::atomic<int> starts {0};
    std::atomic<bool> cancelledWhileRunning {false};

    void release()
    {
        // The completion is taken out under the lock but called after it is released, since
        // finishing posts state changes to observers. A second call finds nothing and does
        // nothing.
        std::optional<VqAsyncDone> done;
        {
            std::lock_guard locker(m_lock);
            done.swap(m_done);
        }
        if (done)
            (*done)();
    }
    // True once mainAsync() has stored the completion. From then on the operation is executing and
    // release() has something to call.
    bool holdsCompletion()
    {
        std::lock_guard locker(m_lock);
        return m_done.has_value();
    }

protected:
    void mainAsync(VqAsyncDone done) override
    {
        ++starts;
        std::lock_guard locker(m_lock);
        // Storing the completion is what keeps the operation running: if the last copy went at the
        // end of this method, the operation would finish.
        m_done.emplace(std::move(done));
    }

private:
    std::mutex m_lock;
    std::optional<VqAsyncDone> m_done;
};

// The state changes an operation posts, as "will isReady" and so on, and their threads.
class ChangeLog
{
public:
    explicit ChangeLog(Operation &operation)
    {
        // The observer holds a bare pointer to this log and is not removed here, so the log has to
        // outlive the last state change. The tests ensure this by waiting for the queue before the
        // log goes out of scope.
        operation.addStateObserver(
            [this](Operation &, Operation::KeyPath key, Operation::ChangePhase phase) {
                std::lock_guard locker(m_lock);
                m_changes.append((phase == Operation::ChangePhase::will ? QStringLiteral("will ")
                                                                        : QStringLiteral("did "))
                                 + QString(key));
                // Appended under the same lock as the text, so entry i here is the thread that
                // posted change i.
                m_threads.push_back(std::this_thread::get_id());
            });
    }
    QStringList changes() const
    {
        std::lock_guard locker(m_lock);
        return m_changes;
    }
    std::vector<std::thread::id> threads() const
    {
        std::lock_guard locker(m_lock);
        return m_threads;
    }

private:
    mutable std::mutex m_lock;
    QStringList m_changes;
    std::vector<std::thread::id> m_threads;
};

// The notifications are nested: "will" for the new state, then for the old one, and "did" in the
// reverse order. kFinishing follows the same pattern.
const QStringList kStarting {"will isExecuting", "will isReady", "did isReady", "did isExecuting"};
const QStringList kFinishing {"will isFinished", "will isExecuting", "did isExecuting",
                              "did isFinished"};

TEST(AsyncOperation, StatesHaveTheirRawValuesAndKeyPaths)
{
    struct Row
    {
        State state;
        const char *raw;
        const char *key;
    };
    const Row rows[] = {{State::ready, "ready", "isReady"},
                        {State::executing, "executing", "isExecuting"},
                        {State::finished, "finished", "isFinished"}};
    for (const Row &row : rows) {
        EXPECT_EQ(QString(VqAsyncOperation::rawValue(row.state)), QString::fromLatin1(row.raw));
        EXPECT_EQ(QString(VqAsyncOperation::keyPath(row.state)), QString::fromLatin1(row.key));
    }
}

TEST(AsyncOperation, StartAndFinishPostTheirChangesOnTheChangingThread)
{
    OperationQueue queue;
    auto operation = std::make_shared<HeldOperation>();
    ChangeLog log(*operation);
    EXPECT_EQ(operation->state(), State::ready);
    queue.addOperation(operation);
    ASSERT_TRUE(eventually([&] { return operation->holdsCompletion(); }));
    EXPECT_EQ(log.changes(), kStarting);
    EXPECT_TRUE(operation->isExecuting());
    EXPECT_FALSE(operation->isReady());

    std::thread::id finisher;
    // Joined at once, so `finisher` is set and the completion has been called before the checks
    // below read them.
    std::thread([&] {
        finisher = std::this_thread::get_id();
        operation->release();
    }).join();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(log.changes(), kStarting + kFinishing);
    const auto threads = log.threads();
    // Skips the four starting changes, which came from the queue's thread; the rest have to come
    // from the thread that called release().
    for (std::size_t i = kStarting.size(); i < threads.size(); ++i)
        EXPECT_EQ(threads[i], finisher);
    EXPECT_EQ(operation->state(), State::finished);
    EXPECT_EQ(operation->starts.load(), 1);
}

TEST(AsyncOperation, CancelledBeforeStartFinishesWithoutItsWork)
{
    OperationQueue queue;
    auto operation = std::make_shared<HeldOperation>();
    ChangeLog log(*operation);
    operation->cancel();
    queue.addOperation(operation);
    queue.waitUntilAllOperationsAreFinished();
    // The operation goes from ready straight to finished, so isExecuting does not appear. The
    // cancellation comes first because cancel() ran before the queue got the operation.
    EXPECT_EQ(log.changes(),
              (QStringList {"will isCancelled", "did isCancelled", "will isFinished",
                            "will isReady", "did isReady", "did isFinished"}));
    EXPECT_EQ(operation->starts.load(), 0);
    EXPECT_TRUE(operation->isFinished());
}

TEST(AsyncOperation, CancelledWhileRunningStaysExecutingUntilTheWorkReturns)
{
    OperationQueue queue;
    auto operation = std::make_shared<HeldOperation>();
    queue.addOperation(operation);
    ASSERT_TRUE(eventually([&] { return operation->holdsCompletion(); }));
    operation->cancel();
    // Gives the queue time to drop the operation, which it must not do: cancelling sets a mark,
    // and the operation ends only with its completion.
    QTest::qWait(20);
    EXPECT_EQ(operation->state(), State::executing);
    EXPECT_EQ(queue.operationCount(), 1);
    operation->release();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(operation->state(), State::finished);
}

TEST(AsyncOperation, NotReadyWhileADependencyRunsNorAfterItStarted)
{
    OperationQueue queue;
    // With room for two, only the dependency can hold the second operation back, not the limit of
    // the queue.
    queue.setMaxConcurrentOperationCount(2);
    auto first = std::make_shared<HeldOperation>();
    auto second = std::make_shared<HeldOperation>();
    second->addDependency(first);
    queue.addOperation(first);
    queue.addOperation(second);
    ASSERT_TRUE(eventually([&] { return first->holdsCompletion(); }));
    // Not ready here because its dependency is still running. The later check finds it not ready
    // for another reason: it is executing by then.
    EXPECT_FALSE(second->isReady());
    first->release();
    ASSERT_TRUE(eventually([&] { return second->holdsCompletion(); }));
    EXPECT_FALSE(second->isReady());
    second->release();
    queue.waitUntilAllOperationsAreFinished();
}

// The main thread waits for the queue while the work ends on another thread: the state
// change must not need the main thread.
TEST(AsyncOperation, MainThreadWaitingForTheQueueDoesNotDeadlock)
{
    class Background : public VqAsyncOperation
    {
    protected:
        void mainAsync(VqAsyncDone done) override
        {
            // The thread's own copy of `done` keeps the completion alive after mainAsync() has
            // returned, so the operation stays executing until the call.
            std::thread([done] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                done();
            }).detach();
        }
    };
    OperationQueue queue;
    // One at a time, so each finish has to let the next operation start while the main thread is
    // blocked below.
    queue.setMaxConcurrentOperationCount(1);
    std::vector<std::shared_ptr<Operation>> operations;
    for (int i = 0; i < 3; ++i) {
        operations.push_back(std::make_shared<Background>());
        queue.addOperation(operations.back());
    }
    queue.waitUntilAllOperationsAreFinished();
    for (const auto &operation : operations) {
        EXPECT_TRUE(operation->isFinished());
        // Returns at once for a finished operation; otherwise the test would hang here.
        operation->waitUntilFinished();
    }
}

TEST(AsyncOperation, WorkThatThrowsOrDropsItsCompletionStillFinishes)
{
    class Throwing : public VqAsyncOperation
    {
    protected:
        // The exception destroys the `done` parameter uncalled, as the plain return in Forgetful
        // does. Letting go of the last copy finishes the operation, so the queue does not wait
        // forever.
        void mainAsync(VqAsyncDone) override { throw std::runtime_error("broken"); }
    };
    class Forgetful : public VqAsyncOperation
    {
    protected:
        void mainAsync(VqAsyncDone) override { }
    };
    OperationQueue queue;
    auto throwing = std::make_shared<Throwing>();
    auto forgetful = std::make_shared<Forgetful>();
    queue.addOperation(throwing);
    queue.addOperation(forgetful);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(throwing->isFinished());
    EXPECT_TRUE(forgetful->isFinished());
}

TEST(AsyncOperationDeathTest, BaseWorkAndMainStopTheProcess)
{
    // Runs the death test in a freshly started process instead of a plain fork, which is
    // unreliable when other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The expected message is a regular expression, hence the escaped full stops.
    EXPECT_DEATH(std::make_shared<VqAsyncOperation>()->start(),
                 "Subclasses must implement `mainAsync`\\.");
    EXPECT_DEATH(std::make_shared<VqAsyncOperation>()->main(),
                 "You must not override `main`\\. Subclasses must implement `mainAsync`\\.");
}

TEST(AsyncDone, RunsOnceOnFirstCallOrWhenTheLastCopyGoes)
{
    int runs = 0;
    {
        VqAsyncDone done([&] { ++runs; });
        VqAsyncDone copy = done;
        copy();
        done();
    }
    // Copies share a single run: copy() used it up, so neither done() nor the two destructors
    // added another.
    EXPECT_EQ(runs, 1);
    {
        VqAsyncDone done([&] { ++runs; });
        VqAsyncDone copy = done;
    }
    // Nobody called either copy here, so the run came from the destructor of the last one, raising
    // the count from 1 to 2.
    EXPECT_EQ(runs, 2);
}

} // namespace
