#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QThread>
#include <memory>

// The desktop portal's settings interface, as the desktop serves it.
class MockPortalSettings : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    explicit MockPortalSettings(QObject *parent) : QDBusAbstractAdaptor(parent) { }
    uint scheme = 2;

public Q_SLOTS:
    QDBusVariant Read(const QString &, const QString &);
    QDBusVariant ReadOne(const QString &, const QString &);

Q_SIGNALS:
    void SettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);
};

// The portal on a thread and a bus connection of its own, so that blocking reads on the main
// thread are answered. Needs a session bus (tests named SessionBus... run under
// dbus-run-session). `scheme` is the portal's "color-scheme": 1 dark, 2 light.
class MockPortal
{
public:
    MockPortal();
    ~MockPortal();
    // Stores the scheme and signals the change, as the desktop does when the user switches.
    void change(uint scheme);

    bool registered = false;

private:
    QThread m_thread;
    QObject m_owner;
    QObject m_object;
    MockPortalSettings *m_settings = nullptr;
    std::unique_ptr<QDBusConnection> m_connection;
};
