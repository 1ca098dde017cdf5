#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

class QJSEngine;

namespace platform {

// A thread that interrupts the engine when an armed deadline passes before it is disarmed:
// the time budget of script runs. The interruption is set under the watchdog's lock, so it
// never happens after disarm() returned; `wake` runs after it, without the lock, on the
// watchdog's thread.
class JSWatchdog
{
public:
    JSWatchdog(QJSEngine *engine, std::function<void()> wake);
    ~JSWatchdog();
    JSWatchdog(const JSWatchdog &) = delete;
    JSWatchdog &operator=(const JSWatchdog &) = delete;

    // Replaces any deadline that is armed.
    void arm(std::chrono::steady_clock::time_point deadline);
    // Ends the armed deadline; answers whether it had passed (and the engine was interrupted)
    // before.
    bool disarm();

private:
    void run();

    QJSEngine *m_engine;
    std::function<void()> m_wake;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::optional<std::chrono::steady_clock::time_point> m_deadline;
    bool m_expired = false;
    bool m_stopping = false;
    std::thread m_thread; // last: starts when the rest is ready
};

} // namespace platform
