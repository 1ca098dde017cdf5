/*
 * Connects the page's channel calls with the bridge and the REST handler. restStart() wraps a
 * request in a ChannelRestTask, files it in m_tasks under the page's id and hands it to the
 * handler. The task gathers the answer on whichever thread it comes from and posts it to the main
 * thread, where the entry is removed and a signal tells the page. m_tasks has no lock, so only the
 * main thread may touch it.
 */
#include "Web/Webview/web-channel-endpoint.h"

#include "Libs/LoggingCommon/logger.h"
#include "Web/Webview/app-rest-handler.h"
#include "Web/Webview/web-app-profile.h"
#include "Web/Webview/webview-bridge.h"

#include <QCoreApplication>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <atomic>

// Buffers one answer and sends it whole at didFinish(). The response and data fields are not
// locked; they rely on a single answering thread, which AppRESTOperation ensures by letting one
// answer through.
class ChannelRestTask final : public platform::URLSchemeTask
{
public:
    ChannelRestTask(VqChannelEndpoint *endpoint, QString id, platform::URLRequest request)
        : m_endpoint(endpoint), m_id(std::move(id)), m_request(std::move(request))
    { }
    const platform::URLRequest &request() const override { return m_request; }
    void stop() { m_stopped = true; }

    void didReceiveResponse(const platform::URLResponse &response) override
    {
        m_response = response;
    }
    void didReceiveData(const QByteArray &data) override { m_data += data; }
    void didFinish() override
    {
        if (m_stopped.exchange(true))
            return;
        QVariantList headers;
        // Pairs in a list, such as ["Content-Length", "12"], keep the order of the headers and any
        // repeated names, which a map would lose.
        for (const auto &field : m_response.headers)
            headers.append(QVariant(QStringList {field.first, field.second}));
        const int status = m_response.statusCode;
        // The channel carries JSON text, so binary data travels as base64: the 5 bytes "hello"
        // become the 8 characters "aGVsbG8=".
        const QString body = QString::fromLatin1(m_data.toBase64());
        // The lambda gets copies because the task may be gone by the time the main thread runs it.
        const QString id = m_id;
        QPointer<VqChannelEndpoint> endpoint = m_endpoint;
        // The application object as context: the endpoint may go meanwhile on the main thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [endpoint, id, status, headers, body] {
                if (!endpoint)
                    return;
                // Removed before the signal, so the id is already free when the page reacts to the
                // answer.
                endpoint->finishTask(id);
                Q_EMIT endpoint->restAnswered(id, status, headers, body);
            },
            Qt::QueuedConnection);
    }
    void didFailWithError(const platform::URLSchemeError &error) override
    {
        if (m_stopped.exchange(true))
            return;
        const QString id = m_id;
        QPointer<VqChannelEndpoint> endpoint = m_endpoint;
        // The application object as context: the endpoint may go meanwhile on the main thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [endpoint, id, error] {
                if (!endpoint)
                    return;
                endpoint->finishTask(id);
                Q_EMIT endpoint->restFailed(id, error.code, error.description);
            },
            Qt::QueuedConnection);
    }

private:
    QPointer<VqChannelEndpoint> m_endpoint;
    QString m_id;
    platform::URLRequest m_request;
    platform::URLResponse m_response;
    QByteArray m_data;
    // Set by whichever comes first of didFinish(), didFailWithError() and stop(), and not cleared
    // again. The exchange returns the old value, so a later finisher sees true and sends nothing.
    std::atomic<bool> m_stopped {false};
};

VqChannelEndpoint::VqChannelEndpoint(QWebEnginePage *page) : QObject(page), m_page(page) { }

VqChannelEndpoint::~VqChannelEndpoint()
{
    // Operations may hold their tasks longer than the endpoint lives; the flag silences their late
    // answers. The cast holds because restStart() puts nothing but ChannelRestTask objects into
    // the map.
    for (const auto &task : std::as_const(m_tasks))
        static_cast<ChannelRestTask *>(task.get())->stop();
}

bool VqChannelEndpoint::pageIsOurs() const
{
    // Asked anew for each call, since the page can navigate elsewhere while the channel stays
    // attached.
    return m_page && vqIsAppOrigin(m_page->url());
}

void VqChannelEndpoint::evaluateJavaScript(const QString &script, Completion completion)
{
    // With the page gone the completion is not called at all, so callers must not wait for it.
    if (!m_page)
        return;
    m_page->runJavaScript(script, QWebEngineScript::MainWorld,
                          [completion](const QVariant &result) {
                              if (completion)
                                  completion(result, std::nullopt);
                          });
}

void VqChannelEndpoint::postMessage(const QVariant &body)
{
    if (!pageIsOurs()) {
        vqLog().warning(QStringLiteral("#bridge message from a page of another origin ignored"));
        return;
    }
    // The bridge is held weakly; once the controller has dropped it, messages end here.
    if (const std::shared_ptr<WebViewBridge> bridge = m_bridge.lock())
        bridge->didReceiveScriptMessage(WebViewBridge::handlerName, body);
}

void VqChannelEndpoint::restStart(const QString &id, const QString &method, const QString &url,
                                  const QVariant &bodyBase64)
{
    platform::URLRequest request;
    request.url = QUrl(url);
    request.method = method.toLatin1();
    // Only a string counts as a body. Null or undefined from the page leaves it unset, while an
    // empty string gives a body of 0 bytes.
    if (bodyBase64.userType() == QMetaType::QString)
        request.body = QByteArray::fromBase64(bodyBase64.toString().toLatin1());
    auto task = std::make_shared<ChannelRestTask>(this, id, request);
    const std::shared_ptr<AppRESTHandler> rest = m_rest.lock();
    if (!pageIsOurs() || !rest || m_tasks.contains(id)) {
        vqLog().warning(QStringLiteral("#web app-rest request refused"));
        // A refusal takes the task's normal failure path, so restFailed is emitted from the event
        // loop after this call has returned.
        task->didFailWithError({QStringLiteral("de.vantrell.error"), 404, QStringLiteral("Fail")});
        return;
    }
    m_tasks.insert(id, task);
    rest->startTask(task);
}

void VqChannelEndpoint::restStop(const QString &id)
{
    // An unknown or already finished id gives null, so a late stop does nothing.
    const std::shared_ptr<platform::URLSchemeTask> task = m_tasks.take(id);
    if (!task)
        return;
    // The flag goes up before the handler is told, so an answer racing with the cancellation is
    // dropped. stopTask() finds the operation by comparing task pointers, hence the same object is
    // passed.
    static_cast<ChannelRestTask *>(task.get())->stop();
    if (const std::shared_ptr<AppRESTHandler> rest = m_rest.lock())
        rest->stopTask(task);
}

void VqChannelEndpoint::finishTask(const QString &id)
{
    m_tasks.remove(id);
}
