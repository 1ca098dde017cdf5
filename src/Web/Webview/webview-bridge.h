#pragma once

#include "Platform/Web/web-script-sink.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// The error of the bridge layer: a payload that cannot be read or written.
class BridgError : public std::runtime_error
{
public:
    enum class Kind { invalidData };
    explicit BridgError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    { }
    static BridgError invalidData(const QString &message) { return BridgError(message); }
    Kind kind() const { return Kind::invalidData; }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// The message bridge of one page. Page to application: a message {name, value} posted to the
// handler "vqAppInterface" reaches the handler registered under its name with its value when
// that is text. Application to page: an event becomes one call of the page's
// window.vqAppInterface(name, value), evaluated on a later turn of the main loop.
//
// Events wait in a queue until the page has posted its first message, whatever it is (a
// malformed one too), and are flushed in order right after it. Only the fixed event names
// and JSON text reach the page: anything else is refused with a log line, so no text of
// outside origin ever becomes script.
//
// The sink is held weakly: a bridge whose page has gone drops what it would evaluate. Main
// thread only; no lock.
class WebViewBridge
{
public:
    using Handler = std::function<void(const std::optional<QString> &value)>;
    static inline const QString handlerName = QStringLiteral("vqAppInterface");
    // The names of the events the application sends.
    static const QStringList &eventNames();

    explicit WebViewBridge(std::weak_ptr<platform::WebScriptSink> sink);
    ~WebViewBridge();
    WebViewBridge(const WebViewBridge &) = delete;
    WebViewBridge &operator=(const WebViewBridge &) = delete;

    void setSink(std::weak_ptr<platform::WebScriptSink> sink) { m_sink = std::move(sink); }
    void clearSink() { m_sink.reset(); }
    bool bridgeReady() const { return m_bridgeReady; }
    const QStringList &beforeReadyQueue() const { return m_beforeReadyQueue; }

    // Registers (or replaces) the handler of a message name.
    void _on(const QString &name, Handler handler);
    // Sends an event; `value` must be JSON text. Refused (logged, not sent) for another name
    // or a value that is not JSON.
    void _emit(const QString &name, const std::optional<QString> &value = std::nullopt);
    // Evaluates a script on a later turn of the main loop.
    void _js(const QString &script);

    // A message the page posted to `handler` with the message body.
    void didReceiveScriptMessage(const QString &handler, const QVariant &body);

    // The exact script of an event.
    static QString eventScript(const QString &name, const std::optional<QString> &value);

private:
    std::weak_ptr<platform::WebScriptSink> m_sink;
    QHash<QString, Handler> m_commandHandlers;
    bool m_bridgeReady = false;
    QStringList m_beforeReadyQueue;
};
