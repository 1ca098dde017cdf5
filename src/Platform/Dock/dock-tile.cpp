/*
 * Keeps the badge text and announces it on the session bus as a launcher-entry signal. The signal
 * is sent without waiting for any answer.
 */
#include "Platform/Dock/dock-tile.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

namespace platform {

const QString DockTile::applicationUri = QStringLiteral("application://folvara.desktop");
const QString DockTile::objectPath = QStringLiteral("/com/parvello/folvara/LauncherEntry");

DockTile &DockTile::shared()
{
    static DockTile tile;
    return tile;
}

void DockTile::setBadgeLabel(const std::optional<QString> &label)
{
    // Stored before the bus is checked, so badgeLabel() reports the new text even without a
    // session bus.
    m_label = label;
    bool isNumber = false;
    // "12" gives count 12 and a visible badge; "new" or no label gives count 0 and a hidden one.
    const qint64 count = label ? label->toLongLong(&isNumber) : 0;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(
        objectPath, QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    const QVariantMap properties {{QStringLiteral("count"), isNumber ? count : qint64(0)},
                                  {QStringLiteral("count-visible"), isNumber}};
    signal << applicationUri << properties;
    bus.send(signal);
}

} // namespace platform
