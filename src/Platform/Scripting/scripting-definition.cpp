/*
 * Keeps a table of script commands by name and runs one on request. A run looks the name up, makes
 * a fresh ScriptCommand with the command's factory, hands it the coerced arguments and the sender,
 * and then performs it. run() returns the text at once, while runToCompletion() reports through a
 * callback and waits for work the command left pending. Date arguments are the one kind that is
 * converted on the way in.
 */
#include "Platform/Scripting/scripting-definition.h"

#include <QDateTime>
#include <QTimeZone>

namespace platform {

std::optional<QDateTime> scriptDateFromText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // A bare day is the start of that local day; a time without offset is local time.
    if (const QDate day = QDate::fromString(trimmed, Qt::ISODate);
        day.isValid() && trimmed.size() == 10)
        return day.startOfDay();
    // A longer text such as "2024-03-05T10:00:00" comes here even if its first ten characters read
    // as a day, so its time is not lost.
    const QDateTime date = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    return date.isValid() ? std::optional(date) : std::nullopt;
}

void ScriptingDefinition::addCommand(Command command)
{
    // The key is copied out first because the move on the next line takes the command's own name
    // with it. A second command of the same name replaces the first.
    const QString name = command.name;
    m_commands.insert(name, std::move(command));
}

const ScriptingDefinition::Command *ScriptingDefinition::command(const QString &name) const
{
    const auto it = m_commands.constFind(name);
    // The pointer leads into m_commands, so it may be used only until that map changes.
    return it == m_commands.constEnd() ? nullptr : &*it;
}

QVariantMap ScriptingDefinition::coercedArguments(const Command &command,
                                                  const QVariantMap &arguments) const
{
    QVariantMap coerced;
    for (auto it = arguments.begin(); it != arguments.end(); ++it) {
        const auto type = command.arguments.constFind(it.key());
        if (type == command.arguments.constEnd())
            continue;
        QVariant value = it.value();
        // A declared date given as "2024-03-05" becomes a QDateTime, while "soon" stays a QString.
        // The other declared types get no check here and pass as they came.
        if (*type == ArgumentType::date && value.typeId() == QMetaType::QString) {
            if (const auto date = scriptDateFromText(value.toString()))
                value = *date;
        }
        coerced.insert(it.key(), value);
    }
    return coerced;
}

std::optional<QString> ScriptingDefinition::run(const QString &name,
                                                const std::optional<QVariantMap> &arguments,
                                                const std::optional<QString> &sender) const
{
    const Command *found = command(name);
    if (!found)
        return QStringLiteral("Unknown command: ") + name;
    std::unique_ptr<ScriptCommand> instance = found->make();
    // Without a map the setter is not called at all, which keeps "no arguments" apart from an
    // empty map.
    if (arguments)
        instance->setEvaluatedArguments(coercedArguments(*found, *arguments));
    instance->setSendingApplication(sender);
    return instance->performDefaultImplementation();
}

void ScriptingDefinition::runToCompletion(const QString &name, const QVariantMap &arguments,
                                          const std::optional<QString> &sender,
                                          const Done &done) const
{
    const Command *found = command(name);
    if (!found) {
        ScriptOutcome outcome;
        outcome.fail(ScriptStatus::usage, QStringLiteral("Unknown command: ") + name);
        done(QString(), outcome);
        return;
    }
    std::unique_ptr<ScriptCommand> instance = found->make();
    instance->setEvaluatedArguments(coercedArguments(*found, arguments));
    instance->setSendingApplication(sender);
    const QString result = instance->performDefaultImplementation().value_or(QString());
    const ScriptOutcome outcome = instance->outcome();
    if (!instance->pendingWork()) {
        done(result, outcome);
        return;
    }
    // The command object is destroyed when this function returns, and `done` is only a reference,
    // so the callback holds its own copies. Failures of the run itself come first and the later
    // ones are appended to them.
    instance->pendingWork()([result, outcome, done](const ScriptOutcome &later) {
        ScriptOutcome whole = outcome;
        whole.append(later);
        done(result, whole);
    });
}

} // namespace platform
