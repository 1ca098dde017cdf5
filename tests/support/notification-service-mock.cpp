/*
 * Plays the desktop's notification service on the session bus. After start() has succeeded,
 * clients' Notify calls are recorded with increasing ids, and the test plays the user by calling
 * click() and close(), which send the matching signals back. Neither alters the recorded list.
 */
#include "support/notification-service-mock.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>

NotificationServiceMock::NotificationServiceMock(QStringList capabilities)
    : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                          QStringLiteral("notification-service-mock"))),
      m_capabilities(std::move(capabilities))
{ }

NotificationServiceMock::~NotificationServiceMock()
{
    m_bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    m_bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    QDBusConnection::disconnectFromBus(QStringLiteral("notification-service-mock"));
}

bool NotificationServiceMock::start()
{
    // The object is exported before the name is claimed, so a client that sees the name can
    // already call it. The result is also false when another service holds the name.
    return m_bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)
        && m_bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

uint NotificationServiceMock::Notify(const QString &appName, uint, const QString &,
                                     const QString &summary, const QString &body,
                                     const QStringList &actions, const QVariantMap &hints, int)
{
    Posted posted {m_nextId++, appName, summary, body, actions, hints, {}, 0};
    if (hints.contains(QStringLiteral("image-data"))) {
        const auto argument = hints.value(QStringLiteral("image-data")).value<QDBusArgument>();
        int width = 0, height = 0, rowStride = 0, bits = 0, channels = 0;
        bool alpha = false;
        QByteArray data;
        argument.beginStructure();
        // The fields must be read in the order the structure carries them.
        argument >> width >> height >> rowStride >> alpha >> bits >> channels >> data;
        argument.endStructure();
        // Two rows of 8 bytes need 16; with less data the size stays unset, though the channels
        // are still recorded.
        if (data.size() >= qsizetype(rowStride) * height)
            posted.imageSize = QSize(width, height);
        posted.imageChannels = channels;
        posted.hints.remove(QStringLiteral("image-data"));
    }
    m_posted.append(posted);
    return posted.id;
}

QStringList NotificationServiceMock::GetCapabilities()
{
    return m_capabilities;
}

void NotificationServiceMock::CloseNotification(uint id)
{
    close(id);
}

void NotificationServiceMock::click(uint id, const QString &action)
{
    // No closing signal follows; a test that wants one calls close() as well.
    Q_EMIT ActionInvoked(id, action);
}

void NotificationServiceMock::close(uint id)
{
    Q_EMIT NotificationClosed(id, 2);
}
