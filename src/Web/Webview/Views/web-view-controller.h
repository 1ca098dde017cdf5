#pragma once

#include "Libs/UI/Views/vq-view-controller.h"
#include "Web/Webview/Views/drop-web-view.h"
#include "Web/Webview/web-channel-endpoint.h"

#include <QPointer>
#include <QUrl>
#include <memory>
#include <optional>

class WebAppPage;
class WebViewBridge;

namespace platform {
class WebScriptSink;
}

// A controller whose view is one web view of the web-app profile: it makes the view, page,
// channel and bridge, loads the start page, and takes them down again. Subclasses choose the
// start address and extend the set-up. Ctrl+R reloads the page. Main thread only.
class WebViewController : public VqViewController
{
    Q_OBJECT
public:
    explicit WebViewController(std::shared_ptr<QKFolvaraLibrary> library = nullptr,
                               QObject *parent = nullptr);
    ~WebViewController() override;

    static inline const QString fallbackPage = QStringLiteral(
        "<html><body><h1>Error</h1><p>Could not create custom URL</p></body></html>");

    DropWebView *webView() const { return m_webView; }
    WebAppPage *page() const;
    const std::shared_ptr<WebViewBridge> &bridge() const { return m_bridge; }
    VqChannelEndpoint *endpoint() const { return m_endpoint; }

    virtual std::optional<QUrl> startURL() const;
    void loadStartPage();
    void loadFallback();
    void doReloadPage();

protected:
    QWidget *loadView() override;
    // Makes the web view, the page, the channel and the bridge.
    virtual void setupWebView();
    // Drops the bridge and the web view.
    void tearDownWebView();

private:
    QPointer<DropWebView> m_webView;
    QPointer<VqChannelEndpoint> m_endpoint;
    std::shared_ptr<platform::WebScriptSink> m_endpointSink;
    std::shared_ptr<WebViewBridge> m_bridge;
};
