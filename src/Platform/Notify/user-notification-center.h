#pragma once

#include "Platform/Notify/notification-content.h"
#include "Platform/Notify/notify-error.h"

#include <QDBusConnection>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

class UserNotificationBridge;

// Posts the application's notifications to the desktop's notification service
// (org.freedesktop.Notifications on the session bus) and reports the user's clicks on them.
//
// Threads: the center belongs to the thread that made it (current(): the main thread), which
// runs its event loop. Every call may come from any thread and returns at once; the work and
// every handler run later on the center's thread. No call waits for the service.
class UserNotificationCenter
{
public:
    using AuthorizationHandler = std::function<void(bool granted, std::optional<NotifyError>)>;
    using Completion = std::function<void(std::optional<NotifyError>)>;
    using ResponseHandler = std::function<void(const NotificationResponse &)>;

    // The application's center, on the session bus; made on first use, which must be on the
    // main thread.
    static UserNotificationCenter &current();

    explicit UserNotificationCenter(const QDBusConnection &connection
                                    = QDBusConnection::sessionBus());
    ~UserNotificationCenter();
    UserNotificationCenter(const UserNotificationCenter &) = delete;
    UserNotificationCenter &operator=(const UserNotificationCenter &) = delete;

    // Granted when a notification service runs on the bus or the bus can start one; there is
    // nothing else to ask on this desktop. The error says why not.
    void requestAuthorization(AuthorizationHandler handler);

    // Posts the notification. The completion gets no error once the service has shown it, or
    // serviceUnavailable / deliveryFailed.
    void add(const NotificationRequest &request, Completion completion = {});

    // The categories whose actions notifications may name; replaces the earlier ones.
    void setNotificationCategories(const QList<NotificationCategory> &categories);
    // Requests whose trigger has not come yet, earliest first, handed to `handler` on the
    // center's thread.
    void getPendingNotificationRequests(std::function<void(QList<NotificationRequest>)> handler);
    void removeAllPendingNotificationRequests();
    // Closes the notifications of this center that are still shown.
    void removeAllDeliveredNotifications();

    // Called on the center's thread when the user clicks a notification of this center.
    void setResponseHandler(ResponseHandler handler);

private:
    std::unique_ptr<UserNotificationBridge> m_bridge;
};

} // namespace platform
