/*
 * Carries an operation from waiting for its dependencies to completion and reports the changes on
 * the way. start() runs the work between paired will and did notifications, and the did-change of
 * the finished state leads to complete(), which releases dependents, runs the completion block,
 * tells the queue and finally frees waiters. Readiness is a count of unmet dependencies, and
 * changes to it or to cancellation are passed on to the queue. Flags and that count are atomic,
 * while lists, labels and the queue link are guarded by m_lock, which is released before callbacks
 * run.
 */
#include "Platform/Foundation/operation.h"

#include "Platform/Foundation/main-thread-handover.h"
#include "Platform/Foundation/operation-queue-core.h"
#include "Platform/Foundation/qeb-log.h"

#include <algorithm>
#include <exception>

namespace platform {

namespace {
void logError(const char *function, int line, const QString &message)
{
    QebLog::sharedObject().logLevel(1, __FILE__, function, line, std::nullopt, message);
}
} // namespace

Operation::Operation() : m_observers(std::make_shared<ObserverList>()) { }

Operation::~Operation() = default;

void Operation::start()
{
    // Tested before m_started is set, so a start refused here can be tried again once the
    // dependencies have finished.
    if (!isReady()) {
        logError(__func__, __LINE__,
                 QStringLiteral("#operation start of an operation that is not ready refused"));
        return;
    }
    if (m_started.exchange(true)) {
        logError(__func__, __LINE__, QStringLiteral("#operation started twice"));
        return;
    }
    // Decided once, so the executing notifications stay paired. A cancellation that arrives later
    // no longer keeps main() from being called.
    const bool runs = !isCancelled();
    if (runs) {
        willChangeValueForKey(isExecutingKey);
        m_executing.store(true, std::memory_order_release);
        didChangeValueForKey(isExecutingKey);
        // An exception counts as the end of the work: it is logged and the operation still
        // finishes, so dependents and waiters are not left hanging.
        try {
            main();
        } catch (const std::exception &e) {
            logError(__func__, __LINE__,
                     QStringLiteral("#operation work threw: ") + QString::fromUtf8(e.what()));
        } catch (...) {
            logError(__func__, __LINE__, QStringLiteral("#operation work threw"));
        }
    }
    // Both flags change before either did-change is sent, so observers of those see executing
    // false and finished true together. The finished did-change comes last because it triggers
    // complete().
    willChangeValueForKey(isFinishedKey);
    if (runs)
        willChangeValueForKey(isExecutingKey);
    m_executing.store(false, std::memory_order_release);
    m_finished.store(true, std::memory_order_release);
    if (runs)
        didChangeValueForKey(isExecutingKey);
    didChangeValueForKey(isFinishedKey);
}

void Operation::main() { }

bool Operation::isReady() const
{
    return m_unmetDependencies.load(std::memory_order_acquire) == 0;
}

bool Operation::isExecuting() const
{
    return m_executing.load(std::memory_order_acquire);
}

bool Operation::isFinished() const
{
    return m_finished.load(std::memory_order_acquire);
}

void Operation::cancel()
{
    if (isCancelled())
        return;
    willChangeValueForKey(isCancelledKey);
    m_cancelled.store(true, std::memory_order_release);
    // This also reaches readinessChanged(), through which the queue files a ready operation among
    // the cancelled ones.
    didChangeValueForKey(isCancelledKey);
}

// The two operations' locks are taken one after the other, never together, so operations that name
// each other cannot deadlock here. A dependency that has already completed is listed but not
// counted: two unfinished and one completed give three entries and a count of 2.
void Operation::addDependency(const std::shared_ptr<Operation> &operation)
{
    if (!operation || operation.get() == this)
        return;
    {
        std::lock_guard locker(m_lock);
        if (std::find(m_dependencies.begin(), m_dependencies.end(), operation)
            != m_dependencies.end())
            return;
        m_dependencies.push_back(operation);
    }
    willChangeValueForKey(isReadyKey);
    {
        // Counted under the dependency's lock, so that its completion, which takes the list
        // under the same lock, cannot miss this operation.
        std::lock_guard locker(operation->m_lock);
        if (!operation->m_completed) {
            // Held weakly, while m_dependencies holds the other direction strongly, so the pair
            // does not keep itself alive.
            operation->m_dependents.push_back(weak_from_this());
            m_unmetDependencies.fetch_add(1, std::memory_order_acq_rel);
        }
    }
    didChangeValueForKey(isReadyKey);
}

void Operation::removeDependency(const std::shared_ptr<Operation> &operation)
{
    if (!operation)
        return;
    {
        std::lock_guard locker(m_lock);
        const auto found = std::find(m_dependencies.begin(), m_dependencies.end(), operation);
        if (found == m_dependencies.end())
            return;
        m_dependencies.erase(found);
    }
    willChangeValueForKey(isReadyKey);
    {
        // When the dependency has already taken its list, its completion still counts this
        // operation down; only a registration that is still there is undone here.
        std::lock_guard locker(operation->m_lock);
        auto &dependents = operation->m_dependents;
        const auto found = std::find_if(dependents.begin(), dependents.end(),
                                        [this](auto &weak) { return weak.lock().get() == this; });
        if (found != dependents.end()) {
            dependents.erase(found);
            m_unmetDependencies.fetch_sub(1, std::memory_order_acq_rel);
        }
    }
    didChangeValueForKey(isReadyKey);
}

std::vector<std::shared_ptr<Operation>> Operation::dependencies() const
{
    std::lock_guard locker(m_lock);
    return m_dependencies;
}

void Operation::setCompletionBlock(std::function<void()> block)
{
    std::lock_guard locker(m_lock);
    m_completionBlock = std::move(block);
}

void Operation::waitUntilFinished()
{
    std::unique_lock locker(m_lock);
    waitServing(locker, m_finishedCondition, [this] { return m_waitersReleased; });
}

QString Operation::name() const
{
    std::lock_guard locker(m_lock);
    return m_name;
}

void Operation::setName(const QString &name)
{
    std::lock_guard locker(m_lock);
    m_name = name;
}

Operation::QualityOfService Operation::qualityOfService() const
{
    std::lock_guard locker(m_lock);
    return m_quality;
}

void Operation::setQualityOfService(QualityOfService quality)
{
    std::lock_guard locker(m_lock);
    m_quality = quality;
}

Operation::ObserverId Operation::addStateObserver(StateObserver observer)
{
    std::lock_guard locker(m_lock);
    // The list is replaced, not edited, so notify() can walk the old one unlocked and an observer
    // may add or remove observers during its call.
    auto list = std::make_shared<ObserverList>(*m_observers);
    const ObserverId id = m_nextObserverId++;
    list->push_back({id, std::move(observer)});
    m_observers = std::move(list);
    return id;
}

void Operation::removeStateObserver(ObserverId id)
{
    std::lock_guard locker(m_lock);
    auto list = std::make_shared<ObserverList>(*m_observers);
    std::erase_if(*list, [id](const Observer &o) { return o.id == id; });
    m_observers = std::move(list);
}

void Operation::willChangeValueForKey(KeyPath key)
{
    notify(key, ChangePhase::will);
}

void Operation::didChangeValueForKey(KeyPath key)
{
    // Whoever drops the last other reference during the calls below must not free this
    // operation under our feet.
    const std::shared_ptr<Operation> self = weak_from_this().lock();
    // Observers hear of the change before the queue or the dependents act on it.
    notify(key, ChangePhase::did);
    if (key == isReadyKey || key == isCancelledKey)
        readinessChanged();
    else if (key == isFinishedKey && isFinished())
        complete();
}

void Operation::notify(KeyPath key, ChangePhase phase)
{
    std::shared_ptr<const ObserverList> observers;
    {
        std::lock_guard locker(m_lock);
        observers = m_observers;
    }
    for (const Observer &observer : *observers)
        observer.function(*this, key, phase);
}

void Operation::readinessChanged()
{
    std::shared_ptr<detail::OperationQueueCore> queue;
    std::uint64_t sequence = 0;
    {
        std::lock_guard locker(m_lock);
        // The link is copied under the lock but used after it is released. It is null when the
        // operation was never added to a queue or the core is gone.
        queue = m_queue.lock();
        sequence = m_queueSequence;
    }
    if (queue)
        queue->operationReadinessChanged(sequence);
}

// Runs on the thread that completes the dependency. With two unmet dependencies the first call
// leaves 1 and the operation stays unready; the second leaves 0, and the queue then puts it in a
// ready set.
void Operation::dependencyFinished()
{
    willChangeValueForKey(isReadyKey);
    m_unmetDependencies.fetch_sub(1, std::memory_order_acq_rel);
    didChangeValueForKey(isReadyKey);
}

void Operation::complete()
{
    // Lets only the first finished notification through, so a subclass that posts it twice does
    // not complete twice.
    if (m_completing.exchange(true))
        return;
    std::vector<std::weak_ptr<Operation>> dependents;
    std::function<void()> completion;
    std::shared_ptr<detail::OperationQueueCore> queue;
    std::uint64_t sequence = 0;
    {
        std::lock_guard locker(m_lock);
        // Set in the same locked step that takes the dependents. A later addDependency() sees it
        // and does not count this operation, so no dependent waits for a countdown that will not
        // come.
        m_completed = true;
        dependents.swap(m_dependents);
        completion = std::move(m_completionBlock);
        m_completionBlock = nullptr;
        queue = m_queue.lock();
        sequence = m_queueSequence;
    }
    for (const auto &weak : dependents) {
        if (const auto dependent = weak.lock())
            dependent->dependencyFinished();
    }
    if (completion)
        completion();
    // Reported after the completion block, so the block still occupies the operation's place: with
    // a limit of 1, the next uncancelled operation starts only after it.
    if (queue)
        queue->operationFinished(sequence);
    {
        // Set under the lock so that a waiter between testing the flag and going to sleep cannot
        // miss the wake-up.
        std::lock_guard locker(m_lock);
        m_waitersReleased = true;
    }
    // A released waiter may drop its reference at once; the one held in didChangeValueForKey()
    // keeps the condition variable alive during this call.
    m_finishedCondition.notify_all();
}

BlockOperation::BlockOperation(std::function<void()> block) : m_block(std::move(block)) { }

void BlockOperation::main()
{
    // Calling an empty std::function would throw, so an operation without a block simply finishes.
    // The block is kept after it has run, so what it captured lives as long as the operation.
    if (m_block)
        m_block();
}

} // namespace platform
