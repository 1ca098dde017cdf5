#pragma once

#include "Platform/Scripting/script-command.h"

#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

// The scripting definition of the application: which commands exist, the class that runs
// each, and the type of each argument. Values arrive as the bus or the command line carries
// them (texts, Booleans, numbers, bytes) and are coerced here into the declared types, as the
// platform's scripting coerces script values: a value that does not coerce is passed on as it
// came, so the command sees "the wrong type" and treats it as absent.
class ScriptingDefinition
{
public:
    enum class ArgumentType {
        text,
        boolean,
        date, // a QDateTime from ISO 8601 text ("2024-03-05",
              // "2024-03-05T10:00:00[.zzz][Z|±hh:mm]")
        data, // bytes, or text passed on as text
        any,
    };
    struct Command
    {
        QString name;
        std::function<std::unique_ptr<ScriptCommand>()> make;
        QMap<QString, ArgumentType> arguments; // by key; the direct parameter under ""
    };

    void addCommand(Command command);
    const Command *command(const QString &name) const;

    // The arguments with each declared key coerced; undeclared keys are dropped.
    QVariantMap coercedArguments(const Command &command, const QVariantMap &arguments) const;

    // Runs the named command on the calling (main) thread. An unknown command answers the
    // text "Unknown command: <name>".
    std::optional<QString> run(const QString &name, const std::optional<QVariantMap> &arguments,
                               const std::optional<QString> &sender) const;
    // Runs the command as run() does and calls `done` on the main thread with its result and
    // how it ended, once the work it queued has ended too (at once for most commands).
    using Done = std::function<void(const QString &result, const ScriptOutcome &outcome)>;
    void runToCompletion(const QString &name, const QVariantMap &arguments,
                         const std::optional<QString> &sender, const Done &done) const;

private:
    QMap<QString, Command> m_commands;
};

// The date of a scripting argument text; none when it is no such text.
std::optional<QDateTime> scriptDateFromText(const QString &text);

} // namespace platform
