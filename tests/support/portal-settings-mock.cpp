/*
 * Serves the appearance setting over the real session bus from a thread of its own. The
 * constructor starts that thread and registers the object there, change() updates the value and
 * emits the signal there, and the destructor undoes it all there before stopping the thread. Each
 * step is posted to m_owner, which lives on that thread, and blocks the caller until it has run.
 * MockPortal must therefore not be used from its own thread: the wait would never end.
 */
#include "support/portal-settings-mock.h"

namespace {
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString connectionName = QStringLiteral("mock-portal");
} // namespace

QDBusVariant MockPortalSettings::Read(const QString &, const QString &)
{
    // One variant inside another, where ReadOne gives a single one; a client has to unwrap this
    // reply twice.
    return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme)));
}

QDBusVariant MockPortalSettings::ReadOne(const QString &, const QString &)
{
    return QDBusVariant(scheme);
}

MockPortal::MockPortal()
{
    m_owner.moveToThread(&m_thread);
    m_object.moveToThread(&m_thread);
    m_thread.start();
    QMetaObject::invokeMethod(
        &m_owner,
        [this] {
            m_connection = std::make_unique<QDBusConnection>(
                QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName));
            m_settings = new MockPortalSettings(&m_object);
            // Registered before the service name is claimed, so a client that sees the name finds
            // the object in place.
            m_connection->registerObject(portalPath, &m_object);
            registered = m_connection->registerService(portalService);
        },
        Qt::BlockingQueuedConnection);
}

MockPortal::~MockPortal()
{
    QMetaObject::invokeMethod(
        &m_owner,
        [this] {
            m_connection->unregisterService(portalService);
            m_connection->unregisterObject(portalPath);
            m_connection.reset();
            QDBusConnection::disconnectFromBus(connectionName);
            // Deleted here on its own thread; left to m_object's destructor, it would go after
            // that thread had ended.
            delete m_settings;
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void MockPortal::change(uint scheme)
{
    QMetaObject::invokeMethod(
        &m_owner,
        [this, scheme] {
            m_settings->scheme = scheme;
            Q_EMIT m_settings->SettingChanged(QStringLiteral("org.freedesktop.appearance"),
                                              QStringLiteral("color-scheme"), QDBusVariant(scheme));
        },
        Qt::BlockingQueuedConnection);
}
