/*
 * Turns local dates into epoch milliseconds and finds where local days start, through a per-thread
 * cache of days. Both lookups go through LocalDays::day, which empties the cache when TZ has
 * changed and has Qt work out a day it lacks. Times that are not local, and days without a uniform
 * midnight, are converted by Qt.
 */
#include "Platform/Foundation/local-time.h"

#include <QHash>
#include <cstdlib>
#include <string>

namespace platform {

namespace {

constexpr qint64 msecsPerDay = 24 * 60 * 60 * 1000;

struct LocalDay
{
    std::optional<QDateTime> start; // startOfDay(Qt::LocalTime) where valid
    // The instant of 00:00 local time when the day is 24 hours of one offset; otherwise the
    // day's times are converted by Qt.
    std::optional<qint64> uniformMidnight;
};

// The days met on this thread, for the zone that TZ named when they were worked out.
class LocalDays
{
public:
    const LocalDay &day(QDate date)
    {
        const char *zone = std::getenv("TZ");
        // An unset TZ and an empty one both leave m_zone empty, so the flag tells them apart.
        if (zone ? (!m_hasZone || m_zone != zone) : m_hasZone) {
            m_days.clear();
            m_hasZone = zone != nullptr;
            m_zone = zone ? zone : "";
        }
        const qint64 key = date.toJulianDay();
        if (const auto found = m_days.constFind(key); found != m_days.constEnd())
            return *found;
        // Clearing at 16,384 days bounds the memory. It also invalidates references returned
        // earlier, so finish with one before asking for another day.
        if (m_days.size() >= maxDays)
            m_days.clear();
        return *m_days.insert(key, workOut(date));
    }

private:
    static constexpr qsizetype maxDays = 1 << 14;

    static LocalDay workOut(QDate date)
    {
        LocalDay day;
        const QDateTime start = date.startOfDay(Qt::LocalTime);
        if (start.isValid())
            day.start = start;
        const QDateTime midnight(date, QTime(0, 0), Qt::LocalTime);
        const QDateTime next(date.addDays(1), QTime(0, 0), Qt::LocalTime);
        if (midnight.isValid() && next.isValid() && midnight.time() == QTime(0, 0)
            && next.time() == QTime(0, 0)) {
            const qint64 begin = midnight.toMSecsSinceEpoch();
            // A day that loses an hour lasts 82,800,000 ms, not 86,400,000, and gets no uniform
            // midnight.
            if (next.toMSecsSinceEpoch() - begin == msecsPerDay
                && midnight.offsetFromUtc() == next.offsetFromUtc())
                day.uniformMidnight = begin;
        }
        return day;
    }

    QHash<qint64, LocalDay> m_days;
    std::string m_zone;
    bool m_hasZone = false;
};

LocalDays &localDays()
{
    thread_local LocalDays days;
    return days;
}

} // namespace

qint64 msecsSinceEpoch(const QDateTime &date)
{
    if (date.timeSpec() != Qt::LocalTime || !date.isValid())
        return date.toMSecsSinceEpoch();
    const QDate day = date.date();
    const LocalDay &local = localDays().day(day);
    if (!local.uniformMidnight)
        return date.toMSecsSinceEpoch();
    // With one offset all day, the clock time is the distance from midnight: 01:30 adds 5,400,000
    // ms.
    return *local.uniformMidnight + date.time().msecsSinceStartOfDay();
}

void pinLocalTimeZoneFile()
{
    if (std::getenv("TZ") == nullptr)
        qputenv("TZ", ":/etc/localtime");
}

std::optional<QDateTime> localStartOfDay(QDate date)
{
    if (!date.isValid())
        return std::nullopt;
    return localDays().day(date).start;
}

} // namespace platform
