#pragma once

// The inside of a JSContext; only the context's implementation includes this header.

#include "Platform/Script/js-context.h"
#include "Platform/Script/js-value.h"

#include <QJSEngine>
#include <QJSValue>
#include <QMutex>
#include <QObject>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

class QEventLoop;

namespace platform {

class JSEngineHost;
class ThreadMailbox;

// What outlives the host for JSValue handles: whether the context still takes releases.
struct JSContextShared
{
    QMutex lock;
    JSEngineHost *host = nullptr; // null once the context is closing
    ThreadMailbox *mailbox = nullptr; // the context thread's; null once closing
};

// A script value kept alive for native code, under a number of its host.
struct JSValue::Retained
{
    std::weak_ptr<JSContextShared> shared;
    const JSContextShared *owner = nullptr;
    quint64 id = 0;

    ~Retained();
};

struct JSValueAccess
{
    static JSValue make(std::shared_ptr<const JSValue::Retained> retained)
    {
        return JSValue(std::move(retained));
    }
    static const JSValue::Retained *retained(const JSValue &value)
    {
        return value.m_retained.get();
    }
};

// The engine with everything that must stay on its thread: the retained values, the
// exception state, the native-call bridge and the nested event loops. Made, used and
// destroyed on the context's thread only.
class JSEngineHost
{
public:
    explicit JSEngineHost(const JSContextShared *owner);
    ~JSEngineHost();

    QJSEngine &engine() { return m_engine; }

    QJSValue toScript(const QVariant &value);
    QVariant toTree(const QJSValue &value);
    static std::optional<QString> textOf(const QJSValue &value);

    quint64 retain(const QJSValue &value);
    void release(quint64 id);

    QJSValue makeFunction(JSNativeFunction function);

    // Calls `function` with the global object as `this`; an exception is recorded, handed to
    // the handler and answered as undefined, unless a native function threw it.
    QJSValue callCatching(const QJSValue &function, const QJSValueList &arguments);
    void recordException(const std::optional<QString> &text);

    // A native function threw; the script call reports it when it returns.
    void noteNativeException(const QString &text) { m_nativeException = text; }
    std::optional<QString> takeNativeException() { return std::exchange(m_nativeException, {}); }

    JSContext::ExceptionHandler exceptionHandler;
    bool hasException = false;
    std::optional<QString> exceptionText;

    bool runEventsUntil(const std::function<bool()> &finished, std::chrono::milliseconds limit);
    void wake();

private:
    QVariant toTree(const QJSValue &value, std::vector<QJSValue> &ancestors);

    const JSContextShared *m_owner;
    QJSEngine m_engine;
    QJSValue m_callTrampoline;
    QJSValue m_functionFactory;
    std::unordered_map<quint64, QJSValue> m_retained;
    quint64 m_nextId = 1;
    std::optional<QString> m_nativeException;
    std::vector<QEventLoop *> m_loops;
};

// A native function as the engine sees it: a QObject whose invokable method the script-side
// wrapper calls with the arguments as an array. Owned by the engine's garbage collector.
class JSNativeFunctionObject : public QObject
{
    Q_OBJECT
public:
    JSNativeFunctionObject(JSEngineHost *host, JSNativeFunction function)
        : m_host(host), m_function(std::move(function))
    { }

    Q_INVOKABLE QJSValue invoke(QJSValue arguments);

private:
    JSEngineHost *m_host;
    JSNativeFunction m_function;
};

} // namespace platform
