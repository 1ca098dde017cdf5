#include "Platform/Store/serial-executor.h"
#include "object-store-fixture.h"

#include <atomic>
#include <gtest/gtest.h>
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

} // namespace
