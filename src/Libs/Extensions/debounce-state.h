#pragma once

#include "Libs/Extensions/async-done.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace platform {
class OperationQueue;
}

// The rules that VqDebouncer and VqDebouncerAsync share: a burst of requests becomes one run
// of the last requested action, one interval after the last request; a request that arrives
// while an action runs is kept and runs one full interval after that action has ended.
//
// Requests may come from any thread. The waits are timers on the main thread, so they need
// its event loop; when a wait ends, the action starts on the main thread or on a serial queue
// of the state's own. An action is asynchronous: it ends when it calls its VqAsyncDone.
class VqDebounceState : public std::enable_shared_from_this<VqDebounceState>
{
public:
    using Action = std::function<void(VqAsyncDone done)>;
    enum class Runs { onMainThread, onSerialQueue };

    VqDebounceState(double intervalSeconds, Runs runs);
    ~VqDebounceState();

    void debounce(Action action);
    // Keeps the action as the last one, drops the pending wait unless an action runs, and
    // starts the last action at once on the calling thread, also while another one runs. It
    // counts as running until it reports done, so debounced actions wait for it.
    void runNow(Action action);
    // Drops the pending action and its wait; later requests work again.
    void cancel();
    // Drops the pending action and refuses all later requests. When an action is being
    // started on another thread at this moment, waits until that start has returned, so
    // that no action starts after dispose() has returned.
    void dispose();

private:
    void schedule();
    void expire(std::uint64_t ticket);
    void fire(std::uint64_t ticket);
    void start(Action action);
    void actionEnded();

    const std::chrono::milliseconds m_interval;
    std::unique_ptr<platform::OperationQueue> m_queue; // for Runs::onSerialQueue

    std::mutex m_lock;
    std::condition_variable m_startReturned;
    std::uint64_t m_lastTicket = 0;
    std::uint64_t m_waitTicket = 0; // the pending wait; 0 when none
    bool m_disposed = false;
    int m_running = 0; // actions started and not yet done
    std::optional<Action> m_lastAction;
    std::thread::id m_startingThread; // the thread inside an action's start, if any
};
