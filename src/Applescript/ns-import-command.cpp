/*
 * Runs one scripted import as a batch. The command checks library and arguments, makes a session
 * with a completion step, lets the handler for the source type queue the work, and then queues the
 * completion step behind it. Problems with the value go into the command's outcome at once;
 * failures of the queued work are collected in the session and reach the caller later through
 * ImportBatchWatch. The session must exist before anything is queued, and the completion step must
 * be queued last.
 */
#include "Applescript/ns-import-command.h"

#include "Import/qk-import-session.h"
#include "Import/qk-import.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/alerts.h"
#include "Libs/Extensions/json-reader.h"
#include "Libs/LoggingCommon/logger.h"
#include "Libs/UI/sending-application.h"
#include "Platform/Foundation/operation-queue.h"
#include "Platform/Foundation/operation.h"
#include "Platform/QebKit/qeb-localize.h"
#include "Platform/QebKit/qeb-queue.h"

#include <QFileInfo>

using platform::ScriptOutcome;
using platform::ScriptStatus;

// Tells the command line how the batch ended: the items it failed to import. The batch's
// completion reports once it has run; a batch dropped without completing (its library closed
// first) reports that instead, when the last holder lets go.
struct ImportBatchWatch
{
    ScriptOutcome ended; // main thread
    // Set by the first end() and never cleared; it decides whether wait() answers at once and
    // whether the destructor still has something to report.
    bool hasEnded = false;
    platform::ScriptCommand::Finished finished; // main thread

    // The first outcome wins; a second call changes nothing, so the caller is told once. Without a
    // stored callback the outcome is kept for wait().
    void end(const ScriptOutcome &outcome)
    {
        if (hasEnded)
            return;
        hasEnded = true;
        ended = outcome;
        if (finished)
            finished(ended);
    }
    // Covers both orders: if the batch has already ended, the callback runs right here, otherwise
    // end() or the destructor runs it.
    void wait(platform::ScriptCommand::Finished call)
    {
        finished = std::move(call);
        if (hasEnded)
            finished(ended);
    }
    ~ImportBatchWatch()
    {
        // Nothing to do when the end was already reported or nobody is waiting.
        if (hasEnded || !finished)
            return;
        // The last holder may let go on another thread, so the report is posted to the main queue.
        // The callback is captured by copy because this object is gone by the time it runs.
        platform::QebQueue::main(
            [finished = finished] {
                ScriptOutcome outcome;
                outcome.fail(ScriptStatus::refused,
                             QStringLiteral("The library closed before the import ended"));
                finished(outcome);
            },
            true);
    }
};

namespace {

// Shows the alert and returns the same text for the command's result; `warning` goes to the log
// only.
QString noLibrary(const QString &warning)
{
    const QString text = platform::lc(QStringLiteral("applescript.nolib"));
    vqShowErrorAlert(text);
    vqLog().warning(warning);
    return text;
}

// Logs the reason and records the failure for the command line, with the item it concerns and
// what more the command knows.
void fail(ScriptOutcome &outcome, ScriptStatus kind, const QString &item, const QString &reason,
          const QString &detail = {})
{
    vqLog().error(reason);
    // Item "JSON", reason "Invalid JSON provided" and detail "x" give "JSON: Invalid JSON provided
    // (x)"; without an item or detail, that part and its punctuation drop out.
    const QString line = detail.isEmpty() ? reason : reason + QStringLiteral(" (") + detail + u')';
    outcome.fail(kind, item.isEmpty() ? line : item + QStringLiteral(": ") + line);
}

void handleURLImport(const QVariant &value, const std::shared_ptr<QKImportSession> &session,
                     QKImport &module, ScriptOutcome &outcome)
{
    // StrictMode leaves a malformed address invalid, where the tolerant mode would mend it, for
    // example a lone percent sign.
    const QUrl url(value.toString(), QUrl::StrictMode);
    if (value.typeId() != QMetaType::QString || !url.isValid() || url.isEmpty()) {
        fail(outcome, ScriptStatus::usage, value.toString(),
             QStringLiteral("Invalid URL provided"));
        return;
    }
    module.addImport(std::optional<QUrl>(url), session, std::nullopt);
}

// One path, or a list of paths that go into the session as one batch; each missing one is
// reported and the others are imported.
void handlePathImport(const QVariant &value, const std::shared_ptr<QKImportSession> &session,
                      QKImport &module, ScriptOutcome &outcome)
{
    // Stays empty for a value of the wrong type, so that case and an empty list end in the same
    // usage failure below.
    QStringList paths;
    if (value.typeId() == QMetaType::QString) {
        paths.append(value.toString());
    } else if (value.canConvert<QStringList>() && value.typeId() != QMetaType::QByteArray) {
        paths = value.toStringList();
    }
    if (paths.isEmpty()) {
        fail(outcome, ScriptStatus::usage, QString(), QStringLiteral("Invalid path provided"));
        return;
    }
    // With three paths of which the second is missing, the first and third are queued and one
    // notFound failure is recorded.
    for (const QString &path : std::as_const(paths)) {
        if (path.isEmpty() || !QFileInfo::exists(path)) {
            vqLog().error(QStringLiteral("File does not exist at path: ") + path);
            outcome.fail(ScriptStatus::notFound, path + QStringLiteral(": File does not exist"));
            continue;
        }
        // A relative path is resolved against the process's working folder first, since the file
        // URL has to stand on its own.
        module.addImport(
            std::optional<QUrl>(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath())), session,
            std::nullopt);
    }
}

