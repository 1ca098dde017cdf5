#pragma once

// The shared state of an OperationQueue, private to operation.cpp and operation-queue.cpp.
// Its worker threads and its operations reach it through shared and weak references, so it
// outlives the queue object while they still need it.

#include "Platform/Foundation/operation.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace platform {

class OperationQueue;

namespace detail {

class OperationQueueCore : public std::enable_shared_from_this<OperationQueueCore>
{
public:
    explicit OperationQueueCore(OperationQueue *owner, const QString &name);

    void add(const std::shared_ptr<Operation> &operation);
    std::shared_ptr<Operation> addBarrier(std::function<void()> block);
    void cancelAll();
    void waitUntilEmpty();
    void shutDown();

    // Called by operations, outside their own locks.
    void operationReadinessChanged(std::uint64_t sequence);
    void operationFinished(std::uint64_t sequence);

    int count() const;
    std::vector<std::shared_ptr<Operation>> operations() const;
    int maxConcurrent() const;
    void setMaxConcurrent(int count);
    bool isSuspended() const;
    void setSuspended(bool suspended);
    QString name() const;
    void setName(const QString &name);
    Operation::QualityOfService quality() const;
    void setQuality(Operation::QualityOfService quality);

    std::uint64_t addCountObserver(std::function<void(int count)> observer);
    void removeCountObserver(std::uint64_t id);

    OperationQueue *owner() const { return m_owner.load(std::memory_order_acquire); }
    static OperationQueueCore *current();

private:
    struct Entry
    {
        std::shared_ptr<Operation> operation;
        bool admitted = false; // set once it also waits for the barrier it was added behind
        bool started = false;
        bool holdsPlace = false; // counts against the concurrency limit until it finishes
    };

    struct CountObserver
    {
        std::uint64_t id;
        std::function<void(int count)> function;
    };
    using CountObserverList = std::vector<CountObserver>;

    // Calls the observers of a snapshot taken under m_lock with the count as it is now;
    // called without the lock.
    void notifyCount(const std::shared_ptr<const CountObserverList> &observers) const;

    int limit() const;
    int threadLimit() const { return limit() + 1; }
    bool hasStartable() const;
    std::shared_ptr<Operation> takeStartable();
    void wakeWorker();
    void work();
    void workerThreadEnded();

    // A worker thread's first thread-local object, so its last destroyed: counts the thread
    // out once the thread-local objects of its operations are gone.
    struct WorkerThreadEnd
    {
        std::shared_ptr<OperationQueueCore> core;
        ~WorkerThreadEnd() { core->workerThreadEnded(); }
    };
    std::vector<std::shared_ptr<Operation>> unstartedOperations() const;

    mutable std::mutex m_lock;
    std::condition_variable m_workAvailable;
    std::condition_variable m_changed;
    std::map<std::uint64_t, Entry> m_entries;
    std::set<std::uint64_t> m_ready;
    std::set<std::uint64_t> m_readyCancelled;
    std::shared_ptr<Operation> m_barrier;
    std::uint64_t m_nextSequence = 1;
    std::shared_ptr<const CountObserverList> m_countObservers; // replaced, never changed
    // Reports are made one at a time, each reading the count it reports: the last report
    // made carries the final count, whatever the order in which threads changed it.
    mutable std::recursive_mutex m_reportLock;
    std::uint64_t m_nextCountObserverId = 1;
    int m_maxConcurrent = -1;
    int m_executing = 0;
    int m_threads = 0;
    // Worker threads not yet ended: they still destroy the thread-local objects their
    // operations made (a script context with its engine, say) after leaving work().
    int m_livingThreads = 0;
    int m_idleThreads = 0;
    bool m_suspended = false;
    bool m_stopping = false;
    QString m_name;
    Operation::QualityOfService m_quality = Operation::QualityOfService::standard;
    std::atomic<OperationQueue *> m_owner;
};

} // namespace detail
} // namespace platform
