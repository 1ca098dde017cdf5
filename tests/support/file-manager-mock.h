#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QStringList>

// The desktop's file manager for the tests, on a connection of its own to the session bus that
// the test runs under (dbus-run-session), recording what it is asked to show.
class FileManagerMock : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    FileManagerMock()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                              QStringLiteral("file-manager-mock")))
    { }
    ~FileManagerMock() override
    {
        m_bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
        m_bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        QDBusConnection::disconnectFromBus(QStringLiteral("file-manager-mock"));
    }

    bool start()
    {
        return m_bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), this,
                                    QDBusConnection::ExportAllSlots)
            && m_bus.registerService(QStringLiteral("org.freedesktop.FileManager1"));
    }

    QList<QStringList> shown;

public Q_SLOTS:
    void ShowItems(const QStringList &uris, const QString &) { shown.append(uris); }

private:
    QDBusConnection m_bus;
};
