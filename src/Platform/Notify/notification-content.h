#pragma once

#include "Platform/Notify/notification-attachment.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace platform {

// What a notification shows and carries. The desktop's notifications have a summary and a
// body only: the title is the summary, and the subtitle and the body are the body's lines.
struct MutableNotificationContent
{
    QString title;
    QString subtitle;
    QString body;
    // Handed back with the user's response; never shown.
    QVariantMap userInfo;
    // The desktop's sound for a new message.
    bool defaultSound = false;
    QList<NotificationAttachment> attachments; // the first image is shown
    // Names the category whose actions the notification offers; empty for none.
    QString categoryIdentifier;
};

// A button of the notifications of one category.
struct NotificationAction
{
    QString identifier;
    QString title;
    bool foreground = false; // brings the application forward
};

struct NotificationCategory
{
    QString identifier;
    QList<NotificationAction> actions;
};

// One notification to post: at once, or at the trigger's minute. The desktop schedules
// nothing, so a triggered request waits in the running program and is lost when it ends.
struct NotificationRequest
{
    QString identifier;
    MutableNotificationContent content;
    // Local date and time, to the minute; none: at once.
    std::optional<QDateTime> triggerDate;
};

// The user clicked a notification (the default action) or one of its actions.
struct NotificationResponse
{
    static inline const QString defaultActionIdentifier = QStringLiteral("default");

    QString requestIdentifier;
    QString actionIdentifier;
    QVariantMap userInfo;
};

} // namespace platform
