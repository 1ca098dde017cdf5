/*
 * Collapses bursts of requests through one mutex-guarded state: the last requested action, the
 * ticket of the pending wait and the count of running actions. debounce() stores the action and,
 * if nothing runs, schedule() starts a timer on the main thread. When it ends, expire() leads to
 * fire(), directly or over the serial queue, and fire() passes the action to start().
 * actionEnded() schedules again if an action was kept meanwhile. Actions are called without the
 * lock held, so they can make requests themselves.
 */
#include "Libs/Extensions/debounce-state.h"

#include "Platform/Foundation/main-thread-handover.h"
#include "Platform/Foundation/operation-queue.h"
#include "Platform/Foundation/thread-mailbox.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <cmath>

// Rounds up to whole milliseconds, so a tiny positive interval still waits: 0.0004 s becomes 1 ms.
// A negative interval becomes 0.
VqDebounceState::VqDebounceState(double intervalSeconds, Runs runs)
    : m_interval(std::max<std::int64_t>(0, std::llround(std::ceil(intervalSeconds * 1000.0))))
{
    if (runs == Runs::onSerialQueue) {
        m_queue = std::make_unique<platform::OperationQueue>(QStringLiteral("vq.debouncer"));
        m_queue->setMaxConcurrentOperationCount(1);
    }
}

VqDebounceState::~VqDebounceState() = default;

void VqDebounceState::debounce(Action action)
{
    std::optional<Action> replaced; // outlives the lock: a closure's captures may call back
    std::lock_guard locker(m_lock);
    if (m_disposed)
        return;
    replaced = std::exchange(m_lastAction, std::move(action));
    // While an action runs the request is only stored; actionEnded() starts its wait.
    if (m_running == 0)
        schedule();
}

void VqDebounceState::runNow(Action action)
{
    std::optional<Action> now;
    {
        std::lock_guard locker(m_lock);
        if (m_disposed)
            return;
        if (m_running == 0)
            m_waitTicket = 0;
        m_lastAction = std::move(action);
        now = std::exchange(m_lastAction, std::nullopt);
        ++m_running;
        m_startingThread = std::this_thread::get_id();
    }
    start(std::move(*now));
}

void VqDebounceState::cancel()
{
    std::optional<Action> dropped;
    std::lock_guard locker(m_lock);
    m_waitTicket = 0;
    dropped = std::exchange(m_lastAction, std::nullopt);
}

void VqDebounceState::dispose()
{
    std::optional<Action> dropped;
    std::unique_lock locker(m_lock);
    m_disposed = true;
    m_waitTicket = 0;
    dropped = std::exchange(m_lastAction, std::nullopt);
    // The calling thread may itself be inside an action's start; waiting for that start to return
    // would then block forever.
    const auto self = std::this_thread::get_id();
    platform::waitServing(locker, m_startReturned, [&] {
        return m_startingThread == std::thread::id() || m_startingThread == self;
    });
}

// With m_lock held. A new ticket makes every earlier wait stale; a stale wait that ends does
// nothing.
void VqDebounceState::schedule()
{
    const std::uint64_t ticket = ++m_lastTicket;
    m_waitTicket = ticket;
    // Weak pointers keep a pending timer from prolonging the state's life. They need the state to
    // be owned by a shared_ptr; otherwise they are empty and no wait ever fires.
    const auto startTimer = [weak = weak_from_this(), ticket, interval = m_interval] {
        QTimer::singleShot(interval, Qt::PreciseTimer, QCoreApplication::instance(),
                           [weak, ticket] {
                               if (const auto self = weak.lock())
                                   self->expire(ticket);
                           });
    };
    if (platform::isMainThread())
        startTimer();
    else
        platform::ThreadMailbox::mainThread().post(startTimer);
}

void VqDebounceState::expire(std::uint64_t ticket)
{
    if (!m_queue) {
        fire(ticket);
        return;
    }
    m_queue->addOperation([weak = weak_from_this(), ticket] {
        if (const auto self = weak.lock())
            self->fire(ticket);
    });
}

void VqDebounceState::fire(std::uint64_t ticket)
{
    std::optional<Action> action;
    {
        std::lock_guard locker(m_lock);
        // The ticket is checked here, under the lock, because a cancel() or a newer wait can come
        // between the timer's end and this call, above all while the operation sits in the queue.
        if (ticket != m_waitTicket)
            return;
        m_waitTicket = 0;
        if (m_disposed || !m_lastAction)
            return;
        action = std::exchange(m_lastAction, std::nullopt);
        ++m_running;
        m_startingThread = std::this_thread::get_id();
    }
    start(std::move(*action));
}

// Runs the start of an action that has been counted as running, with m_startingThread set.
void VqDebounceState::start(Action action)
{
    action(VqAsyncDone([weak = weak_from_this()] {
        if (const auto self = weak.lock())
            self->actionEnded();
    }));
    // Destroys this closure and its captures while the start still counts as running, so a
    // dispose() waiting on another thread returns only afterwards.
    action = nullptr;
    {
        std::lock_guard locker(m_lock);
        m_startingThread = std::thread::id();
    }
    m_startReturned.notify_all();
}

void VqDebounceState::actionEnded()
{
    std::lock_guard locker(m_lock);
    --m_running;
    if (m_running == 0 && m_lastAction && !m_disposed)
        schedule();
}
