#pragma once

#include <QDateTime>
#include <QList>

namespace platform {
class UserDefaults;
class UserNotificationCenter;
} // namespace platform

// What each launch puts into the user's environment: the reminders to file documents. The
// desktop keeps no scheduled notifications, so the six reminders wait as timers of the
// notification centre while the program runs, and every launch replaces them. The print
// dialog's alias and the mail rule have no counterpart on this desktop.
class QKInstallHelpers
{
public:
    static inline const QString reminderCategory = QStringLiteral("FOLVARA_REMINDER");
    static inline const QString beginAction = QStringLiteral("BEGIN_ACTION");
    static constexpr int reminderCount = 6;
    static constexpr int reminderHour = 10;

    // The reminders after `now` by "ReminderActive", "ReminderEndOf" and "ReminderPeriod":
    // weekly on Mondays (or Fridays for the end of a period) at 10:00, or monthly, quarterly
    // or every n months on the first (or last) working day at 10:00; none when inactive.
    static QList<QDateTime> reminderDates(const platform::UserDefaults &defaults,
                                          const QDateTime &now);

    // Removes every pending and shown notification of the application, sets the reminder
    // category and schedules the reminders.
    static void installReminders(platform::UserNotificationCenter &center,
                                 const platform::UserDefaults &defaults, const QDateTime &now);
    static void addReminderWithDate(platform::UserNotificationCenter &center,
                                    const QDateTime &date);
};
