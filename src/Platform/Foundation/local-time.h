#pragma once

#include <QDate>
#include <QDateTime>
#include <optional>

namespace platform {

// Local wall-clock times and instants, answered as QDateTime answers them, without asking the
// C library for the zone each time: Qt re-reads the zone (tzset, a file check) for every local
// value it converts, which dominates code that stores or compares many dates. What a local
// day is like (where it starts, whether it is 24 hours long) is asked once per day and kept
// per thread; days with a zone change in them, and a changed TZ variable, go back to Qt.

// date.toMSecsSinceEpoch().
qint64 msecsSinceEpoch(const QDateTime &date);

// date.startOfDay(Qt::LocalTime), or nothing where it is invalid (a day the zone skipped).
std::optional<QDateTime> localStartOfDay(QDate date);

// Without TZ the C library checks the zone file on every conversion, and a store that reads
// 100,000 dates spends most of its time in those file checks. Naming the same file in TZ
// (":/etc/localtime", which Qt also reads as the system zone) lets it answer from what it has
// read. Leaves a TZ that is set alone. Call at the start of main, before any thread runs:
// it changes the environment.
void pinLocalTimeZoneFile();

} // namespace platform
