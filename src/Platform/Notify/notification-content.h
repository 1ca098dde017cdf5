#pragma once

#include "Platform/Notify/notification-attachment.h"

#include <QList>
#include <QString>
#include <QVariantMap>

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
};

// One notification to post. Requests are delivered at once (there are no triggers).
struct NotificationRequest
{
    QString identifier;
    MutableNotificationContent content;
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
