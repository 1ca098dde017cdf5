/*
 * Runs one script in a context of its own and turns what its global functions return, resolve,
 * reject or throw into values, error outcomes and log lines. The constructor installs the
 * exception handler and the log function before it evaluates the script, so both already serve the
 * script's top-level code. The synchronous call takes the return value directly, while the
 * asynchronous one passes resolve and reject functions to the script and reports through a
 * completion. The blocking call is built on the asynchronous one: it starts it on the context's
 * thread and runs that thread's events until an outcome arrives or the time budget ends.
 */
#include "Javascript/javascript-api.h"

#include "Libs/LoggingCommon/logger.h"
#include "Platform/QebKit/qeb-queue.h"

#include <cmath>

namespace {
const QString unknownError = QStringLiteral("unknown error");

bool isNothing(const QVariant &value)
{
    // Only an invalid variant and a null pointer count as nothing; false, 0 and an empty text are
    // real results.
    return !value.isValid() || value.typeId() == QMetaType::Nullptr;
}

// The script's number as a log level: truncated toward zero, then to its lowest 8 bits (300
// gives 44, -1 gives 255), as an unsigned 32-bit conversion followed by an 8-bit one does.
std::optional<VqLogLevel> logLevelFromScript(const QVariant &value)
{
    const int type = value.typeId();
    // Masking a negative integer keeps its lowest 8 bits in two's complement, so both number forms
    // give the same level.
    if (type == QMetaType::LongLong)
        return VqLogLevel(value.toLongLong() & 0xff);
    if (type != QMetaType::Double)
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number))
        return VqLogLevel(0);
    // fmod keeps the sign of its first operand, hence the correction below: -300.7 is truncated to
    // -300, leaves -44 and becomes 212.
    double low = std::fmod(std::trunc(number), 256.0);
    if (low < 0)
        low += 256.0;
    return VqLogLevel(low);
}

bool isText(const platform::JSArgument &argument)
{
    return argument.value.typeId() == QMetaType::QString;
}

QString timedOut(std::chrono::milliseconds budget)
{
    // Dividing as a double keeps fractions of a second: 1500 ms reads "1.5 seconds", 10000 ms
    // reads "10 seconds".
    return QStringLiteral("timed out after ") + QString::number(double(budget.count()) / 1000.0)
        + QStringLiteral(" seconds");
}
} // namespace

JavascriptApi::JavascriptApi(const QString &name, const std::optional<QString> &clearName)
    : m_name(name), m_clearName(clearName), m_context(std::make_unique<platform::JSContext>())
{
    // The engine has no inspector to attach, so the "Debug" switch changes nothing here.
    m_context->setExceptionHandler([this](const std::optional<QString> &text) {
        const QString message = text.value_or(unknownError);
        vqLog().warning(QStringLiteral("#js runtime exception: ") + message);
        // The flag is set only after a successful evaluation, so an exception during the
        // evaluation is logged a second time as an error. This handler stays until
        // callAsyncWithCompletionHandler() replaces it.
        if (!m_initialized) {
            vqLog().error(
                QStringLiteral("#js JavaScript initialization failed due to syntax error: ")
                + message);
        }
    });

    // The closure keeps its own copy of the encoded name, because the log handler is given a raw
    // pointer into it on each call.
    const QByteArray function = m_clearName.value_or(m_name).toUtf8();
    m_context->setGlobalFunction(
        QStringLiteral("nativeLogInfo"),
        [function](const platform::JSArguments &arguments) -> QVariant {
            // A log call with too few arguments, or with arguments of the wrong type, is dropped
            // without a trace; the script gets no error, and arguments after the third are
            // ignored.
            if (arguments.size() < 3)
                return {};
            const std::optional<VqLogLevel> level = logLevelFromScript(arguments[0].value);
            if (!level || !isText(arguments[1]) || !isText(arguments[2]))
                return {};
            const QString tag = arguments[1].value.toString();
            const QByteArray file = tag.toUtf8();
            vqLog().handler()->log(*level, file.constData(), function.constData(), -1, tag,
                                   arguments[2].value.toString(), {});
            return {};
        });

    const std::optional<QString> script = getScript(name);
    if (!script) {
        vqLog().error(QStringLiteral("#js No script found for ") + name);
        return;
    }
    bool evaluated = false;
    const bool inTime = m_context->performWithin(
        m_timeBudget, [&] { evaluated = m_context->evaluateScript(*script, name); });
    // All three conditions are needed: the run ended within the budget, the evaluation reported
    // success, and no exception is pending.
    if (inTime && evaluated && !m_context->hasException()) {
        m_initialized = true;
        vqLog().debug(QStringLiteral("#js Successfully initialized JavaScript context for ")
                      + name);
        return;
    }
    // After a timeout the reason is the budget, not the exception text. The text has to be read
    // before clearException() below.
    const QString reason
        = inTime ? m_context->exceptionText().value_or(unknownError) : timedOut(m_timeBudget);
    vqLog().error(QStringLiteral("#js Failed to evaluate JavaScript for ") + name
                  + QStringLiteral(": ") + reason);
    m_context->clearException();
}

