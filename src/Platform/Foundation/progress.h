#pragma once

#include <atomic>
#include <cstdint>

namespace platform {

// How far a piece of work has come, counted in units, and whether its owner asked it to stop
// (the platform's progress object, reduced to what its callers use). The worker sets the counts
// and asks isCancelled(); anybody may read them or cancel, from any thread.
class Progress
{
public:
    explicit Progress(std::int64_t totalUnitCount = 0) : m_total(totalUnitCount) { }
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    std::int64_t totalUnitCount() const { return m_total; }
    void setTotalUnitCount(std::int64_t count) { m_total = count; }
    std::int64_t completedUnitCount() const { return m_completed; }
    void setCompletedUnitCount(std::int64_t count) { m_completed = count; }

    // completed / total; 0 while there is no total.
    double fractionCompleted() const;

    // Irreversible: a cancelled piece of work stays cancelled.
    void cancel() { m_cancelled = true; }
    bool isCancelled() const { return m_cancelled; }

private:
    std::atomic<std::int64_t> m_total;
    std::atomic<std::int64_t> m_completed = 0;
    std::atomic<bool> m_cancelled = false;
};

} // namespace platform
