#pragma once

#include <QObject>
#include <deque>
#include <functional>
#include <mutex>

class QThread;

namespace platform {

// Hands closures from any thread to the thread that the mailbox lives on, where its event
// loop runs them later, in the order they were posted (also when posted from that thread).
//
// Qt's queued calls would do the same, but they synchronise through futexes that the
// thread sanitizer cannot see, so every closure handed over that way looks like a race. Here
// the closures pass under a lock of ours, and only a bare wake-up goes through Qt.
class ThreadMailbox : public QObject
{
    Q_OBJECT
public:
    // Created on the calling thread and moved to `thread`. Delete with deleteLater();
    // closures still waiting are dropped.
    explicit ThreadMailbox(QThread *thread);
    ~ThreadMailbox() override;

    // The mailbox of the main thread, made at first use; needs the application object.
    static ThreadMailbox &mainThread();

    void post(std::function<void()> work);

private:
    Q_INVOKABLE void drain();

    std::mutex m_lock;
    std::deque<std::function<void()>> m_pending;
};

// Whether the caller runs on the application's main thread.
bool isMainThread();

} // namespace platform
