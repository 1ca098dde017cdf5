#include "Platform/Store/serial-executor.h"

#include "Platform/QebKit/qeb-log.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>
#include <vector>

namespace platform {

struct SerialExecutor::Waiter
{
    bool done = false; // under waitLock
    std::exception_ptr error;
};

struct SerialExecutor::Task
{
    std::function<void()> function;
    std::shared_ptr<Waiter> waiter; // set for runAndWait(): someone blocks on it
};

namespace {

// One lock and condition for every blocked runAndWait(): waits are rare and short, and a
// single generation count makes "nothing to serve, go to sleep" free of lost wake-ups.
std::mutex waitLock;
std::condition_variable waitChanged;
std::uint64_t waitGeneration = 0; // under waitLock; bumped by every blocking post and completion

void signalWaiters()
{
    {
        std::lock_guard lock(waitLock);
        ++waitGeneration;
    }
    waitChanged.notify_all();
}

// The private executors whose tasks the calling thread is running, innermost last.
thread_local std::vector<SerialExecutor *> runningExecutors;

constexpr auto idleTime = std::chrono::milliseconds(200);

bool onMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

SerialExecutor::SerialExecutor(bool main, QString name) : m_main(main), m_name(std::move(name)) { }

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
        return onMainThread();
    return std::find(runningExecutors.begin(), runningExecutors.end(), this)
        != runningExecutors.end();
}

void SerialExecutor::post(std::function<void()> task)
{
    enqueue(Task{std::move(task), nullptr});
}

void SerialExecutor::runAndWait(const std::function<void()> &task)
{
    if (isCurrent()) {
        task();
        return;
    }
    auto waiter = std::make_shared<Waiter>();
    // The caller's function outlives the wait, so the task may refer to it.
    enqueue(Task{[&task] { task(); }, waiter});
    waitFor(waiter);
    if (waiter->error)
        std::rethrow_exception(waiter->error);
}

void SerialExecutor::enqueue(Task task)
{
    const bool blocking = task.waiter != nullptr;
    bool startWorker = false;
    {
        std::lock_guard lock(m_lock);
        m_tasks.push_back(std::move(task));
        if (!m_main && !m_workerRunning) {
            m_workerRunning = true;
            startWorker = true;
        }
    }
    if (m_main) {
        // One event per task: nested event loops run them as well.
        std::weak_ptr<SerialExecutor> self = weak_from_this();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self] {
                if (auto executor = self.lock())
                    executor->runNext();
            },
            Qt::QueuedConnection);
    } else if (startWorker) {
        std::thread([self = shared_from_this()] { self->workerLoop(); }).detach();
    } else {
        m_workAvailable.notify_one();
    }
    if (blocking)
        signalWaiters();
}

void SerialExecutor::workerLoop()
{
    for (;;) {
        Task task;
        {
            std::unique_lock lock(m_lock);
            if (!m_workAvailable.wait_for(lock, idleTime, [this] { return !m_tasks.empty(); })) {
                m_workerRunning = false;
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
    if (!m_main)
        runningExecutors.push_back(this);
    std::exception_ptr error;
    try {
        task.function();
    } catch (...) {
        error = std::current_exception();
    }
    if (!m_main)
        runningExecutors.pop_back();
    if (task.waiter) {
        {
            std::lock_guard lock(waitLock);
            task.waiter->error = error;
            task.waiter->done = true;
            ++waitGeneration;
        }
        waitChanged.notify_all();
    } else if (error) {
        QString what = QStringLiteral("unknown exception");
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            what = QString::fromUtf8(e.what());
        } catch (...) {
        }
        QebLog::sharedObject().logLevel(1, __FILE__, __func__, __LINE__, std::nullopt,
                                        QStringLiteral("Task on queue \"%1\" failed: %2")
                                            .arg(m_name, what));
    }
}

void SerialExecutor::waitFor(const std::shared_ptr<Waiter> &waiter)
{
    const bool main = onMainThread();
    std::unique_lock lock(waitLock);
    while (!waiter->done) {
        const std::uint64_t seen = waitGeneration;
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
        waitChanged.wait(lock, [&] { return waiter->done || waitGeneration != seen; });
    }
}

} // namespace platform
