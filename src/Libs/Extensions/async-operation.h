#pragma once

#include "Libs/Extensions/async-done.h"
#include "Platform/Foundation/operation.h"

#include <atomic>

// Base of the operations whose work is asynchronous (the sync pass, the generated PDF). A
// subclass supplies only mainAsync(); the operation is executing from start() until the work
// reports that it is done, and then finished.
//
// State changes are posted, in the platform's order, synchronously on the thread that makes
// the change: the queue's worker for the start, whichever thread completes the work for the
// end. They are not moved to the main thread: the queue learns from the "isFinished" change
// that the operation has ended, and if that needed the main thread, a main thread waiting
// for the queue (closing a library) could never see it. Observers that need the main thread
// forward to it themselves.
class VqAsyncOperation : public platform::Operation
{
public:
    enum class State { ready, executing, finished };
    static QLatin1StringView rawValue(State state);
    // "is" and the raw value with a capital: the observable key of the state.
    static KeyPath keyPath(State state);

    VqAsyncOperation();

    State state() const { return m_state.load(std::memory_order_acquire); }

    bool isReady() const override;
    bool isExecuting() const override;
    bool isFinished() const override;
    // Starts mainAsync() on the calling thread, or finishes at once when cancelled.
    void start() override;
    // Never used; reaching it stops the process.
    void main() final;

protected:
    // The work. Runs on the thread that called start() (a worker of the operation's queue)
    // and may return before the work is done: the operation stays executing until `done` is
    // called, from any thread, or its last copy is dropped (an exception leaving
    // mainAsync() drops it). Cancelling does not stop it; the work looks at isCancelled().
    // The base version stops the process.
    virtual void mainAsync(VqAsyncDone done);

private:
    void changeState(State next);

    std::atomic<State> m_state {State::ready};
    std::atomic<bool> m_started {false};
};
