#include "Platform/Store/serial-executor.h"

#include "Platform/Foundation/operation-queue.h"
#include "Platform/Foundation/qeb-log.h"
#include "Platform/Foundation/thread-mailbox.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <vector>

namespace platform {

namespace {

// Where a blocked thread sleeps. Its own task finishing, or a task it could serve arriving,
// bumps the generation and wakes exactly this thread.
struct WaitSlot
{
    std::mutex lock;
    std::condition_variable changed;
    std::uint64_t generation = 0;

    // Notifies under the lock: the slot may be thread_local, and its thread may end (and
    // destroy it) as soon as it sees the change, so nothing may touch it after the unlock.
    void signal()
    {
        std::lock_guard guard(lock);
        ++generation;
        changed.notify_all();
    }
};

WaitSlot mainThreadSlot;
thread_local WaitSlot threadSlot;

WaitSlot &currentSlot()
{
    return isMainThread() ? mainThreadSlot : threadSlot;
}

} // namespace

struct SerialExecutor::Waiter
{
    WaitSlot *slot = nullptr; // the waiting thread's
    bool done = false; // under slot->lock
    std::exception_ptr error;
};

struct SerialExecutor::Task
{
    std::function<void()> function;
    std::shared_ptr<Waiter> waiter; // set for runAndWait(): someone blocks on it
};

namespace {

// The private executors whose tasks the calling thread is running, innermost last.
thread_local std::vector<SerialExecutor *> runningExecutors;

} // namespace

SerialExecutor::SerialExecutor(bool main, QString name) : m_main(main), m_name(std::move(name))
{
    if (!m_main) {
        // The queue lends a thread while there is work and lets it go when idle.
        m_queue = std::make_unique<OperationQueue>(m_name);
        m_queue->setMaxConcurrentOperationCount(1);
    }
}

SerialExecutor::~SerialExecutor() = default;

std::shared_ptr<SerialExecutor> SerialExecutor::mainThread()
{
    static const std::shared_ptr<SerialExecutor> executor(
        new SerialExecutor(true, QStringLiteral("main")));
    return executor;
}

std::shared_ptr<SerialExecutor> SerialExecutor::createPrivate(const QString &name)
{
    return std::shared_ptr<SerialExecutor>(new SerialExecutor(false, name));
}

bool SerialExecutor::isCurrent() const
{
    if (m_main)
        return platform::isMainThread();
    return std::find(runningExecutors.begin(), runningExecutors.end(), this)
        != runningExecutors.end();
}

void SerialExecutor::post(std::function<void()> task)
{
    enqueue(Task {std::move(task), nullptr});
}

void SerialExecutor::runAndWait(const std::function<void()> &task)
{
    if (isCurrent()) {
        task();
        return;
    }
    auto waiter = std::make_shared<Waiter>();
    waiter->slot = &currentSlot();
    // The caller's function outlives the wait, so the task may refer to it.
    enqueue(Task {[&task] { task(); }, waiter});
    waitFor(waiter);
    if (waiter->error)
        std::rethrow_exception(waiter->error);
}

void SerialExecutor::enqueue(Task task)
{
    const bool blocking = task.waiter != nullptr;
    bool startDrain = false;
    {
        std::lock_guard lock(m_lock);
        m_tasks.push_back(std::move(task));
        if (!m_main && !m_draining) {
            m_draining = true;
            startDrain = true;
        }
    }
    if (m_main) {
        // Each wake-up runs whatever is queued, so a task that spins a nested event loop does
        // not hold back the tasks after it: the next wake-up inside that loop runs them.
        std::weak_ptr<SerialExecutor> self = weak_from_this();
        ThreadMailbox::mainThread().post([self] {
            if (auto executor = self.lock())
                while (executor->runNext()) { }
        });
    } else if (startDrain) {
        m_queue->addOperation([self = shared_from_this()] { self->drain(); });
    }
    if (blocking) {
        // The thread that is on this executor may be blocked in a wait of its own: it serves
        // this task from there.
        WaitSlot *owner = m_main ? &mainThreadSlot : static_cast<WaitSlot *>(m_ownerSlot.load());
        if (owner)
            owner->signal();
    }
}

void SerialExecutor::drain()
{
    for (;;) {
        Task task;
        {
            std::lock_guard lock(m_lock);
            if (m_tasks.empty()) {
                m_draining = false;
                return;
            }
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        runTask(task);
    }
}

bool SerialExecutor::runNext()
{
    Task task;
    {
        std::lock_guard lock(m_lock);
        if (m_tasks.empty())
            return false;
        task = std::move(m_tasks.front());
        m_tasks.pop_front();
    }
    runTask(task);
    return true;
}

bool SerialExecutor::runNextBlocking()
{
    Task task;
    {
        std::lock_guard lock(m_lock);
        const auto it = std::find_if(m_tasks.begin(), m_tasks.end(),
                                     [](const Task &t) { return t.waiter != nullptr; });
        if (it == m_tasks.end())
            return false;
        task = std::move(*it);
        m_tasks.erase(it);
    }
    runTask(task);
    return true;
}

void SerialExecutor::runTask(Task &task)
{
    void *previousOwner = nullptr;
    if (!m_main) {
        runningExecutors.push_back(this);
        previousOwner = m_ownerSlot.exchange(&threadSlot);
    }
    std::exception_ptr error;
    try {
        task.function();
    } catch (...) {
        error = std::current_exception();
    }
    if (!m_main) {
        runningExecutors.pop_back();
        m_ownerSlot.store(previousOwner);
    }
    if (task.waiter) {
        WaitSlot &slot = *task.waiter->slot;
        std::lock_guard lock(slot.lock); // notify inside: see WaitSlot::signal
        task.waiter->error = error;
        task.waiter->done = true;
        ++slot.generation;
        slot.changed.notify_all();
    } else if (error) {
        QString what = QStringLiteral("unknown exception");
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            what = QString::fromUtf8(e.what());
        } catch (...) { }
        QebLog::sharedObject().logLevel(
            1, __FILE__, __func__, __LINE__, std::nullopt,
            QStringLiteral("Task on queue \"%1\" failed: %2").arg(m_name, what));
    }
}

void SerialExecutor::waitFor(const std::shared_ptr<Waiter> &waiter)
{
    const bool main = platform::isMainThread();
    WaitSlot &slot = *waiter->slot;
    std::unique_lock lock(slot.lock);
    while (!waiter->done) {
        const std::uint64_t seen = slot.generation;
        lock.unlock();
        // Serve what is waited for on the executors this thread is on, innermost first. A task
        // served here changes the list while it runs, so walk a copy.
        const std::vector<SerialExecutor *> owned = runningExecutors;
        bool served = false;
        for (auto it = owned.rbegin(); !served && it != owned.rend(); ++it)
            served = (*it)->runNextBlocking();
        if (!served && main)
            served = mainThread()->runNextBlocking();
        lock.lock();
        if (served)
            continue;
        slot.changed.wait(lock, [&] { return waiter->done || slot.generation != seen; });
    }
}

} // namespace platform