void handleJSONImport(const QVariant &value, const std::shared_ptr<QKImportSession> &session,
                      QKImport &module, ScriptOutcome &outcome)
{
    // Text from a script, UTF-8 bytes from a file or standard input.
    const bool isText = value.typeId() == QMetaType::QString;
    // A value of the wrong type is a usage failure; content that cannot be read as JSON is refused
    // further down.
    if (!isText && value.typeId() != QMetaType::QByteArray) {
        fail(outcome, ScriptStatus::usage, QString(), QStringLiteral("Invalid JSON provided"));
        return;
    }
    QVariant json;
    // The parser reports bad input by throwing. It is caught here so that the command still
    // finishes its batch and the parser's message reaches the outcome as the detail.
    try {
        json = vqJSONParse(isText ? value.toString().toUtf8() : value.toByteArray(),
                           VqJSONSyntax::strict);
    } catch (const std::exception &error) {
        fail(outcome, ScriptStatus::refused, QStringLiteral("JSON"),
             QStringLiteral("Invalid JSON provided"), QString::fromUtf8(error.what()));
        return;
    }
    // An object parses to a map and an array to a list; any other result, such as a bare number,
    // is refused.
    if (json.typeId() != QMetaType::QVariantMap && json.typeId() != QMetaType::QVariantList) {
        fail(outcome, ScriptStatus::refused, QStringLiteral("JSON"),
             QStringLiteral("Not a document or a list of documents"));
        return;
    }
    module.addImportWithJson(json, session);
}

void handleDataImport(const QVariant &value, const QString &uti,
                      const std::shared_ptr<QKImportSession> &session, QKImport &module,
                      ScriptOutcome &outcome)
{
    // Stays empty for any type other than text or bytes, so a wrong type and an empty value are
    // refused alike.
    QByteArray bytes;
    if (value.typeId() == QMetaType::QString)
        bytes = value.toString().toUtf8();
    else if (value.typeId() == QMetaType::QByteArray)
        bytes = value.toByteArray();
    if (bytes.isEmpty()) {
        fail(outcome, ScriptStatus::refused, QString(),
             QStringLiteral("Invalid data provided for ") + uti);
        return;
    }
    module.addImport(std::optional<QByteArray>(bytes), uti, session);
}

} // namespace

std::shared_ptr<QKImportSession>
NSImportCommand::makeImportSession(const std::shared_ptr<QKFolvaraLibrary> &library,
                                   const std::shared_ptr<QKImport> &module,
                                   const std::shared_ptr<ImportBatchWatch> &watch)
{
    // Must be called before work is queued, because the handlers pass this session along with each
    // import.
    auto session = std::make_shared<QKImportSession>();
    session->setUserNotify(true);
    // The step holds the session, so that a batch whose work holds none (the JSON import) is
    // still finished; finalizeImport() lets go of the step again, which ends that cycle.
    const std::weak_ptr<QKImport> weakModule = module;
    session->setCompletionOperation(
        std::make_shared<platform::BlockOperation>([weakModule, session, library, watch] {
            // The module is looked up when the step runs. If it is gone by then, no completion is
            // scheduled, but the watch is still ended below with the errors the session has.
            if (const auto module = weakModule.lock())
                module->scheduleSessionCompletion(session, library);
            // After the completion on the main thread, and after the failures that the
            // batch's operations posted there before it.
            platform::QebQueue::main(
                [session, watch] {
                    ScriptOutcome outcome;
                    // Each message becomes one failure; with none, the outcome is passed on as it
                    // was made.
                    for (const QString &message : session->errorMessages())
                        outcome.fail(ScriptStatus::refused, message);
                    watch->end(outcome);
                },
                true);
        }));
    return session;
}

