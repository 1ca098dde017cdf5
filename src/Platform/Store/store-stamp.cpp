/*
 * Hands out rising version numbers from one atomic counter, the first being 1, and can push it
 * forward but not back.
 */
#include "Platform/Store/store-stamp.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<std::int64_t> lastStamp {0};
}

std::int64_t nextStoreStamp()
{
    return lastStamp.fetch_add(1, std::memory_order_relaxed) + 1;
}

void raiseStoreStamp(std::int64_t atLeast)
{
    std::int64_t current = lastStamp.load(std::memory_order_relaxed);
    // A failed exchange reloads current, so a higher value set by another thread ends the loop.
    while (current < atLeast
           && !lastStamp.compare_exchange_weak(current, atLeast, std::memory_order_relaxed)) { }
}

} // namespace platform
