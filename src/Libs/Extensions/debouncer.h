#pragma once

#include <functional>
#include <memory>

class VqDebounceState;

// Collapses a burst of requests into one run of the last requested action, `interval`
// seconds after the last request. A request made while the action runs (also from inside
// it) waits and runs one full interval after the action has ended. Requests may come from
// any thread; actions run on the main thread, one at a time, and need its event loop.
class VqDebouncer
{
public:
    explicit VqDebouncer(double intervalSeconds);
    // Disposes: a pending action never runs.
    ~VqDebouncer();
    VqDebouncer(const VqDebouncer &) = delete;
    VqDebouncer &operator=(const VqDebouncer &) = delete;

    void debounce(std::function<void()> action);
    // Drops the pending action; a running one is not interrupted; later requests work again.
    void cancel();
    // Drops the pending action and ignores every later request. Called on another thread
    // while an action runs, it waits for that action to end.
    void dispose();

private:
    std::shared_ptr<VqDebounceState> m_state;
};
