#pragma once

#include "Platform/Store/managed-object-context.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

// The database handle a library keeps beside its main context. It counts the work in progress
// so that the library's close path can mark it closed, wait until the count is back at zero
// and then remove the stores; closed managers refuse new work.
class VqCoreDataManager
{
public:
    explicit VqCoreDataManager(std::shared_ptr<platform::ManagedObjectContext> moc);
    VqCoreDataManager(const VqCoreDataManager &) = delete;
    VqCoreDataManager &operator=(const VqCoreDataManager &) = delete;

    const std::shared_ptr<platform::ManagedObjectContext> &moc() const { return m_moc; }

    // The number of performDirectAndWait() calls in progress. Any thread.
    std::int64_t atomicCounter() const { return m_atomicCounter.load(); }
    // Set once by the close path and never reset. Any thread.
    bool closed() const { return m_closed.load(); }
    void markClosed() { m_closed.store(true); }

    // Runs `block(context)` and saves the context (also without changes), on the calling
    // thread, which must be on the context's queue. Returns the block's value; throws
    // VqCoreDataError::managerClosed (the block does not run), the block's error or the save's
    // error, each logged first as a warning. The counter is back at its earlier value
    // afterwards, whatever the outcome.
    template<class Block>
    auto performDirectAndWait(Block &&block, platform::ManagedObjectContext &context)
        -> std::invoke_result_t<Block &, platform::ManagedObjectContext &>;

    // The same on a context chosen for the calling thread: on the main thread the main context,
    // elsewhere a new private child of it (whose save reaches the main context only; the store
    // follows with the main context's next save). Waits for the work. Answers the block's value,
    // or nothing when the manager is closed or the work failed (logged); a block without a
    // value answers whether it succeeded.
    template<class Block>
    auto performAndWait(Block &&block);

private:
    using Work = std::function<void(platform::ManagedObjectContext &)>;
    void runDirect(const Work &work, platform::ManagedObjectContext &context);
    bool runOnThreadContext(const Work &work);

    const std::shared_ptr<platform::ManagedObjectContext> m_moc;
    std::atomic<std::int64_t> m_atomicCounter {0};
    std::atomic<bool> m_closed {false};
};

template<class Block>
auto VqCoreDataManager::performDirectAndWait(Block &&block, platform::ManagedObjectContext &context)
    -> std::invoke_result_t<Block &, platform::ManagedObjectContext &>
{
    using Result = std::invoke_result_t<Block &, platform::ManagedObjectContext &>;
    if constexpr (std::is_void_v<Result>) {
        runDirect([&block](platform::ManagedObjectContext &c) { block(c); }, context);
    } else {
        std::optional<Result> result;
        runDirect([&](platform::ManagedObjectContext &c) { result.emplace(block(c)); }, context);
        return std::move(*result);
    }
}

template<class Block>
auto VqCoreDataManager::performAndWait(Block &&block)
{
    using Result = std::invoke_result_t<Block &, platform::ManagedObjectContext &>;
    if constexpr (std::is_void_v<Result>) {
        return runOnThreadContext([&block](platform::ManagedObjectContext &c) { block(c); });
    } else {
        std::optional<Result> result;
        if (!runOnThreadContext(
                [&](platform::ManagedObjectContext &c) { result.emplace(block(c)); }))
            result.reset();
        return result;
    }
}
