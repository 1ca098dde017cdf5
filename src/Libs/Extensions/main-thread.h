#pragma once

#include "Platform/QebKit/qeb-queue.h"

#include <chrono>
#include <functional>
#include <utility>

// The main-thread rule, for every wait in the program.
//
// Work reaches the main thread with its sender waiting in one way only, the main-thread
// hand-over (platform::MainThreadHandover): vqSyncOnMain, QebQueue::main(block, false),
// performAndWait on a main-queue context and a child's save into it all use it; no code uses
// Qt::BlockingQueuedConnection towards the main thread. A main thread that waits keeps serving
// every hand-over sent to it, wherever it waits: in a hand-over or performAndWait of its own
// (which also serve the waited-for tasks of the executors a thread is on), in
// platform::waitServing(), or in vqWaitWithEventLoop(). So a chain of waits that comes back to
// the main thread (main waits for a private context whose block waits for main) ends. When the
// application is closing down, the hand-over refuses instead of waiting for ever
// (QebQueueError).
//
// What no code may do: block the main thread, or a thread running a context's block, in any
// other way (a mutex held across a store call, a hand-over or a callback; a join; a bare
// condition variable) while work handed to it may be needed. Locks guard their own data only
// and are released before anything that can wait.

// Runs `work` on the main thread and returns its result: at once when called there, else
// through the main-thread hand-over (platform::QebQueue gives the one way it can fail).
template<class Work>
auto vqSyncOnMain(Work &&work)
{
    return platform::QebQueue::sync(std::forward<Work>(work));
}

// How the main thread waits for background work with a bound: it runs a nested event loop until
// `done` answers true or `timeout` has passed, so that everything the waited-for threads send
// to the main thread meanwhile (hand-overs, posted work, timers) still runs. Answers done() at
// the end. `done` is asked on the calling thread, at least every 10 ms.
bool vqWaitWithEventLoop(const std::function<bool()> &done, std::chrono::milliseconds timeout);
