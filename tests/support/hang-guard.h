#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace testenv {

// Ends the test process with a message when the scope has not been left within `limit`: a
// deadlock then fails at once, naming what hung, instead of when ctest's time runs out.
class HangGuard
{
public:
    explicit HangGuard(std::string what, std::chrono::seconds limit = std::chrono::seconds(60))
        : m_what(std::move(what)), m_watch([this, limit] {
              std::unique_lock lock(m_lock);
              if (!m_left.wait_for(lock, limit, [this] { return m_done; })) {
                  std::fprintf(stderr, "Hung: %s\n", m_what.c_str());
                  std::abort();
              }
          })
    { }
    ~HangGuard()
    {
        {
            std::lock_guard lock(m_lock);
            m_done = true;
        }
        m_left.notify_all();
        m_watch.join();
    }
    HangGuard(const HangGuard &) = delete;
    HangGuard &operator=(const HangGuard &) = delete;

private:
    std::string m_what;
    std::mutex m_lock;
    std::condition_variable m_left;
    bool m_done = false;
    std::thread m_watch;
};

} // namespace testenv
