#include "Libs/Extensions/debouncer-async.h"
#include "Libs/Extensions/debouncer.h"
#include "Platform/Foundation/runtime-test-support.h"
#include "Platform/Foundation/thread-mailbox.h"

#include <QElapsedTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using runtimetest::eventually;
using runtimetest::Gate;

namespace {

constexpr double kInterval = 0.1;
constexpr qint64 kIntervalMs = 100;

// What the actions did: their values in order, whether each ran on the main thread, and
// the clock when the last one ran.
struct Runs
{
    void record(int value)
    {
        std::lock_guard locker(lock);
        values.push_back(value);
        onMain.push_back(platform::isMainThread());
        lastAt = clock.elapsed();
    }
    std::vector<int> snapshot()
    {
        std::lock_guard locker(lock);
        return values;
    }
    qint64 lastRunAt()
    {
        std::lock_guard locker(lock);
        return lastAt;
    }

    Runs() { clock.start(); }
    QElapsedTimer clock;
    std::mutex lock;
    std::vector<int> values;
    std::vector<bool> onMain;
    qint64 lastAt = -1;
};

TEST(Debouncer, BurstRunsTheLastActionOnceAnIntervalAfterTheLastRequest)
{
    VqDebouncer debouncer(kInterval);
    Runs runs;
    for (int i = 1; i <= 5; ++i)
        debouncer.debounce([&runs, i] { runs.record(i); });
    const qint64 lastRequest = runs.clock.elapsed();
    ASSERT_TRUE(eventually([&] { return !runs.snapshot().empty(); }));
    QTest::qWait(int(2 * kIntervalMs));
    EXPECT_EQ(runs.snapshot(), std::vector<int> {5});
    EXPECT_GE(runs.lastRunAt() - lastRequest, kIntervalMs);
    EXPECT_TRUE(runs.onMain.front());
}

TEST(Debouncer, RequestsFromOtherThreadsRunOnTheMainThread)
{
    VqDebouncer debouncer(kInterval);
    Runs runs;
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] { debouncer.debounce([&runs, i] { runs.record(i); }); });
    for (auto &thread : threads)
        thread.join();
    ASSERT_TRUE(eventually([&] { return !runs.snapshot().empty(); }));
    QTest::qWait(int(2 * kIntervalMs));
    EXPECT_EQ(runs.snapshot().size(), 1u);
    EXPECT_TRUE(runs.onMain.front());
}

// Requests during a run, from another thread or from inside the action, wait for the run
// to end and then one full interval; the last of them wins.
TEST(Debouncer, RequestDuringARunFiresAnIntervalAfterItEnds)
{
    for (const bool fromInside : {false, true}) {
        VqDebouncer debouncer(kInterval);
        Runs runs;
        qint64 firstEndedAt = -1;
        debouncer.debounce([&] {
            runs.record(1);
            const auto requestMore = [&] {
                debouncer.debounce([&runs] { runs.record(2); });
                debouncer.debounce([&runs] { runs.record(3); });
            };
            if (fromInside)
                requestMore();
            else
                std::thread(requestMore).join();
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            firstEndedAt = runs.clock.elapsed();
        });
        ASSERT_TRUE(eventually([&] { return runs.snapshot().size() == 2; })) << fromInside;
        QTest::qWait(int(2 * kIntervalMs));
        EXPECT_EQ(runs.snapshot(), (std::vector<int> {1, 3})) << fromInside;
        EXPECT_GE(runs.lastRunAt() - firstEndedAt, kIntervalMs) << fromInside;
    }
}

TEST(Debouncer, CancelDropsThePendingActionButLaterRequestsWork)
{
    VqDebouncer debouncer(kInterval);
    Runs runs;
    debouncer.debounce([&] { runs.record(1); });
    debouncer.cancel();
    QTest::qWait(int(2 * kIntervalMs));
    EXPECT_TRUE(runs.snapshot().empty());
    debouncer.debounce([&] { runs.record(2); });
    ASSERT_TRUE(eventually([&] { return !runs.snapshot().empty(); }));
    EXPECT_EQ(runs.snapshot(), std::vector<int> {2});
}

TEST(Debouncer, DisposeDropsThePendingActionAndEveryLaterRequest)
{
    VqDebouncer debouncer(kInterval);
    Runs runs;
    debouncer.debounce([&] { runs.record(1); });
    debouncer.dispose();
    debouncer.debounce([&] { runs.record(2); });
    QTest::qWait(int(3 * kIntervalMs));
    EXPECT_TRUE(runs.snapshot().empty());
}

TEST(Debouncer, ReleasedWhileWaitingNeverRuns)
{
    Runs runs;
    {
        VqDebouncer debouncer(kInterval);
        debouncer.debounce([&] { runs.record(1); });
    }
    QTest::qWait(int(3 * kIntervalMs));
    EXPECT_TRUE(runs.snapshot().empty());
}

TEST(DebouncerAsync, BurstRunsTheLastActionOnceOffTheMainThread)
{
    VqDebouncerAsync debouncer(kInterval);
    Runs runs;
    for (int i = 1; i <= 5; ++i) {
        debouncer.debounce([&runs, i](VqAsyncDone done) {
            runs.record(i);
            done();
        });
    }
    const qint64 lastRequest = runs.clock.elapsed();
    ASSERT_TRUE(eventually([&] { return !runs.snapshot().empty(); }));
    QTest::qWait(int(2 * kIntervalMs));
    EXPECT_EQ(runs.snapshot(), std::vector<int> {5});
    EXPECT_GE(runs.lastRunAt() - lastRequest, kIntervalMs);
    EXPECT_FALSE(runs.onMain.front());
}

