#pragma once

#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <thread>
#include <utility>

namespace qebtest {

// Runs `work` on a new thread while this (the main) thread runs an event loop, which ends
// when the work has finished. The worker only sets a flag that a timer of the main thread
// reads: a queued call into the loop from the worker would hand a slot object across threads
// through Qt's own reference counting, which the thread sanitizer cannot see.
template<class Work>
void runOnWorkerWhileMainLoopRuns(Work &&work)
{
    std::atomic<bool> finished {false};
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (finished.load(std::memory_order_acquire))
            loop.quit();
    });
    std::thread worker([&] {
        work();
        finished.store(true, std::memory_order_release);
    });
    poll.start();
    loop.exec();
    worker.join();
}

} // namespace qebtest
