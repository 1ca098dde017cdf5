#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace platform {

// How a command ended, as a command line reports it: an exit status by the kind of the first
// failure, and one line per failed item ("<item>: <reason>"). The statuses are the program's
// documented exit codes.
enum class ScriptStatus {
    ok = 0,
    libraryUnavailable = 1, // no library open, or none could be opened
    usage = 2, // arguments the command cannot read: unknown option, type, entity, date
    notFound = 3, // a file or folder the command names does not exist
    refused = 4, // an item was read and refused (damaged, unsupported, not importable)
};
struct ScriptOutcome
{
    ScriptStatus status = ScriptStatus::ok;
    QStringList failures;

    void fail(ScriptStatus kind, const QString &line)
    {
        if (status == ScriptStatus::ok)
            status = kind;
        failures.append(line);
    }
    void append(const ScriptOutcome &later)
    {
        for (const QString &line : later.failures)
            fail(later.status, line);
    }
};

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

    // What went wrong, recorded by performDefaultImplementation() beside its result text.
    ScriptOutcome &outcome() { return m_outcome; }

    // Work the command queued that ends after it returned (an import's batch): a waiter that
    // takes a call and makes it once, on the main thread, with the failures found by then.
    using Finished = std::function<void(const ScriptOutcome &)>;
    using Waiter = std::function<void(Finished)>;
    const Waiter &pendingWork() const { return m_pendingWork; }
    void setPendingWork(Waiter waiter) { m_pendingWork = std::move(waiter); }

private:
    std::optional<QVariantMap> m_arguments;
    std::optional<QString> m_sender;
    ScriptOutcome m_outcome;
    Waiter m_pendingWork;
};

// The text form of an argument dictionary, as results and log lines show it: entries sorted by
// key, "{key = value; ...}", the direct parameter under "".
QString scriptArgumentsDescription(const QVariantMap &arguments);

} // namespace platform
