#pragma once

#include "Libs/Extensions/async-done.h"

#include <functional>
#include <memory>

class VqDebounceState;

// VqDebouncer for asynchronous actions: the same rules, with the actions started on a serial
// queue of the debouncer's own (never on the main thread) and counted as running until they
// call their VqAsyncDone. At most one action runs at a time; requests are taken meanwhile.
// The waits are timers on the main thread and need its event loop.
class VqDebouncerAsync
{
public:
    using Action = std::function<void(VqAsyncDone done)>;

    explicit VqDebouncerAsync(double intervalSeconds);
    // Disposes, so that nothing calls into an owner that is gone: a pending action never
    // runs, and one being started on the serial queue right now is waited for.
    ~VqDebouncerAsync();
    VqDebouncerAsync(const VqDebouncerAsync &) = delete;
    VqDebouncerAsync &operator=(const VqDebouncerAsync &) = delete;

    void debounce(Action action);
    // Starts the action at once on the calling thread (dropping the pending wait unless an
    // action runs), also while another action runs; debounced actions wait for its end.
    void runNow(Action action);
    // Drops the pending action and ignores every later request.
    void dispose();

private:
    std::shared_ptr<VqDebounceState> m_state;
};
