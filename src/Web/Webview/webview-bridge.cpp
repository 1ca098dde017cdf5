/*
 * Carries messages both ways between a page and the application. _emit checks an event, builds its
 * script, and posts it or, while m_bridgeReady is false, queues it. didReceiveScriptMessage sets
 * that flag at the page's first message, runs the handler registered for it, then posts the queue.
 * Scripts leave through evaluateLater, which runs them from the application object's event loop.
 * Handlers need to be registered before the page posts, since a message without one is logged and
 * not kept.
 */
#include "Web/Webview/webview-bridge.h"

#include "Libs/LoggingCommon/logger.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QMetaObject>
#include <nlohmann/json.hpp>

namespace {

QString cut80(const QString &text)
{
    // 80 characters pass unchanged; 81 become the first 80 plus "...", 83 in all.
    return text.size() > 80 ? text.left(80) + QStringLiteral("...") : text;
}

QString describe(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("nil");
    if (value.canConvert<QString>() && value.userType() != QMetaType::QVariantMap
        && value.userType() != QMetaType::QVariantList)
        return value.toString();
    return QString::fromUtf8(QVariant(value).toJsonDocument().toJson(QJsonDocument::Compact));
}

// The posted call holds its own copies of the weak pointer and the script, so a later setSink does
// not redirect what is already posted, and a waiting script does not keep the sink alive. Without
// an application object the script is dropped.
void evaluateLater(const std::weak_ptr<platform::WebScriptSink> &weak, const QString &script)
{
    QObject *context = QCoreApplication::instance();
    if (!context || weak.expired())
        return;
    // Queued even from the main thread: the caller returns before its script runs, and scripts run
    // in the order they were posted.
    QMetaObject::invokeMethod(
        context,
        [weak, script] {
            // Looked up when it runs: the page may have gone meanwhile.
            const std::shared_ptr<platform::WebScriptSink> sink = weak.lock();
            if (!sink)
                return;
            sink->evaluateJavaScript(
                script, [script](const QVariant &result, const std::optional<QString> &error) {
                    if (error) {
                        vqLog().warning(QStringLiteral("Error executing JavaScript: ") + *error);
                        vqLog().warning(QStringLiteral("JavaScript code:\n") + script
                                        + QStringLiteral(")"));
                        return;
                    }
                    vqLog().info(QStringLiteral("JavaScript executed successfully with result=")
                                 + describe(result) + QStringLiteral("\n") + cut80(script)
                                 + QStringLiteral(")"));
                });
        },
        Qt::QueuedConnection);
}

} // namespace

const QStringList &WebViewBridge::eventNames()
{
    // _emit compares names exactly, case included, so a new event has to be added here before it
    // can be sent.
    static const QStringList names {
        QStringLiteral("ready"),         QStringLiteral("updatesAvailable"),
        QStringLiteral("updateEnv"),     QStringLiteral("dashboardSelectionChanged"),
        QStringLiteral("updateHistory"),
    };
    return names;
}

WebViewBridge::WebViewBridge(std::weak_ptr<platform::WebScriptSink> sink) : m_sink(std::move(sink))
{ }

WebViewBridge::~WebViewBridge()
{
    vqLog().debug(QStringLiteral("#deinit WebViewBridge"));
}

void WebViewBridge::_on(const QString &name, Handler handler)
{
    vqLog().debug(QStringLiteral("Handler on ") + name + QLatin1Char(' ')
                  + QString::number(m_commandHandlers.size()));
    m_commandHandlers.insert(name, std::move(handler));
}

// Joins without checking: the name goes inside quotes, the value in bare. "ready" without a value
// gives window.vqAppInterface('ready', null); "updateEnv" with {"a":1} gives
// window.vqAppInterface('updateEnv', {"a":1}).
QString WebViewBridge::eventScript(const QString &name, const std::optional<QString> &value)
{
    return QStringLiteral("window.vqAppInterface('") + name + QStringLiteral("', ")
        + value.value_or(QStringLiteral("null")) + QStringLiteral(")");
}

void WebViewBridge::_emit(const QString &name, const std::optional<QString> &value)
{
    vqLog().debug(QStringLiteral("#bridge #client emit ") + name + QStringLiteral(" => ")
                  + (value ? cut80(*value) : QStringLiteral("nil")));
    // The script is built by plain joining, so only names and texts we know may enter it.
    if (!eventNames().contains(name)) {
        vqLog().warning(QStringLiteral("#bridge #client refused event name ") + name);
        return;
    }
    // No value passes and becomes null in the script; an empty text is not JSON and is refused.
    if (value && !nlohmann::json::accept(value->toStdString())) {
        vqLog().warning(QStringLiteral("#bridge #client refused value of ") + name);
        return;
    }
    const QString script = eventScript(name, value);
    if (m_bridgeReady) {
        _js(script);
        return;
    }
    vqLog().info(QStringLiteral("#bridge #client before bridge ready: ") + name);
    // The finished script is kept, already checked, so the flush only has to post it.
    m_beforeReadyQueue.append(script);
}

// Neither checks nor queues: the script is posted even before the page's first message.
void WebViewBridge::_js(const QString &script)
{
    evaluateLater(m_sink, script);
}

void WebViewBridge::didReceiveScriptMessage(const QString &handler, const QVariant &body)
{
    // A message for another handler name does not count as the page's first one.
    if (handler != handlerName)
        return;
    const bool wasReady = m_bridgeReady;
    // Set before the handler runs, so an event the handler emits is posted directly instead of
    // joining the queue.
    m_bridgeReady = true;
    // A lambda, so that its early returns end only the dispatch and still reach the flush below.
    [&] {
        const QVariantMap map = body.toMap();
        const QVariant name = map.value(QStringLiteral("name"));
        if (body.userType() != QMetaType::QVariantMap || map.isEmpty()
            || name.userType() != QMetaType::QString) {
            vqLog().warning(QStringLiteral("#bridge #server Did not receive correct data ")
                            + describe(body));
            return;
        }
        const QString command = name.toString();
        const auto found = m_commandHandlers.constFind(command);
        if (found == m_commandHandlers.constEnd()) {
            vqLog().warning(QStringLiteral("#bridge #server No server-side handler for command '")
                            + command + QStringLiteral("'"));
            return;
        }
        const QVariant rawValue = map.value(QStringLiteral("value"));
        std::optional<QString> value;
        // A value of another type, such as the number 5, leaves this empty; the handler still
        // runs.
        if (rawValue.userType() == QMetaType::QString)
            value = rawValue.toString();
        // A copy: the handler may register another one under its own name.
        const Handler run = found.value();
        try {
            run(value);
        } catch (const std::exception &error) {
            vqLog().warning(QStringLiteral("#bridge #server Some problem inside task '") + command
                            + QStringLiteral("': ") + QString::fromUtf8(error.what()));
        }
    }();
    // Every first message flushes, a malformed one too: the page is there and listening.
    if (!wasReady && !m_beforeReadyQueue.isEmpty()) {
        vqLog().debug(QStringLiteral("#bridge #server Dump before bridge queue"));
        // The queue is emptied here whether or not the sink still exists; scripts dropped for lack
        // of one are not kept for a later sink.
        const QStringList queued = std::exchange(m_beforeReadyQueue, {});
        for (const QString &script : queued)
            evaluateLater(m_sink, script);
    }
}
