#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

namespace platform {

// One scripting command as the scripting layer hands it to its class: the command's name, its
// evaluated arguments (the direct parameter under the empty key) already coerced into the
// types its definition names, and the application that sent it. A subclass runs the command in
// performDefaultImplementation(); failures are reported in the result text, as scripts expect.
class ScriptCommand
{
public:
    ScriptCommand() = default;
    virtual ~ScriptCommand() = default;
    ScriptCommand(const ScriptCommand &) = delete;
    ScriptCommand &operator=(const ScriptCommand &) = delete;

    // The key of the direct parameter among the evaluated arguments.
    static inline const QString directParameterKey = QString();

    // None when the sender gave no argument dictionary at all.
    const std::optional<QVariantMap> &evaluatedArguments() const { return m_arguments; }
    void setEvaluatedArguments(std::optional<QVariantMap> arguments)
    {
        m_arguments = std::move(arguments);
    }
    // The sender's name as the bus knows it (a unique bus name, or "command line"); none when
    // unknown.
    const std::optional<QString> &sendingApplication() const { return m_sender; }
    void setSendingApplication(std::optional<QString> sender) { m_sender = std::move(sender); }

    // Runs the command on the main thread; the result text, or none.
    virtual std::optional<QString> performDefaultImplementation() = 0;

private:
    std::optional<QVariantMap> m_arguments;
    std::optional<QString> m_sender;
};

// The text form of an argument dictionary, as results and log lines show it: entries sorted by
// key, "{key = value; ...}", the direct parameter under "".
QString scriptArgumentsDescription(const QVariantMap &arguments);

} // namespace platform
