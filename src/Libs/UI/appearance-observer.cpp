/*
 * Reports switches between light and dark from two sources, the desktop portal on the session bus
 * and the palette event of the application. Both end in appearanceChanged(), which compares the
 * state with m_lastIsDark, drops repeats and starts a delayed call of the handler. Without a
 * session bus or an application object the source concerned is left out.
 */
#include "Libs/UI/appearance-observer.h"

#include "Libs/UI/system-colors.h"

#include <QDBusConnection>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

namespace {
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
} // namespace

VqAppearanceObserver::VqAppearanceObserver(Handler handler, QObject *parent)
    : QObject(parent), m_handler(std::move(handler)), m_lastIsDark(vqIsDarkAppearance())
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"),
                    this, SLOT(settingChanged(QString, QString, QDBusVariant)));
    if (qApp)
        qApp->installEventFilter(this);
}

VqAppearanceObserver::~VqAppearanceObserver()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        bus.disconnect(portalService, portalPath, settingsInterface,
                       QStringLiteral("SettingChanged"), this,
                       SLOT(settingChanged(QString, QString, QDBusVariant)));
}

bool VqAppearanceObserver::eventFilter(QObject *watched, QEvent *event)
{
    // A filter on the application object sees the events of other objects too, hence the test of
    // the receiver.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        appearanceChanged();
    return QObject::eventFilter(watched, event);
}

void VqAppearanceObserver::settingChanged(const QString &nameSpace, const QString &key,
                                          const QDBusVariant &value)
{
    if (nameSpace != QLatin1String("org.freedesktop.appearance")
        || key != QLatin1String("color-scheme"))
        return;
    QVariant scheme = value.variant();
    // The value may arrive wrapped more than once: a variant holding a variant holding 1 is opened
    // until the plain 1 is left.
    while (scheme.userType() == qMetaTypeId<QDBusVariant>())
        scheme = scheme.value<QDBusVariant>().variant();
    // 1 means dark and 2 light. Other numbers, and the 0 that toUInt() gives for an unreadable
    // value, state no preference, so the look is measured instead.
    const uint preference = scheme.toUInt();
    if (preference == 1 || preference == 2)
        appearanceChanged(preference == 1);
    else
        appearanceChanged();
}

void VqAppearanceObserver::appearanceChanged(std::optional<bool> reported)
{
    const bool dark = reported ? *reported : vqIsDarkAppearance();
    if (m_lastIsDark && *m_lastIsDark == dark)
        return;
    // Stored before the wait, so when portal and palette both announce one switch, the second
    // notice counts as a repeat. A switch back within the wait is a change of its own and brings a
    // second call.
    m_lastIsDark = dark;
    // The timer belongs to the observer: destroying it cancels the call.
    QTimer::singleShot(100, this, [this, dark] {
        if (m_handler)
            m_handler(dark,
                      VqSystemColors::colorsDict(VqSystemColors::colorNames(),
                                                 vqPaletteForAppearance(dark), dark));
    });
}
