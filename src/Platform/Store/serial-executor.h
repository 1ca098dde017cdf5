#pragma once

#include <QString>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

class OperationQueue;

// The queue of one context: runs tasks one at a time, in the order they were posted.
//
// Two kinds exist. The main-thread executor runs its tasks on the Qt main thread from the
// event loop (nested event loops included), and any code running on the main thread counts as
// being on it. A private executor runs its tasks on the thread of an OperationQueue of its own
// that runs one operation at a time.
//
// Waiting without deadlock. runAndWait() from a thread that is not on the executor queues the
// task and blocks until it has run. While it blocks, the waiting thread keeps serving the
// runAndWait() tasks of every executor it is on (the main thread: of the main executor). So a
// chain of waits that comes back to a waiting thread (main waits for a private context whose
// task waits for main) runs to its end instead of locking up. The price is that such a task
// runs nested inside the waiting one; contexts are written to stay consistent when that
// happens. Plain post() tasks are never run nested by a waiting thread.
//
// The one rule left to callers: never block a thread that owns an executor in any other way
// (a mutex held across runAndWait(), a thread join, a condition) while a task of that executor
// may be needed. The main thread waits for background work only through runAndWait() or a
// bounded nested event loop.
class SerialExecutor : public std::enable_shared_from_this<SerialExecutor>
{
public:
    // The executor of the Qt main thread; needs a QCoreApplication.
    static std::shared_ptr<SerialExecutor> mainThread();
    // A new private executor. Its thread starts with the first task and ends after a short
    // idle time; the executor may be destroyed from any thread, its own included.
    static std::shared_ptr<SerialExecutor> createPrivate(const QString &name = {});

    virtual ~SerialExecutor();
    SerialExecutor(const SerialExecutor &) = delete;
    SerialExecutor &operator=(const SerialExecutor &) = delete;

    bool isMainThread() const { return m_main; }
    const QString &name() const { return m_name; }

    // Runs `task` later on the executor. Tasks posted from one thread run in posting order.
    void post(std::function<void()> task);
    // Runs `task` on the executor and returns when it has run; runs it at once when the caller
    // is already on the executor. An exception thrown by the task is rethrown here.
    void runAndWait(const std::function<void()> &task);
    // True while the calling thread runs a task of this executor (for the main executor: while
    // it is the main thread).
    bool isCurrent() const;

private:
    struct Task;
    struct Waiter;
    explicit SerialExecutor(bool main, QString name);

    void enqueue(Task task);
    // Runs the task at the front; false when the queue is empty.
    bool runNext();
    // Takes a waited-for task out of the queue, for a waiting thread that is on this executor.
    bool runNextBlocking();
    void runTask(Task &task);
    void drain();
    static void waitFor(const std::shared_ptr<Waiter> &waiter);

    const bool m_main;
    const QString m_name;
    std::mutex m_lock;
    std::deque<Task> m_tasks;
    bool m_draining = false; // private: a drain operation is queued or running
    std::atomic<void *> m_ownerSlot {nullptr}; // private: where the thread running a task waits
    std::unique_ptr<OperationQueue> m_queue; // private: lends the thread
};

} // namespace platform
