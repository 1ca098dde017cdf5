/*
 * Registers blocks with the default notification centre and keeps the tokens it returns, so that
 * one call, or the end of the object, takes them all back. A counter runs beside the token list
 * and supplies the numbers in the log lines.
 */
#include "Libs/Extensions/notification-observer.h"

#include "Libs/LoggingCommon/logger.h"

#include <atomic>

namespace {
// Numbers the observer objects; atomic so that two threads never hand out one name twice.
std::atomic<qint64> vqObserverSerial {0};
} // namespace

VqNotificationObserver::VqNotificationObserver(const QString &label)
    : m_name(label + QLatin1Char('.') + QString::number(vqObserverSerial.fetch_add(1)))
{
    vqLog().debug(QStringLiteral("#obs ") + m_name + QStringLiteral(" - init"));
}

VqNotificationObserver::~VqNotificationObserver()
{
    vqLog().debug(QStringLiteral("#obs ") + m_name + QStringLiteral(" - deinit, removing ")
                  + QString::number(m_observerCount) + QStringLiteral(" observers"));
    VqNotificationObserver::removeObservers();
}

void VqNotificationObserver::addObserver(const QString &notificationName,
                                         platform::NotificationDelivery delivery,
                                         platform::NotificationCenter::Block block)
{
    vqLog().debug(QStringLiteral("#obs ") + m_name + QStringLiteral(" - adding observer ")
                  + QString::number(m_observerCount + 1) + QStringLiteral(" to ")
                  + notificationName);
    // The token is what removeObservers() later hands to the centre, so every registration has to
    // land in this list.
    m_observers.append(platform::NotificationCenter::defaultCenter().addObserver(
        notificationName, nullptr, delivery, std::move(block)));
    ++m_observerCount;
}

void VqNotificationObserver::removeObservers()
{
    for (const auto &token : std::as_const(m_observers)) {
        vqLog().debug(QStringLiteral("#obs ") + m_name + QStringLiteral(" - removing observer ")
                      + QString::number(m_observerCount));
        platform::NotificationCenter::defaultCenter().removeObserver(token);
        // Counts down with each token: three registrations log 3, 2, 1 and leave 0.
        --m_observerCount;
    }
    // Without this, a second call would remove the same tokens again and push the count below
    // zero.
    m_observers.clear();
}
