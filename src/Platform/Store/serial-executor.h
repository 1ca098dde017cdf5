#pragma once

#include "Platform/Foundation/main-thread-handover.h"

#include <QString>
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
// Waiting without deadlock. runAndWait() from a thread that is not on the executor is a
// hand-over (main-thread-handover.h): it queues the task and blocks until it has run, and while
// it blocks the waiting thread keeps serving the runAndWait() tasks of every executor it is on
// and, on the main thread, every hand-over to the main thread (blocking queued calls
// included). So a chain of waits that comes back to a waiting thread (main waits for a private
// context whose task waits for main) runs to its end instead of locking up. The price is that
// such a task runs nested inside the waiting one; contexts are written to stay consistent when
// that happens. Plain post() tasks are never run nested by a waiting thread.
//
// The one rule left to callers is the hand-over's: never block a thread that owns an executor
// in any other way (a mutex held across runAndWait(), a thread join, a bare condition) while a
// task of that executor may be needed.
class SerialExecutor : public std::enable_shared_from_this<SerialExecutor>, private WaitedWorkSource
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
    // is already on the executor. An exception thrown by the task is rethrown here. Waiting for
    // the main executor ends with QebQueueError when the application closes down first.
    void runAndWait(const std::function<void()> &task);
    // True while the calling thread runs a task of this executor (for the main executor: while
    // it is the main thread).
    bool isCurrent() const;

    // Tests only: called by runAndWait() after it has taken the owner's wait slot and before it
    // wakes it, so that a test can stall a waiter exactly there. Null (the default) in the
    // program.
    static void setOwnerWakeHookForTesting(void (*hook)());

private:
    struct Task;
    explicit SerialExecutor(bool main, QString name);

    void enqueue(Task task);
    // Takes a waited-for task out of the queue, for a waiting thread that is on this executor.
    bool runNextWaited() override;
    void runTask(Task &task);
    // Runs a task's function as the executor's owner (private: this thread is on it).
    void runOwned(const std::function<void()> &function);
    // Makes the calling thread's slot the owner's; answers the one it replaces.
    WaitSlot *takeOwnerSlot();
    void drain();

    const bool m_main;
    const QString m_name;
    std::mutex m_lock;
    std::deque<Task> m_tasks;
    bool m_draining = false; // private: a drain operation is queued or running
    // private: where the thread running a task waits. Guarded by m_lock, and woken under it: the
    // slot is the owner's thread_local, gone once the owner leaves its task and its thread idles
    // out, so the owner may not leave while a waiter holds the pointer.
    WaitSlot *m_ownerSlot = nullptr;
    std::unique_ptr<OperationQueue> m_queue; // private: lends the thread
};

} // namespace platform
