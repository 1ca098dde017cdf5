#pragma once

#include <QEventLoop>
#include <thread>
#include <utility>

namespace qebtest {

// Runs `work` on a new thread while this (the main) thread runs an event loop, which ends
// when the work has finished.
template<class Work>
void runOnWorkerWhileMainLoopRuns(Work &&work)
{
    QEventLoop loop;
    std::thread worker([&] {
        work();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
}

} // namespace qebtest
