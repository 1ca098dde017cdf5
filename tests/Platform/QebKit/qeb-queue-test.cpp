/*
 * Checks how blocks reach the main thread. Called there, sync and a waiting main run the block in
 * place; called from a worker, they hand it to the main event loop and wait for its result or
 * exception. With true as its second argument, main only queues the block.
 */
#include "Platform/QebKit/qeb-queue.h"
#include "main-loop-runner.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>
#include <stdexcept>

using platform::QebQueue;

TEST(QebQueue, IsMainOnlyOnTheApplicationThread)
{
    EXPECT_TRUE(QebQueue::isMain());
    bool onWorker = true;
    std::thread([&] { onWorker = QebQueue::isMain(); }).join();
    EXPECT_FALSE(onWorker);
}

TEST(QebQueue, SyncOnTheMainThreadRunsAtOnceWithoutTheEventLoop)
{
    int calls = 0;
    // No event loop runs here: a queued call would never return.
    const int result = QebQueue::sync([&] { return ++calls * 10; });
    EXPECT_EQ(result, 10);
    QebQueue::main([&] { ++calls; }, false);
    EXPECT_EQ(calls, 2);
}

TEST(QebQueue, SyncFromAWorkerRunsOnTheMainThreadAndWaits)
{
    QThread *const mainThread = QThread::currentThread();
    QThread *ranOn = nullptr;
    int order = 0;
    int stepOfWork = 0;
    int stepAfterReturn = 0;
    // The main loop has to turn while the worker waits, or the block would never run. The shared
    // counter needs no lock, since the worker touches it only after sync has returned.
    qebtest::runOnWorkerWhileMainLoopRuns([&] {
        ranOn = QebQueue::sync([&] {
            stepOfWork = ++order;
            return QThread::currentThread();
        });
        stepAfterReturn = ++order;
    });
    EXPECT_EQ(ranOn, mainThread);
    EXPECT_EQ(stepOfWork, 1);
    EXPECT_EQ(stepAfterReturn, 2);
}

TEST(QebQueue, ExceptionsOfTheBlockReachTheWaitingWorker)
{
    std::string caught;
    qebtest::runOnWorkerWhileMainLoopRuns([&] {
        try {
            // The block throws on the main thread, yet the worker's own catch must see it.
            QebQueue::main([] { throw std::runtime_error("refused"); }, false);
        } catch (const std::runtime_error &error) {
            caught = error.what();
        }
    });
    EXPECT_EQ(caught, "refused");
}

TEST(QebQueue, AsyncQueuesEvenOnTheMainThread)
{
    bool ran = false;
    QebQueue::main([&] { ran = true; }, true);
    // Still false here: the queued block runs only when processEvents delivers it.
    EXPECT_FALSE(ran);
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran);
}
