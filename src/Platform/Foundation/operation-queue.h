#pragma once

#include "Platform/Foundation/operation.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

// Runs operations on a small pool of its own threads, made on demand up to the concurrency
// limit (plus one for finishing cancelled operations) and ended after a while without work.
//
// An added operation starts when it is ready, the queue is not suspended and fewer than
// maxConcurrentOperationCount operations of the queue are executing; ready operations start
// in the order they were added. A cancelled operation that is ready is started at once,
// outside the limit, so that it finishes (without its work) and leaves the queue promptly.
// An operation holds its place from start() until it finishes, which for an asynchronous
// operation is after start() has returned.
//
// Every member may be called from any thread.
class OperationQueue
{
public:
    // "Let the queue decide": up to 64 operations at once.
    static constexpr int defaultMaxConcurrentOperationCount = -1;

    explicit OperationQueue(const QString &name = {});
    // Cancels the operations that have not started (with a warning, since an owner should
    // have drained or cancelled them), resumes the queue and waits until all operations have
    // finished. Destroyed from one of its own operations, it cannot wait for that one: the
    // remaining work then ends in the background.
    ~OperationQueue();
    OperationQueue(const OperationQueue &) = delete;
    OperationQueue &operator=(const OperationQueue &) = delete;

    // An operation belongs to one queue at most and is added before it starts.
    void addOperation(const std::shared_ptr<Operation> &operation);
    std::shared_ptr<Operation> addOperation(std::function<void()> block);
    // The block runs once every operation added before it has finished; operations added
    // after it wait until it has run.
    std::shared_ptr<Operation> addBarrierBlock(std::function<void()> block);

    void cancelAllOperations();
    // Blocks until the queue holds no operation, including ones added meanwhile, serving the
    // work handed to the calling thread meanwhile (waitServing). Refused
    // (with an error in the log) from the queue's own operations, where it could never return.
    void waitUntilAllOperationsAreFinished();

    // Operations added and not yet finished.
    int operationCount() const;

    // Key-value observation of the operation count. The observer runs synchronously on the
    // thread that added or finished an operation, after the count changed and outside every
    // lock of the queue, and gets the count as it is when it runs: of changes made at once on
    // several threads each may see the later value; reports are made one at a time, so the
    // last report made carries the final count. Removing an observer does not wait for a call
    // already under way on another thread, which may come after the queue object is gone: an
    // observer uses the count it is given, never the queue.
    using CountObserverId = std::uint64_t;
    CountObserverId addOperationCountObserver(std::function<void(int count)> observer);
    void removeOperationCountObserver(CountObserverId id);
    std::vector<std::shared_ptr<Operation>> operations() const;

    int maxConcurrentOperationCount() const;
    // Takes effect for the next start; running operations are not interrupted.
    void setMaxConcurrentOperationCount(int count);

    bool isSuspended() const;
    // A suspended queue starts nothing, not even cancelled operations.
    void setSuspended(bool suspended);

    QString name() const;
    void setName(const QString &name);
    Operation::QualityOfService qualityOfService() const;
    void setQualityOfService(Operation::QualityOfService quality);

    // The queue whose operation the calling thread is running, or null.
    static OperationQueue *current();

private:
    std::shared_ptr<detail::OperationQueueCore> m_core;
};

} // namespace platform
