/*
 * Runs shared operations on detached worker threads that are made on demand and end when idle.
 * Adding an operation files it under a rising sequence number; once it is admitted and ready, that
 * number goes into one of two ordered sets, from which a worker takes the lowest and starts the
 * operation. When the operation reports its end, its entry is removed, any place it held is freed
 * and another worker may be woken. Entries, ready sets, thread counters and settings share one
 * mutex, released before an operation is started or cancelled and before a count observer runs.
 * The public queue class forwards to this shared core, and its destructor shuts the core down.
 */
#include "Platform/Foundation/operation-queue.h"

#include "Platform/Foundation/main-thread-handover.h"
#include "Platform/Foundation/operation-queue-core.h"
#include "Platform/Foundation/qeb-log.h"

#include <chrono>
#include <exception>
#include <system_error>
#include <thread>

namespace platform {

namespace {

constexpr int kDefaultWidth = 64;
// A worker without work for this long ends; the next work makes a new one.
constexpr std::chrono::seconds kIdleTimeout {2};

// Set by work() for as long as the worker loop runs. waitUntilEmpty() and shutDown() compare it
// with their own core to notice a call from one of the queue's own operations, which would
// otherwise wait for itself.
thread_local detail::OperationQueueCore *tlCurrentCore = nullptr;

void logLine(std::uint8_t level, const char *function, int line, const QString &message)
{
    QebLog::sharedObject().logLevel(level, __FILE__, function, line, std::nullopt, message);
}

} // namespace

namespace detail {

OperationQueueCore::OperationQueueCore(OperationQueue *owner, const QString &name)
    : m_name(name), m_owner(owner)
{ }

OperationQueueCore *OperationQueueCore::current()
{
    return tlCurrentCore;
}

void OperationQueueCore::add(const std::shared_ptr<Operation> &operation)
{
    if (!operation)
        return;
    if (operation->isExecuting() || operation->isFinished()) {
        logLine(1, __func__, __LINE__,
                QStringLiteral("#queue ") + name()
                    + QStringLiteral(": an operation that already started cannot be added"));
        return;
    }
    std::uint64_t sequence = 0;
    {
        std::lock_guard locker(m_lock);
        // Drawn before the operation is claimed, so a refused operation leaves a gap in the
        // numbers. That is harmless, because only their order matters.
        sequence = m_nextSequence++;
    }
    bool claimed = false;
    {
        std::lock_guard locker(operation->m_lock);
        // Zero marks an operation that no queue has claimed, so real sequence numbers must start
        // above it. Testing and setting under the operation's lock lets only one of two queues
        // adding it at once succeed. The number is not reset at the end, so an operation cannot be
        // added a second time.
        claimed = operation->m_queueSequence == 0;
        if (claimed) {
            operation->m_queue = weak_from_this();
            operation->m_queueSequence = sequence;
        }
    }
    if (!claimed) {
        logLine(1, __func__, __LINE__,
                QStringLiteral("#queue ") + name()
                    + QStringLiteral(": the operation is on a queue already"));
        return;
    }
    std::shared_ptr<Operation> barrier;
    std::shared_ptr<const CountObserverList> countObservers;
    {
        std::lock_guard locker(m_lock);
        m_entries.emplace(sequence, Entry {operation});
        barrier = m_barrier;
        countObservers = m_countObservers;
    }
    notifyCount(countObservers);
    // Not yet admitted: nothing starts it before it waits for the barrier too.
    if (barrier)
        operation->addDependency(barrier);
    {
        std::lock_guard locker(m_lock);
        // The lock was released for the observers and the barrier dependency, so the entry is
        // looked up again; it may have gone if the operation finished meanwhile.
        if (const auto found = m_entries.find(sequence); found != m_entries.end())
            found->second.admitted = true;
    }
    // Readiness changes that came before admission were ignored, so the state is evaluated once
    // here. Without this call an operation with no dependencies would never enter a ready set.
    operationReadinessChanged(sequence);
}

std::shared_ptr<Operation> OperationQueueCore::addBarrier(std::function<void()> block)
{
    auto barrier = std::make_shared<BlockOperation>(std::move(block));
    std::vector<std::shared_ptr<Operation>> earlier;
    {
        // Taking the earlier operations and becoming the barrier for later ones is one step,
        // so every operation is on exactly one side.
        std::lock_guard locker(m_lock);
        earlier.reserve(m_entries.size());
        for (const auto &[sequence, entry] : m_entries)
            earlier.push_back(entry.operation);
        // If an older barrier is still in the queue, it is among the entries just collected, so
        // the new barrier waits for it and replacing the pointer loses no ordering.
        m_barrier = barrier;
    }
    for (const auto &operation : earlier)
        barrier->addDependency(operation);
    // Added only now that it depends on the earlier operations, so it cannot start ahead of them.
    // add() normally finds this same barrier in m_barrier, and addDependency() ignores an
    // operation depending on itself.
    add(barrier);
    return barrier;
}

void OperationQueueCore::cancelAll()
{
    // Iterates over a copy, because cancel() calls observers and comes back through
    // operationReadinessChanged(), which takes m_lock. An operation added after the copy was made
    // is not cancelled.
    for (const auto &operation : operations())
        operation->cancel();
}

void OperationQueueCore::waitUntilEmpty()
{
    if (current() == this) {
        logLine(1, __func__, __LINE__,
                QStringLiteral("#queue ") + name()
                    + QStringLiteral(": waiting for the queue from its own operation refused"));
        return;
    }
    std::unique_lock locker(m_lock);
    // operationFinished() signals m_changed for each entry it removes. Workers take nothing while
    // the queue is suspended, so unstarted operations hold the caller here until it is resumed.
    waitServing(locker, m_changed, [this] { return m_entries.empty(); });
}

void OperationQueueCore::shutDown()
{
    // Cleared before any waiting, since operations may still be running while the OperationQueue
    // object is being destroyed.
    m_owner.store(nullptr, std::memory_order_release);
    const auto unstarted = unstartedOperations();
    if (!unstarted.empty()) {
        logLine(3, __func__, __LINE__,
                QStringLiteral("#queue ") + name() + QStringLiteral(": destroyed with ")
                    + QString::number(unstarted.size())
                    + QStringLiteral(" operations not started; they are cancelled"));
        for (const auto &operation : unstarted)
            operation->cancel();
    }
    std::unique_lock locker(m_lock);
    // Cancelled operations also need a worker to finish them, and a suspended queue starts none,
    // so the wait below would not end without this.
    m_suspended = false;
    wakeWorker();
    // The calling operation is itself still an entry, so waiting for an empty queue would never
    // return. Workers look at m_stopping only when they find nothing to take, so startable
    // operations are still finished, by threads that keep the core alive.
    if (current() == this) {
        m_stopping = true;
        m_workAvailable.notify_all();
        return;
    }
    waitServing(locker, m_changed, [this] { return m_entries.empty(); });
    m_stopping = true;
    m_workAvailable.notify_all();
    // The counters fall at different moments: m_threads when a worker leaves its loop,
    // m_livingThreads later, in workerThreadEnded(). Both must reach zero before the destructor
    // may return.
    waitServing(locker, m_changed, [this] { return m_threads == 0 && m_livingThreads == 0; });
}

// Reads the operation's present state instead of trusting the event, so repeated or late calls do
// no harm. For example, when ready operation 7 is cancelled, 7 stays in m_ready and also enters
// m_readyCancelled; takeStartable() then takes it from the second set and erases it from both.
void OperationQueueCore::operationReadinessChanged(std::uint64_t sequence)
{
    std::lock_guard locker(m_lock);
    const auto found = m_entries.find(sequence);
    if (found == m_entries.end() || found->second.started || !found->second.admitted)
        return;
    const auto &operation = found->second.operation;
    if (operation->isReady()) {
        (operation->isCancelled() ? m_readyCancelled : m_ready).insert(sequence);
        wakeWorker();
    } else {
        // A dependency added after the operation became ready withdraws it from the sets until
        // that dependency has finished.
        m_ready.erase(sequence);
        m_readyCancelled.erase(sequence);
    }
}

void OperationQueueCore::operationFinished(std::uint64_t sequence)
{
    std::shared_ptr<Operation> finished;
    std::shared_ptr<const CountObserverList> countObservers;
    {
        std::lock_guard locker(m_lock);
        const auto found = m_entries.find(sequence);
        if (found == m_entries.end())
            return;
        // Only an operation that was counted in takeStartable() gives a place back; one taken when
        // already cancelled never raised m_executing.
        if (found->second.holdsPlace)
            --m_executing;
        // Moved to a variable that outlives the locked block, so if this is the last reference,
        // the operation is destroyed without m_lock held.
        finished = std::move(found->second.operation);
        m_entries.erase(found);
        m_ready.erase(sequence);
        m_readyCancelled.erase(sequence);
        if (m_barrier == finished)
            m_barrier.reset();
        countObservers = m_countObservers;
        wakeWorker();
        m_changed.notify_all();
    }
    notifyCount(countObservers);
}

std::uint64_t OperationQueueCore::addCountObserver(std::function<void(int count)> observer)
{
    std::lock_guard locker(m_lock);
    // A published list is not modified; a changed copy replaces it. That lets notifyCount() walk
    // its list without m_lock while observers are added or removed.
    auto observers = m_countObservers ? std::make_shared<CountObserverList>(*m_countObservers)
                                      : std::make_shared<CountObserverList>();
    const std::uint64_t id = m_nextCountObserverId++;
    observers->push_back({id, std::move(observer)});
    m_countObservers = std::move(observers);
    return id;
}

void OperationQueueCore::removeCountObserver(std::uint64_t id)
{
    std::lock_guard locker(m_lock);
    if (!m_countObservers)
        return;
    auto observers = std::make_shared<CountObserverList>(*m_countObservers);
    std::erase_if(*observers, [id](const CountObserver &o) { return o.id == id; });
    m_countObservers = std::move(observers);
}

void OperationQueueCore::notifyCount(
    const std::shared_ptr<const CountObserverList> &observers) const
{
    if (!observers)
        return;
    // The count now, not at the change, read and reported under the report lock: two threads
    // that change the count at once cannot report out of order, so the last report made
    // carries the final count. The lock is recursive, for an observer that adds work.
    std::lock_guard reporting(m_reportLock);
    // count() takes m_lock, so callers must have released it, as add() and operationFinished() do.
    const int current = count();
    for (const CountObserver &observer : *observers)
        observer.function(current);
}

int OperationQueueCore::count() const
{
    std::lock_guard locker(m_lock);
    return int(m_entries.size());
}

std::vector<std::shared_ptr<Operation>> OperationQueueCore::operations() const
{
    std::lock_guard locker(m_lock);
    std::vector<std::shared_ptr<Operation>> result;
    result.reserve(m_entries.size());
    for (const auto &[sequence, entry] : m_entries)
        result.push_back(entry.operation);
    return result;
}

std::vector<std::shared_ptr<Operation>> OperationQueueCore::unstartedOperations() const
{
    std::lock_guard locker(m_lock);
    std::vector<std::shared_ptr<Operation>> result;
    for (const auto &[sequence, entry] : m_entries) {
        if (!entry.started)
            result.push_back(entry.operation);
    }
    return result;
}

int OperationQueueCore::maxConcurrent() const
{
    std::lock_guard locker(m_lock);
    return m_maxConcurrent;
}

// Raising the limit wakes one worker, which wakes the next as it takes work. After lowering it,
// surplus workers leave once their current start() returns.
void OperationQueueCore::setMaxConcurrent(int count)
{
    std::lock_guard locker(m_lock);
    m_maxConcurrent = count;
    wakeWorker();
}

bool OperationQueueCore::isSuspended() const
{
    std::lock_guard locker(m_lock);
    return m_suspended;
}

void OperationQueueCore::setSuspended(bool suspended)
{
    std::lock_guard locker(m_lock);
    m_suspended = suspended;
    wakeWorker();
}

QString OperationQueueCore::name() const
{
    std::lock_guard locker(m_lock);
    return m_name;
}

void OperationQueueCore::setName(const QString &name)
{
    std::lock_guard locker(m_lock);
    m_name = name;
}

Operation::QualityOfService OperationQueueCore::quality() const
{
    std::lock_guard locker(m_lock);
    return m_quality;
}

void OperationQueueCore::setQuality(Operation::QualityOfService quality)
{
    std::lock_guard locker(m_lock);
    m_quality = quality;
}

// Any negative setting means the default width, so -1 gives 64. Zero stays zero, and then only
// cancelled operations can start. Call with m_lock held.
int OperationQueueCore::limit() const
{
    return m_maxConcurrent < 0 ? kDefaultWidth : m_maxConcurrent;
}

// A quick test for use under m_lock. It can be true because of a stale number, so a worker woken
// by it still lets takeStartable() decide.
bool OperationQueueCore::hasStartable() const
{
    if (m_suspended)
        return false;
    return !m_readyCancelled.empty() || (m_executing < limit() && !m_ready.empty());
}

// Entries in the ready sets may be stale (the operation became unready or started); they
// are dropped here, and a later readiness change puts them back.
std::shared_ptr<Operation> OperationQueueCore::takeStartable()
{
    if (m_suspended)
        return nullptr;
    const auto take
        = [this](std::set<std::uint64_t> &from, bool placeAvailable) -> std::shared_ptr<Operation> {
        while (!from.empty()) {
            if (!placeAvailable && m_executing >= limit())
                return nullptr;
            const std::uint64_t sequence = *from.begin();
            from.erase(from.begin());
            const auto found = m_entries.find(sequence);
            if (found == m_entries.end() || found->second.started)
                continue;
            Entry &entry = found->second;
            // Asked with m_lock held, which is why an isReady() override must not call into the
            // queue: it would block on the same lock.
            if (!entry.operation->isReady())
                continue;
            entry.started = true;
            m_ready.erase(sequence);
            m_readyCancelled.erase(sequence);
            // Tested again because an operation found in m_ready may have been cancelled since.
            // One cancelled after this point keeps its place until it finishes, as holdsPlace
            // records.
            if (!entry.operation->isCancelled()) {
                entry.holdsPlace = true;
                ++m_executing;
            }
            return entry.operation;
        }
        return nullptr;
    };
    // Cancelled operations come first and ignore the limit. With a limit of 1 and one operation
    // executing, ready operation 5 stays in its set while cancelled operation 6 is taken.
    if (auto operation = take(m_readyCancelled, true))
        return operation;
    return take(m_ready, false);
}

// Called with m_lock held. One wake-up per call: a worker that takes work calls it again, so
// a burst of work fans out over as many workers as it needs.
void OperationQueueCore::wakeWorker()
{
    if (!hasStartable())
        return;
    if (m_idleThreads > 0) {
        m_workAvailable.notify_one();
        return;
    }
    if (m_threads >= threadLimit())
        return;
    // Counted before the thread exists, so the next caller under the lock already sees it. If
    // creation fails both counts are undone and the ready numbers stay in their sets for a later
    // call.
    ++m_threads;
    ++m_livingThreads;
    try {
        std::thread([self = shared_from_this()] {
            // The queue's end waits for the thread-local objects of its operations too.
            thread_local const WorkerThreadEnd end {self};
            self->work();
        }).detach();
    } catch (const std::system_error &e) {
        --m_threads;
        --m_livingThreads;
        // Reads m_name directly, because name() would lock m_lock, which the caller already holds.
        logLine(1, __func__, __LINE__,
                QStringLiteral("#queue ") + m_name + QStringLiteral(": no worker thread: ")
                    + QString::fromUtf8(e.what()));
    }
}

void OperationQueueCore::work()
{
    tlCurrentCore = this;
    std::unique_lock locker(m_lock);
    for (;;) {
        if (std::shared_ptr<Operation> operation = takeStartable()) {
            // This worker is about to be busy, so it passes any further startable work to another
            // one first.
            wakeWorker();
            locker.unlock();
            try {
                // Runs unlocked, since a plain operation reports its end from inside start() and
                // operationFinished() needs m_lock. An exception leaving a thread function would
                // end the program, so whatever start() lets out is logged and the worker carries
                // on.
                operation->start();
            } catch (const std::exception &e) {
                logLine(1, __func__, __LINE__,
                        QStringLiteral("#queue start threw: ") + QString::fromUtf8(e.what()));
            } catch (...) {
                logLine(1, __func__, __LINE__, QStringLiteral("#queue start threw"));
            }
            // Dropped before locking again, so a last reference does not destroy the operation
            // under m_lock.
            operation.reset();
            locker.lock();
            if (m_threads > threadLimit())
                break;
            continue;
        }
        if (m_stopping)
            break;
        ++m_idleThreads;
        // The result is false only when the timeout passed with nothing startable and no stop
        // requested; then the thread ends.
        const bool woken = m_workAvailable.wait_for(
            locker, kIdleTimeout, [this] { return hasStartable() || m_stopping; });
        --m_idleThreads;
        if (!woken)
            break;
    }
    --m_threads;
    m_changed.notify_all();
    locker.unlock();
    tlCurrentCore = nullptr;
}

void OperationQueueCore::workerThreadEnded()
{
    std::lock_guard locker(m_lock);
    --m_livingThreads;
    m_changed.notify_all();
}

} // namespace detail

// The state lives in a separate shared object because workers hold it and can outlast this one
// when the queue is destroyed from its own operation.
OperationQueue::OperationQueue(const QString &name)
    : m_core(std::make_shared<detail::OperationQueueCore>(this, name))
{ }

OperationQueue::~OperationQueue()
{
    m_core->shutDown();
}

void OperationQueue::addOperation(const std::shared_ptr<Operation> &operation)
{
    m_core->add(operation);
}

// The operation may be running or even finished by the time it is returned. Dependencies that must
// hold belong on an operation the caller builds and passes to the other overload.
std::shared_ptr<Operation> OperationQueue::addOperation(std::function<void()> block)
{
    auto operation = std::make_shared<BlockOperation>(std::move(block));
    m_core->add(operation);
    return operation;
}

std::shared_ptr<Operation> OperationQueue::addBarrierBlock(std::function<void()> block)
{
    return m_core->addBarrier(std::move(block));
}

void OperationQueue::cancelAllOperations()
{
    m_core->cancelAll();
}

void OperationQueue::waitUntilAllOperationsAreFinished()
{
    m_core->waitUntilEmpty();
}

int OperationQueue::operationCount() const
{
    return m_core->count();
}

OperationQueue::CountObserverId
OperationQueue::addOperationCountObserver(std::function<void(int count)> observer)
{
    return m_core->addCountObserver(std::move(observer));
}

void OperationQueue::removeOperationCountObserver(CountObserverId id)
{
    m_core->removeCountObserver(id);
}

std::vector<std::shared_ptr<Operation>> OperationQueue::operations() const
{
    return m_core->operations();
}

int OperationQueue::maxConcurrentOperationCount() const
{
    return m_core->maxConcurrent();
}

void OperationQueue::setMaxConcurrentOperationCount(int count)
{
    m_core->setMaxConcurrent(count);
}

bool OperationQueue::isSuspended() const
{
    return m_core->isSuspended();
}

void OperationQueue::setSuspended(bool suspended)
{
    m_core->setSuspended(suspended);
}

QString OperationQueue::name() const
{
    return m_core->name();
}

void OperationQueue::setName(const QString &name)
{
    m_core->setName(name);
}

Operation::QualityOfService OperationQueue::qualityOfService() const
{
    return m_core->quality();
}

void OperationQueue::setQualityOfService(Operation::QualityOfService quality)
{
    m_core->setQuality(quality);
}

// A worker sets its core before it runs an operation; other threads have none and get null.
OperationQueue *OperationQueue::current()
{
    const auto *core = detail::OperationQueueCore::current();
    return core ? core->owner() : nullptr;
}

} // namespace platform
