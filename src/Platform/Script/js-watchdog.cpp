/*
 * Keeps one thread asleep until the armed deadline, then interrupts the engine and calls the wake
 * function. arm() and disarm() change the deadline under the lock, and the thread looks at it
 * afresh after every wakeup, so a spurious or outdated one does no harm. Each armed deadline fires
 * at most once.
 */
#include "Platform/Script/js-watchdog.h"

#include <QJSEngine>
#include <utility>

namespace platform {

JSWatchdog::JSWatchdog(QJSEngine *engine, std::function<void()> wake)
    : m_engine(engine), m_wake(std::move(wake)), m_thread([this] { run(); })
{ }

JSWatchdog::~JSWatchdog()
{
    {
        std::lock_guard locker(m_lock);
        m_stopping = true;
    }
    m_changed.notify_one();
    m_thread.join();
}

void JSWatchdog::arm(std::chrono::steady_clock::time_point deadline)
{
    {
        std::lock_guard locker(m_lock);
        m_deadline = deadline;
        m_expired = false;
    }
    m_changed.notify_one();
}

bool JSWatchdog::disarm()
{
    std::lock_guard locker(m_lock);
    m_deadline.reset();
    return std::exchange(m_expired, false);
}

void JSWatchdog::run()
{
    std::unique_lock locker(m_lock);
    while (!m_stopping) {
        if (!m_deadline) {
            m_changed.wait(locker);
            continue;
        }
        if (std::chrono::steady_clock::now() < *m_deadline) {
            m_changed.wait_until(locker, *m_deadline);
            continue;
        }
        m_deadline.reset();
        m_expired = true;
        // Only a flag of the engine, which any thread may set.
        m_engine->setInterrupted(true);
        // Released so that the wake function can block, or call arm() or disarm(), without a
        // deadlock.
        locker.unlock();
        m_wake();
        locker.lock();
    }
}

} // namespace platform
