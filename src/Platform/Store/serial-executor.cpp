#include "Platform/Store/serial-executor.h"

#include "Platform/Foundation/operation-queue.h"
#include "Platform/Foundation/qeb-log.h"
#include "Platform/Foundation/thread-mailbox.h"
#include "Platform/QebKit/qeb-queue.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

namespace platform {

namespace {
std::atomic<void (*)()> ownerWakeHook {nullptr};
} // namespace

struct SerialExecutor::Task
{
    std::function<void()> function;
    std::shared_ptr<Handover> waiter; // set for runAndWait(): someone blocks on it
};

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

void SerialExecutor::setOwnerWakeHookForTesting(void (*hook)())
{
    ownerWakeHook.store(hook);
}

bool SerialExecutor::isCurrent() const
{
    if (m_main)
        return platform::isMainThread();
    return ServingScope::isServing(*this);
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
    if (m_main) {
        if (MainThreadHandover::runAndWait(task) == MainThreadHandover::Outcome::mainThreadGone)
            throw QebQueueError::mainThreadGone();
        return;
    }
    auto waiter = std::make_shared<Handover>();
    // The caller's function outlives the wait, so the task may refer to it.
    enqueue(Task {[&task] { task(); }, waiter});
    // The thread that is on this executor may be blocked in a wait of its own: it serves this
    // task from there. Woken under the lock, which the owner needs to leave its task.
    {
        std::lock_guard lock(m_lock);
        if (m_ownerSlot) {
            if (const auto hook = ownerWakeHook.load())
                hook();
            m_ownerSlot->signal();
        }
    }
    waiter->wait();
}

void SerialExecutor::enqueue(Task task)
{
    if (m_main) {
        // Through the main thread's mailbox, which keeps the order of everything posted to it.
        ThreadMailbox::mainThread().post(
            [self = shared_from_this(), task = std::move(task)]() mutable { self->runTask(task); });
        return;
    }
    bool startDrain = false;
    {
        std::lock_guard lock(m_lock);
        m_tasks.push_back(std::move(task));
        if (!m_draining) {
            m_draining = true;
            startDrain = true;
        }
    }
    if (startDrain)
        m_queue->addOperation([self = shared_from_this()] { self->drain(); });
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

bool SerialExecutor::runNextWaited()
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
    if (task.waiter) {
        task.waiter->run([&] { runOwned(task.function); });
        return;
    }
    try {
        runOwned(task.function);
    } catch (...) {
        QString what = QStringLiteral("unknown exception");
        try {
            throw;
        } catch (const std::exception &e) {
            what = QString::fromUtf8(e.what());
        } catch (...) { }
        QebLog::sharedObject().logLevel(
            1, __FILE__, __func__, __LINE__, std::nullopt,
            QStringLiteral("Task on queue \"%1\" failed: %2").arg(m_name, what));
    }
}

WaitSlot *SerialExecutor::takeOwnerSlot()
{
    std::lock_guard lock(m_lock);
    return std::exchange(m_ownerSlot, &WaitSlot::current());
}

void SerialExecutor::runOwned(const std::function<void()> &function)
{
    if (m_main) {
        function();
        return;
    }
    // While the task runs, this thread is on the executor: waits inside it serve its
    // waited-for tasks, and senders wake this thread's slot.
    struct Owner
    {
        SerialExecutor &executor;
        WaitSlot *previous;
        ServingScope serving;
        explicit Owner(SerialExecutor &e) : executor(e), previous(e.takeOwnerSlot()), serving(e) { }
        ~Owner()
        {
            std::lock_guard lock(executor.m_lock);
            executor.m_ownerSlot = previous;
        }
    } owner(*this);
    function();
}

} // namespace platform
