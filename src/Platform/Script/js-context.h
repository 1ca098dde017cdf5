#pragma once

#include "Platform/Script/js-value.h"

#include <QString>
#include <QVariant>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

class QEventLoop;
class QThread;

namespace platform {

class JSEngineHost;
class JSWatchdog;
class ThreadMailbox;
struct JSContextShared;

// One script context: a JavaScript engine of its own on a thread of its own, which runs every
// piece of script code and every native function of this context, and whose event loop runs
// the context's promise reactions. Members may be called from any thread; each runs on the
// context's thread and returns when it is done there. A call made from the context's own
// thread (inside a native function or a perform block) runs at once.
//
// Values cross between native code and scripts as value trees (json-value.h):
// - to a script: absent → undefined, the null object → null, Booleans, numbers (integers,
//   floating point, platform::Decimal) → numbers, texts, QDateTime → Date, lists and string
//   lists → arrays, QVariantMap and QVariantHash → objects, a JSValue of this context → that
//   very value, a JSFunction → a callable function; anything else → undefined.
// - from a script: undefined → absent, null → the null object, Booleans, numbers (qint64 when
//   integral within ±2^53, else double), strings → QString, Date → QDateTime, arrays → lists
//   (undefined elements become null), other objects → QVariantMap of their own enumerable
//   properties (absent values left out); functions, and an object met again inside itself,
//   give absent.
class JSContext
{
public:
    // The handler of the exceptions that script code raises: it gets the exception's text
    // (none when the thrown value was undefined or null) and runs on the context's thread.
    using ExceptionHandler = std::function<void(const std::optional<QString> &text)>;

    JSContext();
    // Ends the engine and its thread. Never destroy a context on its own thread.
    ~JSContext();
    JSContext(const JSContext &) = delete;
    JSContext &operator=(const JSContext &) = delete;

    // Runs `block` on the context's thread and returns after it ran; an exception it throws
    // reaches the caller.
    void perform(const std::function<void()> &block) const;
    bool isContextThread() const;

    // Runs `block` like perform(), within a time budget for the script code it runs: once
    // `budget` has passed, the engine is interrupted, so that script code running then ends at
    // once (without an exception the script could catch) and every later script call of the
    // block does nothing, and every runEventsUntil of the block is woken. A native call that
    // runs then (a regular expression's match included) ends first. Answers whether the block
    // ended within the budget. Not nested.
    bool performWithin(std::chrono::milliseconds budget, const std::function<void()> &block);
    // Whether the running performWithin's budget has passed. Only on the context's thread.
    bool isInterrupted() const;

    // Replaces the exception handler (none at first).
    void setExceptionHandler(ExceptionHandler handler);

    // The last exception raised by script code, kept until clearException(): whether there is
    // one, and its text (none when the thrown value was undefined or null).
    bool hasException() const;
    std::optional<QString> exceptionText() const;
    void clearException();

    // Evaluates script text at the top level; false when it raised an exception (which is
    // recorded and handed to the handler).
    bool evaluateScript(const QString &script, const QString &sourceName);

    // Whether the global `name` exists with a value other than undefined.
    bool hasGlobal(const QString &name) const;
    // Defines the global `name` as a native function.
    void setGlobalFunction(const QString &name, JSNativeFunction function);

    // Calls the global function `name` with `arguments` and answers its result as a value tree.
    // An exception raised by the script is recorded and handed to the handler, and the result
    // is absent. Throws JSError (nativeException) when a native function threw during the
    // call; calling something that is not a function is an exception of the script.
    QVariant call(const QString &name, const QVariantList &arguments);

    // Makes a script value of this context from a value tree.
    JSValue makeValue(const QVariant &value);

    // Runs the context thread's events (promise reactions, calls from other threads) until
    // `finished` answers true or `limit` has passed; answers whether it finished. `finished`
    // is asked again after every wake(). Only on the context's thread.
    bool runEventsUntil(const std::function<bool()> &finished, std::chrono::milliseconds limit);
    // Makes every runEventsUntil of this context ask its condition again. Any thread.
    void wake();

private:
    // A thread of the standard library, whose start and join the thread sanitizer sees; Qt
    // adopts it, and it runs m_loop until the context ends.
    std::thread m_worker;
    QThread *m_thread = nullptr; // Qt's object for m_worker
    QEventLoop *m_loop = nullptr;
    ThreadMailbox *m_mailbox = nullptr; // lives on m_thread; carries perform's blocks
    std::shared_ptr<JSContextShared> m_shared;
    JSEngineHost *m_host = nullptr; // made and destroyed on m_thread
    std::unique_ptr<JSWatchdog> m_watchdog; // interrupts m_host's engine
};

} // namespace platform
