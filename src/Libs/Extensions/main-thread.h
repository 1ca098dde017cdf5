#pragma once

#include "Platform/QebKit/qeb-queue.h"

#include <chrono>
#include <functional>
#include <utility>

// Runs `work` on the main thread and returns its result: at once when called there, else as a
// blocking queued call (the rules and the one way it can fail are those of
// platform::QebQueue). Never call it from work that the main thread waits for.
template<class Work>
auto vqSyncOnMain(Work &&work)
{
    return platform::QebQueue::sync(std::forward<Work>(work));
}

// How the main thread waits for background work: it runs a nested event loop until `done`
// answers true or `timeout` has passed, so that the work the waited-for threads hand to the main
// thread meanwhile (blocking queued calls, saves into the main context) still runs. Answers
// done() at the end. `done` is asked on the calling thread, at least every 10 ms.
bool vqWaitWithEventLoop(const std::function<bool()> &done, std::chrono::milliseconds timeout);
