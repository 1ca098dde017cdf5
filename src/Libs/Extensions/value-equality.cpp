/*
 * Compares two loosely typed values, by record id where both have one and by QVariant equality
 * otherwise. The function that recognises records is shared by the whole process and guarded by a
 * mutex.
 */
#include "Libs/Extensions/value-equality.h"

#include <QMutex>

namespace {
QMutex identityLock;
VqRecordIdentity recordIdentity;

VqRecordIdentity currentIdentity()
{
    // Returns a copy, so the identity function is called outside the lock.
    QMutexLocker locker(&identityLock);
    return recordIdentity;
}
} // namespace

void vqSetRecordIdentity(VqRecordIdentity identity)
{
    QMutexLocker locker(&identityLock);
    recordIdentity = std::move(identity);
}

bool vqIsEqualAny(const QVariant &first, const QVariant &second)
{
    if (!first.isValid())
        return !second.isValid();
    if (!second.isValid())
        return false;
    if (const VqRecordIdentity identity = currentIdentity()) {
        const std::optional<QVariant> firstId = identity(first);
        const std::optional<QVariant> secondId = firstId ? identity(second) : std::nullopt;
        if (firstId && secondId)
            return *firstId == *secondId;
    }
    return first == second;
}