JavascriptApi::~JavascriptApi() = default;

void JavascriptApi::setNativeFunction(const QString &name, platform::JSNativeFunction function)
{
    m_context->setGlobalFunction(name, std::move(function));
}

std::optional<QVariantMap> JavascriptApi::call(const QString &methodName,
                                               const QVariantList &arguments)
{
    // Checked first so that a missing function gets a log line of its own instead of a general
    // call error.
    if (!m_context->hasGlobal(methodName)) {
        vqLog().warning(QStringLiteral("#js Method with name ") + methodName
                        + QStringLiteral(" not found"));
        return std::nullopt;
    }
    QVariant result;
    try {
        if (!m_context->performWithin(m_timeBudget,
                                      [&] { result = m_context->call(methodName, arguments); })) {
            vqLog().warning(QStringLiteral("#js Method with name ") + methodName + QLatin1Char(' ')
                            + timedOut(m_timeBudget));
            return std::nullopt;
        }
    } catch (const std::exception &error) {
        // A C++ exception from the context ends here as a log line and an empty answer, which
        // keeps the promise that nothing is thrown to the caller.
        vqLog().warning(QStringLiteral("#js Error calling method ") + methodName
                        + QStringLiteral(": ") + QString::fromUtf8(error.what()));
        return std::nullopt;
    }
    if (isNothing(result)) {
        vqLog().warning(QStringLiteral("#js Method with name ") + methodName
                        + QStringLiteral(" did not return a result"));
        return std::nullopt;
    }
    // A result that is no object, such as a number or a text, gives none without a log line.
    if (result.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return result.toMap();
}

void JavascriptApi::callAsyncWithCompletionHandler(const QString &methodName,
                                                   const QVariantList &arguments,
                                                   Completion completion)
{
    // The exception handler, resolve and reject share one completion, and nothing limits it to a
    // single call: a script that resolves twice reports twice. The code in the completion must
    // allow for that.
    const auto report = std::make_shared<Completion>(std::move(completion));
    // This replaces the handler set by the constructor or by an earlier asynchronous call and
    // stays after this method returns. An exception raised during a later call() is therefore
    // reported to this completion too.
    m_context->setExceptionHandler([report](const std::optional<QString> &text) {
        const QString message = text.value_or(unknownError);
        vqLog().warning(QStringLiteral("#js exception: ") + message);
        (*report)(JavascriptError(JavascriptError::Code::error, message));
    });

    const platform::JSFunction resolve {[report](const platform::JSArguments &values) -> QVariant {
        // Only the first value counts. A resolve without arguments is treated like one with
        // undefined and is reported as an error.
        const QVariant value = values.isEmpty() ? QVariant() : values.first().value;
        if (isNothing(value)) {
            vqLog().warning(QStringLiteral("#js resolve called with undefined or null value"));
            (*report)(JavascriptError(JavascriptError::Code::error,
                                      QStringLiteral("JavaScript returned undefined or null")));
        } else {
            (*report)(value);
        }
        return {};
    }};
    const platform::JSFunction reject {[report](const platform::JSArguments &values) -> QVariant {
        const std::optional<QString> text = values.isEmpty() ? std::nullopt : values.first().text;
        (*report)(JavascriptError(JavascriptError::Code::reject,
                                  text.value_or(QStringLiteral("unknown rejection"))));
        return {};
    }};
    // The script function must take its parameters in this order: resolve, reject, then the
    // caller's arguments.
    QVariantList list {QVariant::fromValue(resolve), QVariant::fromValue(reject)};
    list.append(arguments);

    // A missing function is reported through the completion as well, before this method returns,
    // so a caller needs only one path for errors.
    if (!m_context->hasGlobal(methodName)) {
        vqLog().warning(QStringLiteral("#js JavaScript method '") + methodName
                        + QStringLiteral("' not found in context"));
        (*report)(JavascriptError(JavascriptError::Code::error,
                                  QStringLiteral("JavaScript method '") + methodName
                                      + QStringLiteral("' not found")));
        return;
    }
    try {
        // No time budget applies here; callBlockingReturningObject() adds one by wrapping this
        // method in performWithin().
        m_context->call(methodName, list);
    } catch (const std::exception &error) {
        const QString description = QString::fromUtf8(error.what());
        vqLog().warning(QStringLiteral("#js Error calling JavaScript method '") + methodName
                        + QStringLiteral("': ") + description);
        (*report)(
            JavascriptError(JavascriptError::Code::error,
                            QStringLiteral("Error calling JavaScript method: ") + description));
    }
}

std::optional<QVariantMap> JavascriptApi::callBlockingReturningObject(const QString &methodName,
                                                                      const QVariantList &arguments)
{
    // The wait can last the whole budget, 10 seconds by default, and would freeze the main thread
    // for that time.
    if (platform::QebQueue::isMain()) {
        vqLog().warning(QStringLiteral(
            "#js callBlockingReturningObject should not be called on the main thread!"));
        return std::nullopt;
    }
    if (!m_context->hasGlobal(methodName)) {
        vqLog().warning(QStringLiteral("#js JavaScript method '") + methodName
                        + QStringLiteral("' not found in context"));
        return std::nullopt;
    }

    // Touched only on the context's thread; a completion after the wait finds it abandoned.
    struct Cell
    {
        bool settled = false;
        std::optional<QVariantMap> result;
    };
    // Shared ownership is needed because the context's exception handler keeps the completion
    // after this method has returned, when references to local variables would dangle.
    const auto cell = std::make_shared<Cell>();
    platform::JSContext *context = m_context.get();
    bool settled = false;
    std::optional<QVariantMap> result;
    // The wait runs the context thread's events, so promise reactions can settle the call;
    // the budget stops script code that loops, in the call or in a reaction.
    m_context->performWithin(m_timeBudget, [&] {
        callAsyncWithCompletionHandler(
            methodName, arguments, [cell, context, methodName](const JavascriptOutcome &outcome) {
                // An error, an empty value and a value that is no object all settle the call
                // without a result, so the wait ends at once instead of running into the timeout.
                if (const auto *error = std::get_if<JavascriptError>(&outcome)) {
                    vqLog().warning(QStringLiteral("#js Error: ") + error->message());
                } else if (const QVariant &value = std::get<QVariant>(outcome); isNothing(value)) {
                    vqLog().warning(QStringLiteral("#js JavaScript method '") + methodName
                                    + QStringLiteral("' returned undefined or null"));
                } else if (value.typeId() == QMetaType::QVariantMap) {
                    cell->result = value.toMap();
                }
                cell->settled = true;
                // Wakes the event loop so that it tests its condition again now that the call is
                // settled.
                context->wake();
            });
        // The interruption is tested as well, so that a script stopped by the budget, which may
        // never settle, does not keep the loop waiting.
        context->runEventsUntil([&] { return cell->settled || context->isInterrupted(); },
                                m_timeBudget);
        // Copied on the context's thread, so the calling thread does not read the cell, which a
        // late completion may still write.
        settled = cell->settled;
        result = cell->result;
    });
    // The copied flag decides, not the answer of performWithin(): an outcome that came in before
    // the loop ended is used.
    if (!settled) {
        vqLog().warning(QStringLiteral("#js JavaScript method '") + methodName
                        + QStringLiteral("' ") + timedOut(m_timeBudget));
        return std::nullopt;
    }
    return result;
}
