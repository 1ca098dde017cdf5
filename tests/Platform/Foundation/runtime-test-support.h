#pragma once

// Helpers of the tests of the threaded runtime pieces (queues, notifications, debouncers).
#include <QString>
#include <QStringList>
#include <QTest>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <ostream>

namespace runtimetest {

// Work that waits here stays put until the test opens the gate.
class Gate
{
public:
    // Notifies under the lock, so that a waiter that then destroys the gate cannot do so
    // while this call still uses it.
    void open()
    {
        std::lock_guard locker(m_lock);
        m_open = true;
        m_changed.notify_all();
    }

    void wait()
    {
        std::unique_lock locker(m_lock);
        m_changed.wait(locker, [this] { return m_open; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_open = false;
};

// Spins the event loop until `condition` holds; false after a generous limit.
inline bool eventually(const std::function<bool()> &condition, int limitMs = 20000)
{
    return QTest::qWaitFor(condition, limitMs);
}

} // namespace runtimetest

#if defined(__SANITIZE_THREAD__)
// Qt, GLib and the C library are not built with the sanitizer, and their locks (Qt's futexes,
// the C library's own) are invisible to it, so the allocations, time-zone reads and
// descriptor calls they make across threads look unordered. The sanitizer is told to ignore
// calls made from libraries it did not instrument; every access made by our own code is
// still checked. Weak, as more than one file includes it.
extern "C" __attribute__((weak)) const char *__tsan_default_options()
{
    return "ignore_noninstrumented_modules=1";
}
#endif

// Readable failure messages for texts and lists of texts.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList &list, std::ostream *out)
{
    *out << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}
