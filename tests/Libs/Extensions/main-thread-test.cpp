/*
 * Tests how work reaches the main thread and how the main thread waits without blocking that work.
 * Single tests cover vqSyncOnMain and vqWaitWithEventLoop; two tables then pair each way of
 * waiting with each way of handing work over. The last tests nest such waits in both directions
 * and send exceptions back through them. The thread that runs the tests counts as the main thread
 * throughout, and a wait that failed to serve handed-over work would end in a deadlock.
 */
#include "Libs/Extensions/main-thread.h"
#include "Platform/Foundation/operation-queue.h"
#include "Platform/Foundation/operation.h"
#include "Platform/Script/js-context.h"
#include "Platform/Store/managed-object-context.h"
#include "Platform/Store/serial-executor.h"
#include "support/hang-guard.h"

#include <QEventLoop>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using platform::ManagedObjectContext;

TEST(SyncOnMain, OnTheMainThreadItRunsAtOnce)
{
    // No event loop runs: a queued call would wait for ever.
    QThread *ranOn = vqSyncOnMain([] { return QThread::currentThread(); });
    // A direct call also gives back the result of the callable; the next call covers one that
    // returns nothing.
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
        // Reads workDone right after the call returns: had vqSyncOnMain come back before the work
        // ran, this would still be false.
        returnedAfterWork = workDone;
        // The queued quit is handled by the running loop. A direct call could come before exec()
        // has started and would then be lost.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    // The join orders the worker's writes to the plain variables before the checks below.
    worker.join();
    EXPECT_EQ(ranOn, mainThread);
    EXPECT_EQ(result, "from main");
    EXPECT_TRUE(returnedAfterWork);
}

TEST(WaitWithEventLoop, RunsWhatWorkersHandToTheMainThreadUntilTheyAreDone)
{
    // Atomic because the main thread polls it while the worker sets it.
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
    // The condition counts its calls and is not true for any count reached here, so the wait can
    // end only by the timeout. At least two calls show that it is asked again and not just once.
    EXPECT_FALSE(vqWaitWithEventLoop([&] { return ++asked < 0; }, std::chrono::milliseconds(30)));
    EXPECT_GE(asked, 2);
    // A condition that already holds succeeds even with no time to wait.
    EXPECT_TRUE(vqWaitWithEventLoop([] { return true; }, std::chrono::milliseconds(0)));
}

namespace {

using Job = std::function<void()>;

// The ways the main thread waits for a job that runs on another thread.
struct MainThreadWait
{
    const char *name;
    std::function<void(const Job &)> wait;
};

// Each entry blocks its caller until the job has ended, so the caller may keep the job's captured
// variables on its own stack.
const MainThreadWait mainThreadWaits[] = {
    {"performAndWait on a private context",
     [](const Job &job) {
         ManagedObjectContext::create(ManagedObjectContext::ConcurrencyType::privateQueue)
             ->performAndWait(job);
     }},
    {"runAndWait on a private executor",
     [](const Job &job) { platform::SerialExecutor::createPrivate()->runAndWait(job); }},
    {"waitUntilAllOperationsAreFinished",
     [](const Job &job) {
         platform::OperationQueue queue;
         queue.addOperation(job);
         queue.waitUntilAllOperationsAreFinished();
     }},
    {"waitUntilFinished",
     [](const Job &job) {
         platform::OperationQueue queue;
         // The wait is on the single operation that addOperation returns, not on the whole queue
         // as in the entry above.
         queue.addOperation(job)->waitUntilFinished();
     }},
    {"JSContext::perform",
     [](const Job &job) {
         const platform::JSContext context;
         context.perform(job);
     }},
    {"vqWaitWithEventLoop",
     [](const Job &job) {
         std::atomic<bool> done {false};
         std::thread worker([&] {
             job();
             // Set after the job has returned, so the wait also covers the time the job spends
             // waiting for the main thread.
             done = true;
         });
         vqWaitWithEventLoop([&] { return done.load(); }, std::chrono::seconds(30));
         worker.join();
     }},
};

// The ways a job hands work to the main thread and waits for it.
struct HandToMain
{
    const char *name;
    std::function<void(const Job &)> run;
};

// Each entry returns only after the work has run, which makes the job block on the main thread
// while the main thread waits for the job.
const HandToMain handsToMain[] = {
    {"vqSyncOnMain", [](const Job &work) { vqSyncOnMain(work); }},
    {"QebQueue::main", [](const Job &work) { platform::QebQueue::main(work, false); }},
    {"the main executor's runAndWait",
     [](const Job &work) { platform::SerialExecutor::mainThread()->runAndWait(work); }},
    {"performAndWait on a main-queue context",
     [](const Job &work) {
         ManagedObjectContext::create(ManagedObjectContext::ConcurrencyType::mainQueue)
             ->performAndWait(work);
     }},
};

} // namespace

// Six waits and four hand-overs give 24 pairs, and each must finish with the work run on the main
// thread.
TEST(MainThreadHandover, AWaitingMainThreadServesEveryHandOver)
{
    QThread *const mainThread = QThread::currentThread();
    for (const MainThreadWait &wait : mainThreadWaits) {
        for (const HandToMain &hand : handsToMain) {
            const std::string what = std::string(wait.name) + " / " + hand.name;
            SCOPED_TRACE(what);
            const testenv::HangGuard guard(what);
            // Starts as null for each pair, so a wait that returned before the work ran would fail
            // the comparison below.
            QThread *ranOn = nullptr;
            wait.wait([&] { hand.run([&] { ranOn = QThread::currentThread(); }); });
            EXPECT_EQ(ranOn, mainThread);
        }
    }
}

TEST(MainThreadHandover, ChainsThatComeBackToAWaitingThreadEnd)
{
    const testenv::HangGuard guard("main -> private -> main -> private");
    const auto context
        = ManagedObjectContext::create(ManagedObjectContext::ConcurrencyType::privateQueue);
    // Goes to 1 on the main thread and to 2 in the inner block on the context's queue. A plain int
    // is enough, because each level waits for the one inside it.
    int depth = 0;
    // The private thread waits in the hand-over to main; main, inside it, waits for the same
    // private context, which the private thread serves from its wait.
    context->performAndWait([&] {
        vqSyncOnMain([&] {
            ++depth;
            context->performAndWait([&] {
                EXPECT_TRUE(context->isOnQueue());
                ++depth;
            });
        });
    });
    EXPECT_EQ(depth, 2);
}

TEST(MainThreadHandover, ExceptionsReachTheSenderThroughEveryWait)
{
    const testenv::HangGuard guard("exceptions through a chain");
    const auto context
        = ManagedObjectContext::create(ManagedObjectContext::ConcurrencyType::privateQueue);
    std::string caught;
    // The exception is thrown on the main thread and caught inside the block on the private
    // context, so it crosses one hand-over.
    context->performAndWait([&] {
        try {
            vqSyncOnMain([] { throw std::runtime_error("refused on main"); });
        } catch (const std::runtime_error &error) {
            caught = error.what();
        }
    });
    EXPECT_EQ(caught, "refused on main");
    // Nothing catches the exception in the block here, so it crosses both waits, from the main
    // thread to the private context and back to the caller, and must keep its type.
    EXPECT_THROW(context->performAndWait([] { vqSyncOnMain([] { throw std::logic_error("x"); }); }),
                 std::logic_error);
}
