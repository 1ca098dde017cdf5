#include "Platform/Store/serial-executor.h"
#include "object-store-fixture.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace platform;

namespace {

TEST(SerialExecutor, RunsOneTaskAtATimeInOrder)
{
    const auto executor = SerialExecutor::createPrivate(QStringLiteral("test"));
    std::atomic<int> running {0};
    std::atomic<bool> overlap {false};
    std::vector<int> order;
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i)
                executor->post([&, t, i] {
                    overlap = overlap || running.fetch_add(1) != 0;
                    order.push_back(t * 1000 + i);
                    running.fetch_sub(1);
                });
        });
    for (auto &p : posters)
        p.join();
    executor->runAndWait([] {});
    EXPECT_FALSE(overlap);
    ASSERT_EQ(order.size(), 400u);
    for (int t = 0; t < 4; ++t) { // each poster's tasks in its order
        std::vector<int> mine;
        for (int v : order)
            if (v / 1000 == t)
                mine.push_back(v);
        EXPECT_TRUE(std::is_sorted(mine.begin(), mine.end()));
    }
}

TEST(SerialExecutor, ChainsOfWaitsComeBackWithoutDeadlock)
{
    const auto a = SerialExecutor::createPrivate(QStringLiteral("a"));
    const auto b = SerialExecutor::createPrivate(QStringLiteral("b"));
    const auto main = SerialExecutor::mainThread();
    EXPECT_TRUE(main->isCurrent());
    int depth = 0;
    // main waits for a, a for b, b for main, main (served while it waits) for a again.
    a->runAndWait([&] {
        EXPECT_TRUE(a->isCurrent());
        b->runAndWait([&] {
            main->runAndWait([&] {
                ++depth;
                a->runAndWait([&] { ++depth; });
            });
        });
    });
    EXPECT_EQ(depth, 2);
    EXPECT_FALSE(a->isCurrent());

    EXPECT_THROW(a->runAndWait([] { throw std::runtime_error("no"); }), std::runtime_error);
    std::atomic<bool> ran {false};
    a->post([] { throw std::runtime_error("logged, not fatal"); });
    a->post([&] { ran = true; });
    a->runAndWait([] {});
    EXPECT_TRUE(ran);
}

// A waiter wakes the thread that runs the executor's task through that thread's wait slot,
// which lives as long as the thread. Were the owner free to leave its task (and its thread to
// idle out) between the waiter taking the slot and waking it, the wake would touch a slot that
// is gone. A waiter stalled exactly there must hold the owner inside its task.
struct StalledWake
{
    static inline std::mutex lock;
    static inline std::condition_variable changed;
    static inline bool ownerMovedOn = false;
    static inline bool waiterStalled = false;
    static inline bool movedOnDuringStall = false;

    static void stall()
    {
        std::unique_lock guard(lock);
        if (waiterStalled)
            return; // the first wake only
        waiterStalled = true;
        changed.notify_all();
        movedOnDuringStall
            = changed.wait_for(guard, std::chrono::milliseconds(500), [] { return ownerMovedOn; });
    }
};

TEST(SerialExecutor, OwnerStaysInItsTaskWhileAWaiterWakesIt)
{
    const auto executor = SerialExecutor::createPrivate(QStringLiteral("owner"));
    std::mutex gate;
    std::condition_variable gateChanged;
    bool ownerRunning = false;
    bool release = false;
    executor->post([&] {
        std::unique_lock guard(gate);
        ownerRunning = true;
        gateChanged.notify_all();
        gateChanged.wait(guard, [&] { return release; });
    });
    // What the owner runs next once it has left its task.
    executor->post([] {
        std::lock_guard guard(StalledWake::lock);
        StalledWake::ownerMovedOn = true;
        StalledWake::changed.notify_all();
    });
    {
        std::unique_lock guard(gate);
        gateChanged.wait(guard, [&] { return ownerRunning; });
    }
    SerialExecutor::setOwnerWakeHookForTesting(&StalledWake::stall);
    std::thread waiter([&] { executor->runAndWait([] {}); });
    {
        std::unique_lock guard(StalledWake::lock);
        StalledWake::changed.wait(guard, [] { return StalledWake::waiterStalled; });
    }
    // Let the owner leave its task while the waiter stalls with its slot in hand.
    {
        std::lock_guard guard(gate);
        release = true;
        gateChanged.notify_all();
    }
    waiter.join();
    SerialExecutor::setOwnerWakeHookForTesting(nullptr);
    EXPECT_FALSE(StalledWake::movedOnDuringStall);
    executor->runAndWait([] {});
    EXPECT_TRUE(StalledWake::ownerMovedOn);
}

} // namespace
