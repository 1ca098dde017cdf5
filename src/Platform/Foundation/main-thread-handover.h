#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

// The one way a thread hands work to another thread and blocks until it has run (the program's
// rule for it is stated once, in Libs/Extensions/main-thread.h).
//
// A thread that blocks this way keeps serving what other threads hand to it and wait for: the
// waited-for tasks of every serial executor whose task it is running (WaitedWorkSource) and,
// on the main thread, every hand-over to the main thread. So a chain of waits that comes back
// to a waiting thread runs to its end. Such work runs nested inside the waiting work; code
// that hands work over is written to stay consistent when that happens. Work posted without a
// waiting sender is never run nested.

// Where one thread sleeps while it waits. Work it waits for finishing, or work it could serve
// arriving, bumps the generation and wakes it.
class WaitSlot
{
public:
    // The calling thread's slot; the main thread's outlives every thread.
    static WaitSlot &current();
    static WaitSlot &mainThread();

    void signal();

private:
    friend class Handover;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::uint64_t m_generation = 0;
};

// A queue of work that other threads wait for, served by the thread that owns it while that
// thread waits itself (a private serial executor is one).
class WaitedWorkSource
{
public:
    // Runs one piece of waited-for work; false when there is none.
    virtual bool runNextWaited() = 0;

protected:
    ~WaitedWorkSource() = default;
};

// While alive, the calling thread serves `source` in each of its waits (innermost scope first).
class ServingScope
{
public:
    explicit ServingScope(WaitedWorkSource &source);
    ~ServingScope();
    ServingScope(const ServingScope &) = delete;
    // Whether the calling thread is inside a scope of `source`.
    static bool isServing(const WaitedWorkSource &source);
    ServingScope &operator=(const ServingScope &) = delete;
};

// One piece of work handed over, as its sender and its receiver see it. Made by the sender on
// its own thread; the state is guarded by the sender's wait slot.
class Handover
{
public:
    Handover() : m_sender(&WaitSlot::current()) { }

    // Receiver: runs `work` unless the sender gave up waiting, then wakes the sender. An
    // exception thrown by the work is kept for the sender.
    void run(const std::function<void()> &work);

    // Sender: blocks until the work has run, serving meanwhile (see the rule above). While the
    // work has not started, `giveUp` (when set) is asked every 100 ms; true ends the wait with
    // false, and the work will not run. Rethrows the work's exception.
    bool wait(const std::function<bool()> &giveUp = {});

private:
    WaitSlot *const m_sender;
    bool m_started = false;
    bool m_finished = false;
    bool m_abandoned = false;
    std::exception_ptr m_error;
};

// Serves one piece of waited-for work that the calling thread can run: of the sources it is
// serving, then, on the main thread, a hand-over to it. False when there was none.
bool serveWaitedWork();

// Waits on `condition` until `done` holds, as condition.wait(lock, done) does, but a thread
// that others may hand work to (the main thread, a thread running a serial executor's task)
// keeps serving that work meanwhile, looking for it at least every 5 ms.
void waitServing(std::unique_lock<std::mutex> &lock, std::condition_variable &condition,
                 const std::function<bool()> &done);

// The hand-over to the main thread (the thread of the application object; before one exists,
// the process's first thread).
class MainThreadHandover
{
public:
    enum class Outcome {
        ran,
        // The application is closing down or was destroyed before the work started: the work
        // did not run, so the sender does not wait for ever.
        mainThreadGone,
    };

    // Runs `work` on the main thread and returns when it has run: at once on the main thread;
    // on the calling thread when no application object exists (there is no main loop to hand
    // it to); else handed over, and run there by an event loop (the application's, a nested
    // one, a modal dialog's) or by a wait of the main thread. Rethrows the work's exception.
    static Outcome runAndWait(const std::function<void()> &work);

    // Main thread: runs one waiting hand-over; false when none waits.
    static bool runNextWaited();
};

} // namespace platform
