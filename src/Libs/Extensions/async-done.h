#pragma once

#include <functional>
#include <memory>

// The "I am done" callback handed to asynchronous work. Copies share one state; the function
// runs exactly once: at the first call of any copy, or, when no copy is ever called, as the
// last copy goes away (with a warning in the log). So work that throws or forgets to report
// still ends, and whoever waits for it is never stuck. Callable from any thread; the
// function runs on the thread that calls or drops the last copy.
class VqAsyncDone
{
public:
    explicit VqAsyncDone(std::function<void()> function);

    void operator()() const;

private:
    class State;
    std::shared_ptr<State> m_state;
};
