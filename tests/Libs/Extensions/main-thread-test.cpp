#include "Libs/Extensions/main-thread.h"

#include <QEventLoop>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

TEST(SyncOnMain, OnTheMainThreadItRunsAtOnce)
{
    // No event loop runs: a queued call would wait for ever.
    QThread *ranOn = vqSyncOnMain([] { return QThread::currentThread(); });
    EXPECT_EQ(ranOn, QThread::currentThread());
    bool ran = false;
    vqSyncOnMain([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(SyncOnMain, FromAWorkerItBlocksUntilTheMainLoopRanIt)
{
    QThread *const mainThread = QThread::currentThread();
    QEventLoop loop;
    QThread *ranOn = nullptr;
    QString result;
    bool returnedAfterWork = false;
    std::thread worker([&] {
        bool workDone = false;
        result = vqSyncOnMain([&] {
            ranOn = QThread::currentThread();
            workDone = true;
            return QStringLiteral("from main");
        });
        returnedAfterWork = workDone;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    EXPECT_EQ(ranOn, mainThread);
    EXPECT_EQ(result, "from main");
    EXPECT_TRUE(returnedAfterWork);
}

TEST(WaitWithEventLoop, RunsWhatWorkersHandToTheMainThreadUntilTheyAreDone)
{
    std::atomic<bool> done {false};
    QThread *ranOn = nullptr;
    std::thread worker([&] {
        // A blocking queued call: it finishes only because the waiting main thread serves it.
        ranOn = vqSyncOnMain([] { return QThread::currentThread(); });
        done = true;
    });
    EXPECT_TRUE(vqWaitWithEventLoop([&] { return done.load(); }, std::chrono::seconds(30)));
    worker.join();
    EXPECT_EQ(ranOn, QThread::currentThread());
}

TEST(WaitWithEventLoop, GivesUpAfterTheTimeout)
{
    int asked = 0;
    EXPECT_FALSE(vqWaitWithEventLoop([&] { return ++asked < 0; }, std::chrono::milliseconds(30)));
    EXPECT_GE(asked, 2);
    EXPECT_TRUE(vqWaitWithEventLoop([] { return true; }, std::chrono::milliseconds(0)));
}
