/*
 * Checks which reminder dates follow from three settings and a given moment, and how such dates
 * become pending notifications. The first fixture writes the settings into user defaults of its
 * own and asks for dates with a fixed time, so the results do not depend on the day of the run.
 * The second adds a notification centre and installs reminders against the real clock, since the
 * centre keeps them as timers. There the tests look at count, content and replacement, not at
 * fixed dates.
 */
#include "App/qk-install-helpers.h"
#include "Platform/Foundation/user-defaults.h"
#include "Platform/Notify/user-notification-center.h"
#include "support/test-environment.h"

#include <QDBusConnection>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct Settings
{
    QVariant active; // invalid: not set
    // 0 asks for the start of the period and 1 for its end; in the weekly case this means Monday
    // or Friday.
    int endOf = 0;
    // The table below uses 0 for weekly, 1 for monthly, 2 for quarterly and 4 for every four
    // months.
    int period = 0;
};

class ReminderDates : public ::testing::Test
{
protected:
    QList<QDateTime> datesFor(const Settings &settings, const QDateTime &now)
    {
        // When no active value is given, one from an earlier call in the same test stays in the
        // defaults; the other two settings are overwritten each time.
        if (settings.active.isValid())
            defaults.set(QStringLiteral("ReminderActive"), settings.active);
        defaults.set(QStringLiteral("ReminderEndOf"), settings.endOf);
        defaults.set(QStringLiteral("ReminderPeriod"), settings.period);
        return QKInstallHelpers::reminderDates(defaults, now);
    }

    QString folder = testenv::makeTempFolder(QStringLiteral("reminders"));
    platform::UserDefaults defaults {folder + QStringLiteral("/defaults.conf")};
};

// Noon lies after the 10:00 at which reminders fall, so with the default hour a reminder of the
// same day is already past.
QDateTime at(int year, int month, int day, int hour = 12)
{
    return QDateTime(QDate(year, month, day), QTime(hour, 0));
}

TEST_F(ReminderDates, FirstDatesBySettings)
{
    struct Case
    {
        const char *name;
        Settings settings;
        QDateTime now;
        QList<QDate> first; // the first reminders, in order
    };
    const Case cases[] = {
        // Quarters start in January: from 15 December the next start is the first working
        // day of January (1 January 2027, a Friday; holidays are not known).
        {"quarterly start", {{}, 0, 2}, at(2026, 12, 15), {QDate(2027, 1, 1), QDate(2027, 4, 1)}},
        // The period under way ends on the last working day of December (31st, a Thursday).
        {"monthly end", {{}, 1, 1}, at(2026, 12, 15), {QDate(2026, 12, 31), QDate(2027, 1, 29)}},
        {"monthly start", {{}, 0, 1}, at(2026, 12, 15), {QDate(2027, 1, 1), QDate(2027, 2, 1)}},
        // 15 December 2026 is a Tuesday.
        {"weekly Monday", {{}, 0, 0}, at(2026, 12, 15), {QDate(2026, 12, 21), QDate(2026, 12, 28)}},
        {"weekly Friday", {{}, 1, 0}, at(2026, 12, 15), {QDate(2026, 12, 18), QDate(2026, 12, 25)}},
        // On the weekday itself, the reminder comes on the next one.
        {"weekly on a Monday", {{}, 0, 0}, at(2026, 12, 21), {QDate(2026, 12, 28)}},
        {"every four months, end",
         {{}, 1, 4},
         at(2026, 2, 10),
         {QDate(2026, 4, 30), QDate(2026, 8, 31)}},
        {"quarterly end, 1 January", {{}, 1, 2}, at(2027, 1, 1, 9), {QDate(2027, 3, 31)}},
    };
    for (const Case &c : cases) {
        const QList<QDateTime> dates = datesFor(c.settings, c.now);
        ASSERT_EQ(dates.size(), QKInstallHelpers::reminderCount) << c.name;
        for (qsizetype n = 0; n < c.first.size(); ++n)
            EXPECT_EQ(dates[n].date(), c.first[n]) << c.name << " #" << n;
        for (const QDateTime &date : dates) {
            EXPECT_EQ(date.time(), QTime(10, 0)) << c.name;
            EXPECT_LT(date.date().dayOfWeek(), 6) << c.name << " falls on a weekend";
            EXPECT_GT(date, c.now) << c.name;
        }
        for (qsizetype n = 1; n < dates.size(); ++n)
            EXPECT_LT(dates[n - 1], dates[n]) << c.name;
    }
}

TEST_F(ReminderDates, QuarterlyStartFallsOnTheFirstWorkingDayOfEachQuarter)
{
    const QList<QDateTime> dates = datesFor({{}, 0, 2}, at(2026, 12, 15));
    // Quarter starts on a weekend move forward: 1 January and 1 April 2028 are both Saturdays, so
    // the reminders come on Monday the 3rd.
    const QList<QDate> expected {QDate(2027, 1, 1),  QDate(2027, 4, 1), QDate(2027, 7, 1),
                                 QDate(2027, 10, 1), QDate(2028, 1, 3), QDate(2028, 4, 3)};
    QList<QDate> days;
    for (const QDateTime &date : dates)
        days.append(date.date());
    EXPECT_EQ(days, expected);
}

TEST_F(ReminderDates, InactiveRemindersGiveNone)
{
    EXPECT_TRUE(datesFor({false, 0, 0}, at(2026, 12, 15)).isEmpty());
    EXPECT_EQ(datesFor({true, 0, 0}, at(2026, 12, 15)).size(), 6);
}

// The centre on no bus at all: reminders wait as timers and need none.
class Reminders : public ReminderDates
{
protected:
    QList<platform::NotificationRequest> pending()
    {
        std::optional<QList<platform::NotificationRequest>> result;
        center.getPendingNotificationRequests(
            [&result](QList<platform::NotificationRequest> requests) { result = requests; });
        // QTRY_VERIFY runs the event loop until the answer is in. It contains a plain return,
        // which would not compile in a function with a result, hence the lambda around it.
        [&] { QTRY_VERIFY(result.has_value()); }();
        return result.value_or(QList<platform::NotificationRequest>());
    }
    platform::UserNotificationCenter center {QDBusConnection(QStringLiteral("no bus"))};
};

TEST_F(Reminders, EachLaunchReplacesTheSixReminders)
{
    const QDateTime now = QDateTime::currentDateTime();
    QKInstallHelpers::installReminders(center, defaults, now);
    // A day later the dates may partly coincide with those of the first set; still exactly six
    // must be pending, and the one checked lies after the second moment.
    QKInstallHelpers::installReminders(center, defaults, now.addDays(1));
    const QList<platform::NotificationRequest> requests = pending();
    ASSERT_EQ(requests.size(), 6);
    const platform::NotificationRequest &first = requests.first();
    EXPECT_EQ(first.identifier,
              QStringLiteral("folvara-reminder-%1").arg(first.triggerDate->toSecsSinceEpoch()));
    EXPECT_EQ(first.content.title, "Folvara");
    EXPECT_EQ(first.content.subtitle, "Are there receipts to be filed?");
    EXPECT_EQ(first.content.categoryIdentifier, "FOLVARA_REMINDER");
    EXPECT_EQ(first.content.userInfo.value("reminder"), true);
    EXPECT_TRUE(first.content.defaultSound);
    EXPECT_GT(*first.triggerDate, now.addDays(1));

    defaults.set(QStringLiteral("ReminderActive"), false);
    // Installing while switched off adds nothing but still has to remove the six from before.
    QKInstallHelpers::installReminders(center, defaults, now);
    EXPECT_TRUE(pending().isEmpty());
}

} // namespace
