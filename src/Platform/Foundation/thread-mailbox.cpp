#include "Platform/Foundation/thread-mailbox.h"

#include "Platform/Foundation/sanitizer-handover.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QThread>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {

namespace {

// Starts the watch on the mailbox's thread.
constexpr QEvent::Type watchEvent = QEvent::User;

} // namespace

ThreadMailbox::ThreadMailbox(QThread *thread) : m_wakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    moveToThread(thread);
    if (m_wakeFd < 0)
        return;
    // The notifier belongs to the mailbox's thread, so it is made there; what is posted before
    // keeps the counter up and is drained when it starts watching.
    if (QThread::currentThread() == thread) {
        watchWakeUps();
        return;
    }
    // Qt's event queue carries the mailbox to its thread; see event().
    auto *watch = new QEvent(watchEvent);
    handOver(this);
    QCoreApplication::postEvent(this, watch);
}

bool ThreadMailbox::event(QEvent *event)
{
    takeOver(this); // before the event or a member is touched here
    if (event->type() != watchEvent)
        return QObject::event(event);
    watchWakeUps();
    return true;
}

ThreadMailbox::~ThreadMailbox()
{
    delete m_wakeNotifier;
    if (m_wakeFd >= 0)
        close(m_wakeFd);
}

void ThreadMailbox::watchWakeUps()
{
    m_wakeNotifier = new QSocketNotifier(m_wakeFd, QSocketNotifier::Read, this);
    connect(m_wakeNotifier, &QSocketNotifier::activated, this, &ThreadMailbox::drain);
    drain();
}

void ThreadMailbox::wake()
{
    if (m_wakeFd < 0) {
        QMetaObject::invokeMethod(this, "drain", Qt::QueuedConnection);
        return;
    }
    const std::uint64_t one = 1;
    // Fails only when the counter is at its maximum, which is a wake-up already.
    [[maybe_unused]] const ssize_t written = write(m_wakeFd, &one, sizeof one);
}

ThreadMailbox &ThreadMailbox::mainThread()
{
    // Never deleted: closures may be posted while the process ends.
    static ThreadMailbox *mailbox = new ThreadMailbox(QCoreApplication::instance()->thread());
    return *mailbox;
}

void ThreadMailbox::post(std::function<void()> work)
{
    bool wake = false;
    {
        std::lock_guard locker(m_lock);
        wake = m_pending.empty();
        m_pending.push_back(std::move(work));
    }
    // One wake-up per batch: drain() takes everything that is there when it runs.
    if (wake)
        this->wake();
}

void ThreadMailbox::drain()
{
    if (m_wakeFd >= 0) {
        // Reset before taking the batch: a post after this wakes the loop again.
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t read = ::read(m_wakeFd, &count, sizeof count);
    }
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard locker(m_lock);
        batch.swap(m_pending);
    }
    for (auto &work : batch)
        work();
}

bool isMainThread()
{
    // The application object is made on the process's first thread (in main()), whose thread
    // id is the process id. Asking Qt instead would make a thread object of Qt's for every
    // worker thread that asks, behind the thread checker's back.
    return gettid() == getpid();
}

} // namespace platform
