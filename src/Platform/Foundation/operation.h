#pragma once

#include <QLatin1StringView>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

namespace detail {
class OperationQueueCore;
}

// A unit of work with an observable life cycle: ready, executing, finished, and a cancelled
// flag. Operations are shared objects (create them with std::make_shared); a queue, the
// operations that depend on one and whoever waits for it keep it alive.
//
// A plain operation runs main() inside start() and is finished when start() returns. A
// subclass that finishes later (it overrides start(), isExecuting() and isFinished()) drives
// its own state and tells everyone through willChangeValueForKey/didChangeValueForKey: the
// did-change of "isFinished", with isFinished() true, is what releases its dependents, runs the
// completion block, wakes waiters and frees its place in the queue. Likewise a subclass whose
// isReady() depends on more than the dependencies posts "isReady" changes.
class Operation : public std::enable_shared_from_this<Operation>
{
public:
    using KeyPath = QLatin1StringView;
    static constexpr KeyPath isReadyKey {"isReady"};
    static constexpr KeyPath isExecutingKey {"isExecuting"};
    static constexpr KeyPath isFinishedKey {"isFinished"};
    static constexpr KeyPath isCancelledKey {"isCancelled"};

    enum class ChangePhase { will, did };
    // Called synchronously on the thread that changes the state, outside every lock of the
    // operation and of its queue.
    using StateObserver = std::function<void(Operation &, KeyPath key, ChangePhase phase)>;
    using ObserverId = std::uint64_t;

    // Labels only: they are kept and reported, but change nothing in scheduling.
    enum class QualityOfService { userInteractive, userInitiated, utility, background, standard };

    Operation();
    virtual ~Operation();
    Operation(const Operation &) = delete;
    Operation &operator=(const Operation &) = delete;

    // Starts the work; called once, by the queue on one of its threads (or by the owner when
    // the operation is on no queue). A cancelled operation finishes without running main().
    virtual void start();
    // The work of a plain operation. The default does nothing.
    virtual void main();

    // True when every dependency has finished. Must be cheap and must not call into a queue.
    virtual bool isReady() const;
    virtual bool isExecuting() const;
    virtual bool isFinished() const;
    // Whether start() returns before the work is done. Informational, as on the platform: a
    // queue always follows the "isFinished" change, whatever this says.
    virtual bool isAsynchronous() const { return false; }

    // Marks the operation cancelled; the work itself decides whether to stop early. A
    // cancelled operation still waits for its dependencies, so the order they give holds.
    void cancel();
    bool isCancelled() const { return m_cancelled.load(std::memory_order_acquire); }

    // Dependencies are changed before the operation starts. Finished dependencies count as
    // met; a cancelled dependency is met once its queue has finished it (promptly, without
    // running its work). An operation cannot depend on itself; cycles are the caller's fault.
    void addDependency(const std::shared_ptr<Operation> &operation);
    void removeDependency(const std::shared_ptr<Operation> &operation);
    std::vector<std::shared_ptr<Operation>> dependencies() const;

    // Runs once, after the operation finished, on the thread that finished it and before the
    // operation leaves its queue.
    void setCompletionBlock(std::function<void()> block);

    // Blocks until the operation has finished and its completion block has run, serving the
    // work handed to the calling thread meanwhile (waitServing). Never call it from the
    // operation's own work.
    void waitUntilFinished();

    QString name() const;
    void setName(const QString &name);
    QualityOfService qualityOfService() const;
    void setQualityOfService(QualityOfService quality);

    // Key-value observation of the state keys above; removing an observer does not wait for a
    // call already under way on another thread.
    ObserverId addStateObserver(StateObserver observer);
    void removeStateObserver(ObserverId id);

protected:
    // Bracket every change of an observable state. The did-change of "isFinished" (while
    // isFinished() answers true) completes the operation, once.
    void willChangeValueForKey(KeyPath key);
    void didChangeValueForKey(KeyPath key);

private:
    friend class detail::OperationQueueCore;
    struct Observer
    {
        ObserverId id;
        StateObserver function;
    };
    using ObserverList = std::vector<Observer>;

    void notify(KeyPath key, ChangePhase phase);
    void complete();
    void dependencyFinished();
    void readinessChanged();

    mutable std::mutex m_lock;
    std::condition_variable m_finishedCondition;
    std::vector<std::shared_ptr<Operation>> m_dependencies;
    std::vector<std::weak_ptr<Operation>> m_dependents;
    std::function<void()> m_completionBlock;
    std::shared_ptr<const ObserverList> m_observers;
    ObserverId m_nextObserverId = 1;
    QString m_name;
    QualityOfService m_quality = QualityOfService::standard;
    bool m_completed = false; // under m_lock; dependents are released once this is set
    bool m_waitersReleased = false; // under m_lock; set last, after the queue let go

    std::atomic<int> m_unmetDependencies {0};
    std::atomic<bool> m_cancelled {false};
    std::atomic<bool> m_started {false};
    std::atomic<bool> m_executing {false};
    std::atomic<bool> m_finished {false};
    std::atomic<bool> m_completing {false};

    // Set when the operation is added to a queue; the queue learns readiness, cancellation
    // and the end through it.
    std::weak_ptr<detail::OperationQueueCore> m_queue;
    std::uint64_t m_queueSequence = 0;
};

// An operation whose work is one function.
class BlockOperation : public Operation
{
public:
    explicit BlockOperation(std::function<void()> block);
    void main() override;

private:
    std::function<void()> m_block;
};

} // namespace platform
