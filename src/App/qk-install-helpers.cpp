/*
 * Turns the reminder preferences into a list of dates and hands each date to the notification
 * centre as a request. The calculation needs only the preferences and the time passed in.
 * Installing empties the centre, registers the category that the requests refer to, then adds one
 * request per date, so a repeated run replaces the earlier reminders instead of adding to them.
 */
#include "App/qk-install-helpers.h"

#include "Libs/Extensions/localization.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Foundation/user-defaults.h"
#include "Platform/Notify/user-notification-center.h"
#include "Platform/QebKit/qeb-dates.h"
#include "Settings/UserDefaults/user-defaults-shared.h"

namespace {

const QString &activeKey = DefaultsKey::reminderActive;
const QString &endOfKey = DefaultsKey::reminderEndOf;
const QString &periodKey = DefaultsKey::reminderPeriod;

// Weekday numbers count from Sunday as 1.
constexpr int monday = 2;
constexpr int friday = 6;

// Falls back to `date` itself when no date can be made from its year and month.
QDateTime firstOfMonth(const QDateTime &date)
{
    return platform::dateWithYear(platform::yearOfCommonEra(date), platform::monthOfYear(date), 1)
        .value_or(date);
}

} // namespace

QList<QDateTime> QKInstallHelpers::reminderDates(const platform::UserDefaults &defaults,
                                                 const QDateTime &now)
{
    // An absent value reads as on: the registered default.
    const QVariant active = defaults.object(activeKey);
    if (active.isValid() && !platform::UserDefaults::boolFromValue(active))
        return {};
    const qint64 endOf = defaults.integer(endOfKey);
    const qint64 period = defaults.integer(periodKey);
    const int weekDay = endOf != 0 ? friday : monday;
    // A result below 1 means weekly. Clamping before the cast keeps a huge stored number from
    // being cut to an unrelated int.
    const int months = int(period == 2 ? 3 : std::clamp<qint64>(period, -1, 120));

    QDateTime d = platform::dateByAddingDays(now, 1, 0, 0);
    // A reminder for the start of a period skips the period under way: with tomorrow in May and
    // months 3, d becomes 1 August, which the loop rounds back to 1 July.
    if (months >= 1 && endOf == 0)
        d = platform::dateByAddingDays(firstOfMonth(d), 0, months, 0);
    QList<QDateTime> dates;
    for (int n = 0; n < reminderCount; ++n) {
        if (months < 1) {
            const QDateTime r = platform::nextWeekDay(d, weekDay, reminderHour);
            dates.append(r);
            d = platform::dateByAddingDays(r, 1, 0, 0);
            continue;
        }
        // Rounds down to the first month of the period, counted from January of each year: May
        // with months 3 gives (4 / 3) * 3 + 1 = 4, so a is 1 April and an end reminder falls in
        // June.
        const int k = ((platform::monthOfYear(d) - 1) / months) * months + 1;
        const QDateTime a
            = platform::dateWithYear(platform::yearOfCommonEra(d), k, 1).value_or(firstOfMonth(d));
        const QDateTime r = endOf != 0
            ? platform::lastWorkingDayInMonthWithHourOfDay(
                platform::dateByAddingDays(a, -1, months, 0), reminderHour)
            : platform::firstWorkingDayInMonthWithHourOfDay(a, reminderHour);
        dates.append(r);
        // Steps from the start of the period, not from r, so a shifted working day does not move
        // the next period.
        d = platform::dateByAddingDays(a, 0, months, 0);
    }
    return dates;
}

void QKInstallHelpers::installReminders(platform::UserNotificationCenter &center,
                                        const platform::UserDefaults &defaults,
                                        const QDateTime &now)
{
    center.removeAllDeliveredNotifications();
    center.removeAllPendingNotificationRequests();
    center.setNotificationCategories(
        {{reminderCategory, {{beginAction, vqLocalized(QStringLiteral("Do Begin")), true}}}});
    for (const QDateTime &date : reminderDates(defaults, now))
        addReminderWithDate(center, date);
}

void QKInstallHelpers::addReminderWithDate(platform::UserNotificationCenter &center,
                                           const QDateTime &date)
{
    platform::NotificationRequest request;
    request.identifier = QStringLiteral("folvara-reminder-%1").arg(date.toSecsSinceEpoch());
    request.content.title = vqLocalized(QStringLiteral("Folvara"));
    request.content.subtitle = vqLocalized(QStringLiteral("Are there receipts to be filed?"));
    request.content.defaultSound = true;
    request.content.categoryIdentifier = reminderCategory;
    request.content.userInfo = {{QStringLiteral("reminder"), true}};
    // The trigger names year, month, day, hour and minute.
    const QTime time = date.time();
    request.triggerDate = QDateTime(date.date(), QTime(time.hour(), time.minute()));
    center.add(request, [](std::optional<platform::NotifyError> error) {
        if (error)
            vqLog().warning(QStringLiteral("Error scheduling notification: ") + error->message());
    });
}
