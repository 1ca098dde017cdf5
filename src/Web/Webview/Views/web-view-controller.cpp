/*
 * Builds the widget tree and object graph behind one web view. loadView() makes the container,
 * calls setupWebView() for the view, page, endpoint, channel and bridge, and only then loads the
 * start page, so the channel is in place before any content runs. Page, endpoint and channel hang
 * below the view as QObject children, so deleting the view takes them along. The QPointer members
 * turn null by themselves when that happens.
 */
#include "Web/Webview/Views/web-view-controller.h"

#include "Libs/LoggingCommon/logger.h"
#include "Web/Webview/Views/drop-web-view.h"
#include "Web/Webview/Views/web-app-page.h"
#include "Web/Webview/web-channel-endpoint.h"
#include "Web/Webview/webview-bridge.h"

#include <QAction>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScriptCollection>

WebViewController::WebViewController(std::shared_ptr<QKFolvaraLibrary> library, QObject *parent)
    : VqViewController(std::move(library), parent)
{ }

WebViewController::~WebViewController()
{
    tearDownWebView();
    vqLog().info(QStringLiteral("#web WebViewController deinit"));
}

WebAppPage *WebViewController::page() const
{
    // Null also when the view carries a page of another class, since the cast checks the type at
    // run time.
    return m_webView ? qobject_cast<WebAppPage *>(m_webView->page()) : nullptr;
}

std::optional<QUrl> WebViewController::startURL() const
{
    return QUrl(QStringLiteral("app-http://localhost:8080/index.html"));
}

QWidget *WebViewController::loadView()
{
    // Built whole before the appearance filter goes on, which asks for the view.
    auto *container = new QWidget;
    auto *layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    setupWebView();
    // setupWebView() is virtual, so an override may leave the view unset; the caller then still
    // gets a usable, empty container.
    if (!m_webView) {
        vqLog().error(QStringLiteral("#web WebView is not initialized"));
        container->installEventFilter(this);
        return container;
    }
    layout->addWidget(m_webView);
    container->setFocusProxy(m_webView);
    auto *reload = new QAction(container);
    reload->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    // The web view is a child of the container, so the shortcut also fires while focus is inside
    // the page.
    reload->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(reload, &QAction::triggered, this, [this] { doReloadPage(); });
    container->addAction(reload);
    container->installEventFilter(this);
    loadStartPage();
    return container;
}

void WebViewController::setupWebView()
{
    vqLog().debug(QStringLiteral("#web setupWebView"));
    m_webView = new DropWebView;
    auto *page = new WebAppPage(m_webView);
    m_webView->setPage(page);
    m_endpoint = new VqChannelEndpoint(page);
    auto *channel = new QWebChannel(page);
    // QWebChannel wants its objects registered before a client connects, hence before the channel
    // is given to the page.
    channel->registerObject(QStringLiteral("vqAppInterface"), m_endpoint);
    page->setWebChannel(channel, QWebEngineScript::MainWorld);
    // The page owns the endpoint; this handle, dropped when the endpoint goes, lets the
    // bridge hold it weakly.
    m_endpointSink = std::shared_ptr<platform::WebScriptSink>(m_endpoint.data(), [](auto *) {});
    connect(m_endpoint, &QObject::destroyed, this, [this] { m_endpointSink.reset(); });
    m_bridge = std::make_shared<WebViewBridge>(m_endpointSink);
    m_endpoint->setBridge(m_bridge);
}

void WebViewController::loadStartPage()
{
    if (!m_webView)
        return;
    const std::optional<QUrl> url = startURL();
    if (!url || !url->isValid()) {
        loadFallback();
        return;
    }
    m_webView->load(*url);
}

void WebViewController::loadFallback()
{
    vqLog().error(QStringLiteral("#web Error: Could not create custom URL"));
    if (m_webView)
        m_webView->setHtml(fallbackPage);
}

void WebViewController::doReloadPage()
{
    // Asks startURL() again, so a subclass whose address has changed is reloaded from the new one.
    loadStartPage();
    if (m_webView)
        m_webView->page()->triggerAction(QWebEnginePage::ReloadAndBypassCache);
}

void WebViewController::tearDownWebView()
{
    if (m_bridge) {
        // Others may share the bridge through bridge(), so it is cut off from the endpoint before
        // the page is deleted, not merely released.
        m_bridge->clearSink();
        m_bridge.reset();
    }
    m_endpointSink.reset();
    if (m_webView) {
        m_webView->stop();
        m_webView->setParent(nullptr);
        // The delete sets the QPointer to null, which makes a second call, such as the one from
        // the destructor, do nothing.
        delete m_webView.data();
    }
}
