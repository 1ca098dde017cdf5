/*
 * Runs a completion once: all copies point to one State, whose atomic flag decides which call runs
 * the function and whose destructor runs it if none did.
 */
#include "Libs/Extensions/async-done.h"

#include "Libs/LoggingCommon/logger.h"

#include <atomic>
#include <utility>

class VqAsyncDone::State
{
public:
    explicit State(std::function<void()> function) : m_function(std::move(function)) { }

    ~State()
    {
        if (m_called.load(std::memory_order_acquire))
            return;
        vqLog().warning(QStringLiteral("#async completion dropped without being called"));
        run();
    }

    void call()
    {
        // Of several threads calling together, exchange() lets a single one see false.
        if (!m_called.exchange(true, std::memory_order_acq_rel))
            run();
    }

private:
    void run()
    {
        // Taking the function out releases its captures right after the call, not with the last
        // copy.
        if (m_function)
            std::exchange(m_function, nullptr)();
    }

    std::function<void()> m_function;
    std::atomic<bool> m_called {false};
};

VqAsyncDone::VqAsyncDone(std::function<void()> function)
    : m_state(std::make_shared<State>(std::move(function)))
{ }

void VqAsyncDone::operator()() const
{
    m_state->call();
}