// The action counts as running until it reports, from wherever: requests meanwhile wait
// for that and then one interval.
TEST(DebouncerAsync, RunEndsWhenTheActionReportsDone)
{
    VqDebouncerAsync debouncer(kInterval);
    Runs runs;
    Gate finishFirst;
    std::atomic<qint64> firstEndedAt {-1};
    std::thread worker;
    debouncer.debounce([&](VqAsyncDone done) {
        runs.record(1);
        worker = std::thread([&, done] {
            finishFirst.wait();
            firstEndedAt = runs.clock.elapsed();
            done();
        });
    });
    ASSERT_TRUE(eventually([&] { return runs.snapshot().size() == 1; }));
    debouncer.debounce([&](VqAsyncDone done) {
        runs.record(2);
        done();
    });
    QTest::qWait(int(2 * kIntervalMs));
    EXPECT_EQ(runs.snapshot().size(), 1u); // the first has not reported yet
    finishFirst.open();
    ASSERT_TRUE(eventually([&] { return runs.snapshot().size() == 2; }));
    worker.join();
    EXPECT_GE(runs.lastRunAt() - firstEndedAt.load(), kIntervalMs);
}

TEST(DebouncerAsync, DisposeDropsThePendingActionAndEveryLaterRequest)
{
    VqDebouncerAsync debouncer(kInterval);
    Runs runs;
    debouncer.debounce([&](VqAsyncDone done) {
        runs.record(1);
        done();
    });
    debouncer.dispose();
    debouncer.debounce([&](VqAsyncDone done) {
        runs.record(2);
        done();
    });
    QTest::qWait(int(3 * kIntervalMs));
    EXPECT_TRUE(runs.snapshot().empty());
}

// An owner whose debouncer goes with it is never called afterwards.
TEST(DebouncerAsync, OwnerThatIsGoneIsNeverCalled)
{
    struct Owner
    {
        explicit Owner(std::atomic<int> *calls) : calls(calls) { }
        void refresh() { ++*calls; }
        std::atomic<int> *calls;
        VqDebouncerAsync debouncer {kInterval};
    };
    std::atomic<int> calls {0};
    auto owner = std::make_unique<Owner>(&calls);
    Owner *raw = owner.get();
    owner->debouncer.debounce([raw](VqAsyncDone done) {
        raw->refresh();
        done();
    });
    owner.reset();
    QTest::qWait(int(3 * kIntervalMs));
    EXPECT_EQ(calls.load(), 0);
}

// The release waits for an action whose start is under way on the serial queue, so the
// owner is not gone while that start still uses it.
TEST(DebouncerAsync, ReleaseWaitsForAStartUnderWay)
{
    std::atomic<bool> entered {false};
    std::atomic<bool> startReturned {false};
    auto debouncer = std::make_unique<VqDebouncerAsync>(kInterval);
    debouncer->debounce([&](VqAsyncDone done) {
        entered = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        startReturned = true;
        done();
    });
    ASSERT_TRUE(eventually([&] { return entered.load(); }));
    debouncer.reset();
    EXPECT_TRUE(startReturned);
}

// runNow starts at once, drops the pending wait, runs beside an action under way, and holds
// back debounced requests until it has reported done.
TEST(DebouncerAsync, RunNowStartsAtOnceAndDebouncedRequestsWaitForIt)
{
    VqDebouncerAsync debouncer(kInterval);
    Runs runs;
    debouncer.debounce([&](VqAsyncDone done) {
        runs.record(1); // replaced before its wait ends
        done();
    });
    std::optional<VqAsyncDone> nowDone;
    debouncer.runNow([&](VqAsyncDone done) {
        runs.record(2);
        nowDone = done;
    });
    EXPECT_EQ(runs.snapshot(), std::vector<int> {2}); // on the calling thread, before returning
    EXPECT_TRUE(runs.onMain.front());
    debouncer.debounce([&](VqAsyncDone done) {
        runs.record(3);
        done();
    });
    QTest::qWait(int(3 * kIntervalMs));
    EXPECT_EQ(runs.snapshot(), std::vector<int> {2}); // waits for the immediate run
    // A second immediate request runs even while the first one is still under way.
    debouncer.runNow([&](VqAsyncDone done) {
        runs.record(4);
        done();
    });
    EXPECT_EQ(runs.snapshot(), (std::vector<int> {2, 4}));
    const qint64 endedAt = runs.clock.elapsed();
    (*nowDone)();
    nowDone.reset();
    debouncer.debounce([&](VqAsyncDone done) {
        runs.record(5);
        done();
    });
    ASSERT_TRUE(eventually([&] { return runs.snapshot().size() == 3; }));
    EXPECT_EQ(runs.snapshot().back(), 5);
    EXPECT_GE(runs.lastRunAt() - endedAt, kIntervalMs);

    debouncer.dispose();
    debouncer.runNow([&](VqAsyncDone done) {
        runs.record(6);
        done();
    });
    EXPECT_EQ(runs.snapshot().size(), 3u);
}

} // namespace
