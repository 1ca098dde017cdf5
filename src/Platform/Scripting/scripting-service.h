#pragma once

#include "Platform/Scripting/scripting-definition.h"

#include <QDBusContext>
#include <QObject>
#include <QVariantMap>
#include <optional>

namespace platform {

// The running program's scripting on the session bus: the service "de.vantrell.folvara"
// exports the object "/Scripting" with the interface "de.vantrell.folvara.Scripting" and its
// methods Run(command, arguments) -> result, for scripts, and RunCommandLine(command,
// arguments) -> (status, result, failures), for the command line, which answers once the work
// the command queued has ended (ScriptOutcome). Arguments travel as a{sv} (the direct
// parameter under ""), dates as ISO 8601 text; the result is the command's text, the empty
// text when it has none. Calls arrive on the main thread, one at a time.
class ScriptingService : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "de.vantrell.folvara.Scripting")

public:
    static inline const QString serviceName = QStringLiteral("de.vantrell.folvara");
    static inline const QString objectPath = QStringLiteral("/Scripting");
    static inline const QString interfaceName = QStringLiteral("de.vantrell.folvara.Scripting");

    explicit ScriptingService(const ScriptingDefinition &definition, QObject *parent = nullptr);
    ~ScriptingService() override;

    // Claims the service name and exports the object; false (with a warning) when the bus is
    // not reachable or another program holds the name.
    bool registerOnSessionBus();
    void unregister();

public Q_SLOTS:
    QString Run(const QString &command, const QVariantMap &arguments);
    int RunCommandLine(const QString &command, const QVariantMap &arguments, QString &result,
                       QStringList &failures);

private:
    const ScriptingDefinition &m_definition;
    bool m_registered = false;
};

// The command line's side: runs a command in the program that holds the service and waits
// until its work has ended. None when no program holds it (or the bus is not reachable);
// otherwise the result and outcome, or the bus error text in `error`.
struct ScriptingCallResult
{
    QString result;
    std::optional<QString> error;
    ScriptOutcome outcome;
};
std::optional<ScriptingCallResult> runScriptingCommandOnBus(const QString &command,
                                                            const QVariantMap &arguments,
                                                            int timeoutMilliseconds = 600000);

// The arguments as the bus carries them: dates become ISO 8601 text, the rest stays.
QVariantMap scriptArgumentsForBus(const QVariantMap &arguments);

} // namespace platform
