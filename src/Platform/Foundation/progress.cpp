/*
 * Turns the completed and total unit counts into a fraction for display.
 */
#include "Platform/Foundation/progress.h"

namespace platform {

double Progress::fractionCompleted() const
{
    const std::int64_t total = m_total;
    return total > 0 ? double(m_completed) / double(total) : 0.0;
}

} // namespace platform
