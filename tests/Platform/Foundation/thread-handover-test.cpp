// Hand-overs between threads that pass through Qt, whose synchronisation the thread sanitizer
// cannot see. Under the sanitizer (scripts/test --tsan) a hand-over it misses is reported and
// fails the test; elsewhere these check that the work arrives where it should.
#include "Platform/Foundation/queued-call.h"
#include "Platform/Foundation/thread-mailbox.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

// A relaxed flag orders nothing for the sanitizer: what the threads share must reach the other
// side through the hand-over under test alone.
void waitFor(const std::atomic<bool> &flag)
{
    while (!flag.load(std::memory_order_relaxed))
        std::this_thread::yield();
}

} // namespace

// The closure is built on a worker, which is still running (so that no join orders anything)
// when the main thread runs it and reads what it captured.
TEST(ThreadHandover, AQueuedCallReadsWhatTheWorkerCapturedOnTheContextsThread)
{
    QObject context;
    QString seen;
    QThread *ranOn = nullptr;
    std::atomic<bool> ran {false};
    std::atomic<bool> release {false};
    std::thread worker([&] {
        QString text = QStringLiteral("built on the worker, %1").arg(7);
        platform::queueCall(&context, [&, text = std::move(text)] {
            seen = text;
            ranOn = QThread::currentThread();
            ran.store(true, std::memory_order_relaxed);
        });
        waitFor(release);
    });
    const bool arrived
        = QTest::qWaitFor([&] { return ran.load(std::memory_order_relaxed); }, 30000);
    release.store(true, std::memory_order_relaxed);
    worker.join();
    ASSERT_TRUE(arrived);
    EXPECT_EQ(seen, QStringLiteral("built on the worker, 7"));
    EXPECT_EQ(ranOn, context.thread());
}

// Made on the main thread for another thread, the mailbox starts its watch there through Qt's
// event queue; what is posted runs on that thread.
TEST(ThreadHandover, AMailboxMadeForAnotherThreadRunsWhatIsPostedThere)
{
    QThread thread;
    thread.start();
    auto *mailbox = new platform::ThreadMailbox(&thread);
    std::promise<QThread *> ranOn;
    mailbox->post([&ranOn] { ranOn.set_value(QThread::currentThread()); });
    std::future<QThread *> answer = ranOn.get_future();
    const bool arrived = answer.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    mailbox->deleteLater();
    thread.quit();
    thread.wait();
    ASSERT_TRUE(arrived);
    EXPECT_EQ(answer.get(), &thread);
}

// Starting a child process must not cost the sanitizer its view of this thread's locks: after
// the start, data that two threads share under one mutex is not raced.
TEST(ThreadHandover, LocksTakenAfterAChildProcessStartedStillOrderTheThreads)
{
    QProcess child;
    child.start(QStringLiteral("true"), {});
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitCode(), 0);

    std::mutex lock;
    int counted = 0; // under lock
    std::atomic<bool> mainCounted {false};
    std::thread worker([&] {
        waitFor(mainCounted);
        std::lock_guard guard(lock);
        ++counted;
    });
    {
        std::lock_guard guard(lock);
        ++counted;
    }
    mainCounted.store(true, std::memory_order_relaxed);
    worker.join();
    EXPECT_EQ(counted, 2);
}
