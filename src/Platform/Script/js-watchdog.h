#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace platform {

// A thread that runs `expire` when an armed deadline passes before it is disarmed: the time
// budget of script runs. `expire` runs on the watchdog's thread with the watchdog's lock held,
// so that it never runs after disarm() returned; it must only set flags and post, never wait.
class JSWatchdog
{
public:
    explicit JSWatchdog(std::function<void()> expire);
    ~JSWatchdog();
    JSWatchdog(const JSWatchdog &) = delete;
    JSWatchdog &operator=(const JSWatchdog &) = delete;

    // Replaces any deadline that is armed.
    void arm(std::chrono::steady_clock::time_point deadline);
    // Ends the armed deadline; answers whether it had passed (and `expire` ran) before.
    bool disarm();

private:
    void run();

    std::function<void()> m_expire;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::optional<std::chrono::steady_clock::time_point> m_deadline;
    bool m_expired = false;
    bool m_stopping = false;
    std::thread m_thread; // last: starts when the rest is ready
};

} // namespace platform
