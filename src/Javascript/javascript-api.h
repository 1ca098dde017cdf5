#pragma once

#include "Javascript/javascript-error.h"
#include "Platform/Script/js-context.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

// What an asynchronous script call reports: the value the script resolved with (a value tree,
// see platform::JSContext), or the error.
using JavascriptOutcome = std::variant<QVariant, JavascriptError>;

// One script resource evaluated in a script context of its own, with the native function
// nativeLogInfo(level, tag, message) installed, and three ways of calling its global
// functions. Nothing here throws: failures give none (or an error outcome) and a log line.
//
// An object is used by one thread at a time. Its script code and the completions of
// asynchronous calls run on the context's thread.
class JavascriptApi
{
public:
    // The time budget of every script run (the evaluation of the script, a synchronous call,
    // a blocking call with the wait for its promise): script code still running when it has
    // passed is stopped, and the run gives none with a log line, as a failed one does.
    static constexpr std::chrono::milliseconds timeBudget {10000};

    // `name` is the resource's base name ("dump01"); `clearName` a readable name of the
    // script, the function name of its log lines. Always gives an object: one whose script
    // could not be loaded or evaluated has no script functions.
    JavascriptApi(const QString &name, const std::optional<QString> &clearName);
    virtual ~JavascriptApi();
    JavascriptApi(const JavascriptApi &) = delete;
    JavascriptApi &operator=(const JavascriptApi &) = delete;

    // Calls the global function with resolve and reject in front of `arguments` and waits,
    // within the time budget, for the first outcome; answers the resolved object. Refused on
    // the main thread.
    virtual std::optional<QVariantMap> callBlockingReturningObject(const QString &methodName,
                                                                   const QVariantList &arguments);
    // Calls the global function synchronously; answers its result when it is an object.
    virtual std::optional<QVariantMap> call(const QString &methodName,
                                            const QVariantList &arguments);

    // Calls the global function with resolve and reject in front of `arguments`; `completion`
    // gets every resolve, every reject and every exception of the context from now on.
    using Completion = std::function<void(const JavascriptOutcome &outcome)>;
    void callAsyncWithCompletionHandler(const QString &methodName, const QVariantList &arguments,
                                        Completion completion);

    // Stores the bytes in the byte-data registry under `identifier` and answers the script's
    // data object for them (id, size, getChunk(offset, length), cleanup()). The caller removes
    // the identifier from the registry after its call.
    platform::JSValue createNativeDataObject(const QByteArray &data, const QString &identifier);

    // The text of the script resource `name`, from the process-wide cache or loaded into it;
    // none when it is missing, unreadable, not compressed data or not UTF-8.
    static std::optional<QString> getScript(const QString &name);

    // Whether the script text evaluated without an exception.
    bool isInitialized() const { return m_initialized; }

    // Shortens the time budget of the calls (tests).
    void setTimeBudget(std::chrono::milliseconds budget) { m_timeBudget = budget; }

protected:
    // Defines a native function of the script's context (before or after the script ran);
    // it runs on the context's thread.
    void setNativeFunction(const QString &name, platform::JSNativeFunction function);

private:
    QString m_name;
    std::optional<QString> m_clearName;
    std::atomic<bool> m_initialized = false;
    std::chrono::milliseconds m_timeBudget = timeBudget;
    std::unique_ptr<platform::JSContext> m_context; // last: ends first, with its handlers
};
