#include "Platform/Foundation/local-time.h"

#include <QTimeZone>
#include <ctime>
#include <gtest/gtest.h>
#include <vector>

using platform::localStartOfDay;
using platform::msecsSinceEpoch;

namespace {

// Ordinary days and the days of zone changes (spring and autumn in Berlin and Los Angeles, the
// day Kiritimati skipped), before and after 1970, each converted twice so that the second
// answer comes from what the first one kept.
const QDate days[] = {
    QDate(2024, 6, 15), QDate(2024, 3, 31),  QDate(2024, 10, 27), QDate(2024, 3, 10),
    QDate(2024, 11, 3), QDate(1994, 12, 31), QDate(1995, 1, 1),   QDate(1969, 12, 31),
    QDate(1970, 1, 1),  QDate(2038, 1, 19),  QDate(1, 1, 1),
};
const QTime times[]
    = {QTime(0, 0), QTime(0, 30),           QTime(1, 59, 59, 999), QTime(2, 30),
       QTime(3, 0), QTime(12, 34, 56, 789), QTime(23, 0),          QTime(23, 59, 59, 999)};

void expectAsQt(const char *zone)
{
    for (int pass = 0; pass < 2; ++pass) {
        for (const QDate day : days) {
            const QDateTime start = day.startOfDay(Qt::LocalTime);
            const std::optional<QDateTime> cached = localStartOfDay(day);
            EXPECT_EQ(cached.has_value(), start.isValid())
                << zone << " " << qPrintable(day.toString());
            if (cached && start.isValid()) {
                EXPECT_EQ(*cached, start);
                EXPECT_EQ(cached->timeSpec(), Qt::LocalTime);
            }
            for (const QTime time : times) {
                const QDateTime local(day, time, Qt::LocalTime);
                EXPECT_EQ(msecsSinceEpoch(local), local.toMSecsSinceEpoch())
                    << zone << " " << qPrintable(local.toString(Qt::ISODateWithMs));
                const QDateTime utc(day, time, Qt::UTC);
                EXPECT_EQ(msecsSinceEpoch(utc), utc.toMSecsSinceEpoch());
            }
        }
    }
}

} // namespace

TEST(LocalTime, DaysAndInstantsAsQtGivesThemInTheZone)
{
    expectAsQt(qgetenv("TZ").constData());
    EXPECT_FALSE(localStartOfDay(QDate()).has_value());
    EXPECT_EQ(msecsSinceEpoch(QDateTime()), QDateTime().toMSecsSinceEpoch());
}

TEST(LocalTime, AChangedZoneIsNotAnsweredFromTheOldOne)
{
    const QByteArray previous = qgetenv("TZ");
    for (const char *zone : {"Pacific/Kiritimati", "America/Los_Angeles", "UTC"}) {
        qputenv("TZ", zone);
        tzset();
        expectAsQt(zone);
    }
    qputenv("TZ", previous);
    tzset();
    expectAsQt(previous.constData());
}

// Without TZ the zone is the system's file; naming that file keeps every answer, the system
// zone included, and a TZ that is set stays as it is.
TEST(LocalTime, PinningTheZoneFileKeepsTheSystemZone)
{
    const QByteArray previous = qgetenv("TZ");
    qunsetenv("TZ");
    tzset();
    const QByteArray unpinnedZone = QTimeZone::systemTimeZoneId();
    std::vector<qint64> unpinned;
    for (const QDate day : days)
        unpinned.push_back(QDateTime(day, QTime(12, 0), Qt::LocalTime).toMSecsSinceEpoch());

    platform::pinLocalTimeZoneFile();
    EXPECT_EQ(qgetenv("TZ"), QByteArray(":/etc/localtime"));
    tzset();
    EXPECT_EQ(QTimeZone::systemTimeZoneId(), unpinnedZone);
    for (std::size_t n = 0; n < std::size(days); ++n)
        EXPECT_EQ(QDateTime(days[n], QTime(12, 0), Qt::LocalTime).toMSecsSinceEpoch(), unpinned[n])
            << qPrintable(days[n].toString());

    qputenv("TZ", "America/Los_Angeles");
    platform::pinLocalTimeZoneFile();
    EXPECT_EQ(qgetenv("TZ"), QByteArray("America/Los_Angeles"));
    qputenv("TZ", previous);
    tzset();
}
