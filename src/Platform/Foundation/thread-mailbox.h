#pragma once

#include <QObject>
#include <deque>
#include <functional>
#include <mutex>

class QSocketNotifier;
class QThread;

namespace platform {

// Hands closures from any thread to the thread that the mailbox lives on, where its event
// loop runs them later, in the order they were posted (also when posted from that thread).
//
// Qt's queued calls would do the same, but they synchronise through futexes that the
// thread sanitizer cannot see, so every closure handed over that way looks like a race, and so
// does Qt's own event list when two threads post to it at once. Here the closures pass under a
// lock of ours, and the wake-up is an event counter that the thread's event loop watches, so
// posting from another thread never enters Qt's event list.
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

protected:
    bool event(QEvent *event) override;

private:
    Q_INVOKABLE void drain();
    // On the mailbox's thread: watches the wake-up counter from there.
    void watchWakeUps();
    void wake();

    std::mutex m_lock;
    std::deque<std::function<void()>> m_pending;
    const int m_wakeFd; // the event counter; -1 when none could be made: Qt's queue wakes then
    QSocketNotifier *m_wakeNotifier = nullptr;
};

// Whether the caller runs on the application's main thread.
bool isMainThread();

} // namespace platform
