#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QSize>
#include <QStringList>
#include <QVariantMap>

// A notification service for the tests, on a connection of its own to the session bus that
// the test runs under (dbus-run-session), so that every call goes through the bus daemon. It
// records what it is sent and emits the service's signals on request.
class NotificationServiceMock : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Posted
    {
        uint id = 0;
        QString appName;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints; // image-data left out, see image
        QSize imageSize; // of the "image-data" hint; empty without one
        int imageChannels = 0;
    };

    explicit NotificationServiceMock(QStringList capabilities);
    ~NotificationServiceMock() override;

    // Claims the service name; false when that failed.
    bool start();
    const QList<Posted> &posted() const { return m_posted; }

    // The user clicked the notification.
    void click(uint id, const QString &action = QStringLiteral("default"));
    void close(uint id);

public Q_SLOTS:
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon,
                const QString &summary, const QString &body, const QStringList &actions,
                const QVariantMap &hints, int expireTimeout);
    QStringList GetCapabilities();
    void CloseNotification(uint id);

Q_SIGNALS:
    void ActionInvoked(uint id, const QString &actionKey);
    void NotificationClosed(uint id, uint reason);

private:
    QDBusConnection m_bus;
    QStringList m_capabilities;
    QList<Posted> m_posted;
    uint m_nextId = 1;
};
