/*
 * Carries script commands over the D-Bus session bus, on both sides. The serving side exports an
 * object, claims a name and passes incoming calls to the ScriptingDefinition; the calling side
 * checks that the name is held, sends a RunCommandLine call and blocks for the answer. Both sides
 * must agree on the order of the reply, which is status, result, failures. Registration comes
 * before any call can arrive, and the destructor withdraws it.
 */
#include "Platform/Scripting/scripting-service.h"

#include "Platform/Foundation/qeb-log.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDateTime>

namespace platform {

// Only a reference to the definition is kept, so the definition must outlive the service.
ScriptingService::ScriptingService(const ScriptingDefinition &definition, QObject *parent)
    : QObject(parent), m_definition(definition)
{ }

ScriptingService::~ScriptingService()
{
    unregister();
}

bool ScriptingService::registerOnSessionBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        QebLog::sharedObject().log(3, QStringLiteral("Scripting: no session bus"));
        return false;
    }
    // The object is exported before the name is claimed, so a caller that sees the name also finds
    // the object. If the name is refused, the export is taken back.
    if (!bus.registerObject(objectPath, this, QDBusConnection::ExportAllSlots)) {
        QebLog::sharedObject().log(3, QStringLiteral("Scripting: cannot export ") + objectPath);
        return false;
    }
    if (!bus.registerService(serviceName)) {
        bus.unregisterObject(objectPath);
        QebLog::sharedObject().log(3,
                                   QStringLiteral("Scripting: the name ") + serviceName
                                       + QStringLiteral(" is taken: ") + bus.lastError().message());
        return false;
    }
    m_registered = true;
    return true;
}

void ScriptingService::unregister()
{
    // The flag is set only after both steps of the registration succeeded, so calling this twice,
    // or after a failed registration, does nothing.
    if (!m_registered)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(serviceName);
    bus.unregisterObject(objectPath);
    m_registered = false;
}

QString ScriptingService::Run(const QString &command, const QVariantMap &arguments)
{
    // message() has meaning only during a call from the bus; a direct call in the program
    // therefore passes no sender.
    const std::optional<QString> sender
        = calledFromDBus() ? std::optional(message().service()) : std::nullopt;
    return m_definition.run(command, arguments, sender).value_or(QString());
}

int ScriptingService::RunCommandLine(const QString &command, const QVariantMap &arguments,
                                     QString &, QStringList &)
{
    if (!calledFromDBus()) // the answer goes back as a reply only
        return int(ScriptStatus::usage);
    // With a delayed reply, neither the returned 0 nor the two reference parameters reach the
    // caller; the callback below sends the real answer.
    setDelayedReply(true);
    // The callback may run long after this method has returned, when the call context is gone, so
    // the message and the connection are copied into it.
    const QDBusMessage call = message();
    QDBusConnection bus = connection();
    m_definition.runToCompletion(
        command, arguments, call.service(),
        [call, bus](const QString &result, const ScriptOutcome &outcome) mutable {
            bus.send(
                call.createReply(QVariantList {int(outcome.status), result, outcome.failures}));
        });
    return 0;
}

QVariantMap scriptArgumentsForBus(const QVariantMap &arguments)
{
    QVariantMap wire;
    for (auto it = arguments.begin(); it != arguments.end(); ++it) {
        // The receiving side turns the text back with scriptDateFromText(). A UTC date is written
        // with "Z" and a local one without an offset, which is read as local time again.
        if (it.value().typeId() == QMetaType::QDateTime)
            wire.insert(it.key(), it.value().toDateTime().toString(Qt::ISODateWithMs));
        else
            wire.insert(it.key(), it.value());
    }
    return wire;
}

std::optional<ScriptingCallResult> runScriptingCommandOnBus(const QString &command,
                                                            const QVariantMap &arguments,
                                                            int timeoutMilliseconds)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // An error reply to the name query reads as false, so it ends like a name nobody holds.
    if (!bus.isConnected() || !bus.interface()
        || !bus.interface()->isServiceRegistered(ScriptingService::serviceName).value())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(
        ScriptingService::serviceName, ScriptingService::objectPath,
        ScriptingService::interfaceName, QStringLiteral("RunCommandLine"));
    call << command << scriptArgumentsForBus(arguments);
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMilliseconds);
    // A call that runs into the timeout also arrives as an error message, so it is reported in
    // `error` and not as an outcome.
    if (reply.type() == QDBusMessage::ErrorMessage)
        return ScriptingCallResult {
            QString(), reply.errorName() + QStringLiteral(": ") + reply.errorMessage(), {}};
    const QVariantList values = reply.arguments();
    ScriptOutcome outcome;
    // value() gives an invalid QVariant for a missing position, so a short reply reads as 0, an
    // empty text or an empty list instead of failing.
    const auto status = ScriptStatus(values.value(0).toInt());
    const QStringList failures = values.value(2).toStringList();
    for (const QString &line : failures)
        outcome.fail(status, line);
    // fail() runs once for each line, so without any line the received status has to be set
    // directly or it would be lost.
    if (failures.isEmpty())
        outcome.status = status;
    return ScriptingCallResult {values.value(1).toString(), std::nullopt, outcome};
}

} // namespace platform
