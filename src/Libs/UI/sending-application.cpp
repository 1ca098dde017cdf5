/*
 * Follows a bus name to its process number and then to the process's name, with a plainer answer
 * or none where a step fails.
 */
#include "Libs/UI/sending-application.h"

#include "Platform/Scripting/script-command.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>

std::optional<QString> vqSendingApplication(const platform::ScriptCommand &command)
{
    const std::optional<QString> &sender = command.sendingApplication();
    if (!sender || sender->isEmpty())
        return std::nullopt;
    // Unique bus names begin with a colon, such as ":1.42".
    if (!sender->startsWith(QLatin1Char(':')))
        return sender; // not a bus name: the command line's own description
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return std::nullopt;
    const QDBusReply<uint> pid = bus.interface()->servicePid(*sender);
    if (!pid.isValid() || pid.value() == 0)
        return std::nullopt;
    // The kernel ends this name with a newline, hence the trimming.
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid.value()));
    QString name;
    if (comm.open(QIODevice::ReadOnly))
        name = QString::fromUtf8(comm.readAll()).trimmed();
    // The process may have ended since the bus answered.
    if (name.isEmpty())
        return QStringLiteral("pid %1").arg(pid.value());
    return QStringLiteral("%1 (pid %2)").arg(name).arg(pid.value());
}
