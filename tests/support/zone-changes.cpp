#include "support/zone-changes.h"

namespace testenv {

namespace {
int offsetAt(qint64 secs)
{
    return QDateTime::fromSecsSinceEpoch(secs, Qt::LocalTime).offsetFromUtc();
}
} // namespace

QDateTime ZoneChange::wallClockBefore() const
{
    return QDateTime::fromSecsSinceEpoch(at.toSecsSinceEpoch() - 1 + offsetBefore, Qt::UTC);
}

QDateTime ZoneChange::wallClockAfter() const
{
    return QDateTime::fromSecsSinceEpoch(at.toSecsSinceEpoch() + offsetAfter, Qt::UTC);
}

QList<ZoneChange> localZoneChanges(const QDateTime &from, const QDateTime &to)
{
    // Zones change at most a few times a year: look twice a day, then bisect to the second.
    constexpr qint64 step = 12 * 3600;
    QList<ZoneChange> changes;
    qint64 previous = from.toSecsSinceEpoch();
    int previousOffset = offsetAt(previous);
    for (qint64 secs = previous + step; secs <= to.toSecsSinceEpoch(); secs += step) {
        const int offset = offsetAt(secs);
        if (offset != previousOffset) {
            qint64 low = previous, high = secs; // offset(low) is the old one, offset(high) not
            while (high - low > 1) {
                const qint64 middle = low + (high - low) / 2;
                (offsetAt(middle) == previousOffset ? low : high) = middle;
            }
            changes.append(
                {QDateTime::fromSecsSinceEpoch(high, Qt::UTC), offsetAt(low), offsetAt(high)});
        }
        previous = secs;
        previousOffset = offset;
    }
    return changes;
}

} // namespace testenv
