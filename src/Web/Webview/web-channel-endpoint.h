#pragma once

#include "Platform/Web/web-script-sink.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <memory>

class AppRESTHandler;
class QWebEnginePage;
class WebViewBridge;

namespace platform {
class URLSchemeTask;
}

// The application's end of one page's web channel, published as "vqAppInterface": the page's
// messages go to the bridge and its "app-rest:" requests to the REST handler, both only while
// the page is of the app's own origin (vqIsAppOrigin), so a page from elsewhere that got into
// the view reaches nothing. Scripts for the page are evaluated through it as the bridge's
// sink. Main thread; REST answers may come from any thread and are handed over.
class VqChannelEndpoint : public QObject, public platform::WebScriptSink
{
    Q_OBJECT
public:
    explicit VqChannelEndpoint(QWebEnginePage *page);
    ~VqChannelEndpoint() override;

    void setBridge(std::weak_ptr<WebViewBridge> bridge) { m_bridge = std::move(bridge); }
    void setRest(std::weak_ptr<AppRESTHandler> rest) { m_rest = std::move(rest); }
    void evaluateJavaScript(const QString &script, Completion completion) override;

    Q_INVOKABLE void postMessage(const QVariant &body);
    Q_INVOKABLE void restStart(const QString &id, const QString &method, const QString &url,
                               const QVariant &bodyBase64);
    Q_INVOKABLE void restStop(const QString &id);

Q_SIGNALS:
    void restAnswered(const QString &id, int status, const QVariantList &headers,
                      const QString &bodyBase64);
    void restFailed(const QString &id, int status, const QString &message);

private:
    bool pageIsOurs() const;
    friend class ChannelRestTask;
    void finishTask(const QString &id);

    QPointer<QWebEnginePage> m_page;
    std::weak_ptr<WebViewBridge> m_bridge;
    std::weak_ptr<AppRESTHandler> m_rest;
    QHash<QString, std::shared_ptr<platform::URLSchemeTask>> m_tasks;
};