// The comparison is exact, so "URL" in capitals counts as unknown. A failing handler queues
// nothing for the value it rejects and does not throw; the caller goes on to finalizeImport()
// either way.
void NSImportCommand::processImport(const QVariant &value, const QString &sourceType,
                                    const std::shared_ptr<QKImportSession> &session,
                                    QKImport &module, ScriptOutcome &outcome)
{
    if (sourceType == u"url")
        handleURLImport(value, session, module, outcome);
    else if (sourceType == u"path")
        handlePathImport(value, session, module, outcome);
    else if (sourceType == u"json")
        handleJSONImport(value, session, module, outcome);
    else if (sourceType == u"mail")
        handleDataImport(value, QStringLiteral("com.apple.mail.email"), session, module, outcome);
    else if (sourceType == u"html")
        handleDataImport(value, QStringLiteral("public.html"), session, module, outcome);
    else
        fail(outcome, ScriptStatus::usage, QString(),
             QStringLiteral("Unknown import source type: ") + sourceType);
}

void NSImportCommand::finalizeImport(const std::shared_ptr<QKImportSession> &session,
                                     QKImport &module)
{
    // The barrier is added after the batch's imports and before the completion step, to keep that
    // step behind them. Swapping the two could end the batch while imports still run.
    module.importQueue().addBarrierBlock(
        [] { vqLog().debug(QStringLiteral("Import Queue Barrier Reached")); });
    // The step is cleared from the session once queued, so a second call would add another barrier
    // but not a second completion.
    if (const auto completion = session->completionOperation()) {
        module.importQueue().addOperation(completion);
        session->setCompletionOperation(nullptr);
    }
}

std::optional<QString> NSImportCommand::performDefaultImplementation()
{
    const auto library = QKFolvaraLibrary::currentLibrary();
    const auto module = library ? library->importModule() : nullptr;
    if (!module) {
        // The user sees the same text in both cases; the log tells a missing library from a
        // missing import module.
        const QString text
            = noLibrary(library ? QStringLiteral("Applescript: Import module not available")
                                : QStringLiteral("Applescript: Library not available"));
        outcome().fail(ScriptStatus::libraryUnavailable, text);
        return text;
    }
    vqLog().debug(QStringLiteral("Import Command called from ")
                  + vqSendingApplication(*this).value_or(QStringLiteral("unknown")));
    if (!evaluatedArguments()) {
        outcome().fail(ScriptStatus::usage, QStringLiteral("No arguments provided"));
        return QStringLiteral("No arguments provided");
    }
    const QVariantMap &arguments = *evaluatedArguments();
    const QString description = platform::scriptArgumentsDescription(arguments);
    vqLog().info(QStringLiteral("Import Script: ") + description);
    // Checked before the session is made, so a call without a value leaves no batch behind.
    if (arguments.isEmpty() || !arguments.contains(directParameterKey)) {
        outcome().fail(ScriptStatus::usage, QStringLiteral("No value provided"));
        return QStringLiteral("No value provided");
    }

    const auto watch = std::make_shared<ImportBatchWatch>();
    const auto session = makeImportSession(library, module, watch);
    const QVariant type = arguments.value(QStringLiteral("type"));
    // A missing type, or one that is not text, is taken as "url".
    processImport(arguments.value(directParameterKey),
                  type.typeId() == QMetaType::QString ? type.toString() : QStringLiteral("url"),
                  session, *module, outcome());
    // Needed also when nothing was queued: the pending work set next waits for the completion step
    // to end the watch.
    finalizeImport(session, *module);
    // The closure shares ownership of the watch, so the batch's result is still there if the batch
    // ends before wait() is called.
    setPendingWork([watch](Finished finished) { watch->wait(std::move(finished)); });
    return description;
}
