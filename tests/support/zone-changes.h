#pragma once

#include <QDateTime>
#include <QList>

namespace testenv {

// A change of the local zone's offset from UTC: daylight saving time beginning or ending, or
// the zone moving to another offset (Pacific/Kiritimati skipped 31 December 1994 as a whole).
struct ZoneChange
{
    QDateTime at; // the first moment with the new offset
    int offsetBefore; // seconds east of UTC
    int offsetAfter;

    // The local wall-clock times from the old offset's last moment to the new offset's first,
    // as UTC-spec times (naive wall clock): a gap when the offset grows, an overlap otherwise.
    QDateTime wallClockBefore() const;
    QDateTime wallClockAfter() const;
};

// The changes of the process's local zone (TZ) from `from` to `to`, found the way the code
// under test sees the zone: through local-time conversions. None in UTC.
QList<ZoneChange> localZoneChanges(const QDateTime &from, const QDateTime &to);

} // namespace testenv
