#include "Platform/Foundation/thread-mailbox.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <unistd.h>

namespace platform {

ThreadMailbox::ThreadMailbox(QThread *thread)
{
    moveToThread(thread);
}

ThreadMailbox::~ThreadMailbox() = default;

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
        QMetaObject::invokeMethod(this, "drain", Qt::QueuedConnection);
}

void ThreadMailbox::drain()
{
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
    if (const QCoreApplication *application = QCoreApplication::instance())
        return QThread::currentThread() == application->thread();
    return gettid() == getpid(); // before the application object: the process's first thread
}

} // namespace platform
