#pragma once

#include "Platform/QebKit/qeb-queue.h"

#include <utility>

// Runs `work` on the main thread and returns its result: at once when called there, else as a
// blocking queued call (the rules and the one way it can fail are those of
// platform::QebQueue). Never call it from work that the main thread waits for.
template<class Work>
auto vqSyncOnMain(Work &&work)
{
    return platform::QebQueue::sync(std::forward<Work>(work));
}
