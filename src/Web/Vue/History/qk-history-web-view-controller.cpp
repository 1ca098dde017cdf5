/*
 * Connects the history page with the application. Setting up the web view registers the plugin
 * that answers the page's data request, then the handlers for the page's messages. In the other
 * direction only the document's uid is sent; the page's "ready" message triggers that, as can a
 * direct call.
 */
#include "Web/Vue/History/qk-history-web-view-controller.h"

#include "Database/Schema/document-schema.h"
#include "Libs/LoggingCommon/logger.h"
#include "Web/Vue/History/history-link-opener.h"
#include "Web/Vue/History/webview-plugin-history.h"
#include "Web/Vue/Plugins/bridge-payloads.h"
#include "Web/Webview/webview-bridge.h"

#include <QPointer>

QKHistoryWebViewController::QKHistoryWebViewController(std::shared_ptr<QKFolvaraLibrary> library,
                                                       QObject *parent)
    : VueBaseViewController(std::move(library), parent)
{
    // The base part is complete by now, so a virtual call made from here reaches this class's
    // overrides; from the base constructor it would not.
    didFinishInit();
}

QKHistoryWebViewController::~QKHistoryWebViewController()
{
    vqLog().debug(QStringLiteral("#deinit #history #web QKHistoryWebViewController"));
}

// Held weakly: the controller does not keep the document alive, and currentDocument() gives null
// once its last owner is gone. Nothing is sent from here, so emitCurrentHistory() has to follow.
void QKHistoryWebViewController::setCurrentDocument(const std::shared_ptr<DocumentSchema> &doc)
{
    m_currentDocument = doc;
}

std::optional<QUrl> QKHistoryWebViewController::startURL() const
{
    const std::optional<QUrl> base = VueBaseViewController::startURL();
    if (!base)
        return std::nullopt;
    // The route is appended as a fragment: a base ending in "index.html" ends in
    // "index.html#/history".
    return QUrl(base->toString() + QStringLiteral("#/history"));
}

void QKHistoryWebViewController::setupWebView()
{
    VueBaseViewController::setupWebView();
    vqLog().debug(QStringLiteral("#history #web setupWebView"));
    host()->pm().setupPlugin(std::make_shared<PluginHistory>(host()));
    WebViewBridge *bridge = host()->bridge();
    // The plugin is already registered at this point; without a bridge only the message handlers
    // are missing.
    if (!bridge)
        return;
    bridge->_on(QStringLiteral("openUrl"), [](const std::optional<QString> &value) {
        HistoryLinkOpener::openUrl(BridgeOnOpenUrlInfo::fromJSONString(value).url);
    });
    // Becomes null when the controller is destroyed, so handlers that outlive it do not touch a
    // dead object.
    const QPointer<QKHistoryWebViewController> self(this);
    bridge->_on(QStringLiteral("openAsset"), [self](const std::optional<QString> &value) {
        // Decoded before the check of `self`, so a malformed message throws even when the
        // controller is gone.
        const BridgeOnOpenAssetInfo info = BridgeOnOpenAssetInfo::fromJSONString(value);
        if (self)
            HistoryLinkOpener::openAsset(self->library(), info.url);
    });
    bridge->_on(QStringLiteral("ready"), [self](const std::optional<QString> &value) {
        const BridgeOnReadyInfo info = BridgeOnReadyInfo::fromJSONString(value);
        vqLog().info(QStringLiteral("#history #web WebView is ready {version: ")
                     + QString::number(info.version) + QStringLiteral(", app: ") + info.app
                     + QLatin1Char('}'));
        if (self)
            self->emitCurrentHistory();
    });
}

void QKHistoryWebViewController::emitCurrentHistory()
{
    const std::shared_ptr<DocumentSchema> document = currentDocument();
    // No document and a document without a uid both end as an empty string, for which nothing is
    // sent.
    const QString uid = document ? document->uid().value_or(QString()) : QString();
    if (uid.isEmpty()) {
        vqLog().info(QStringLiteral("#history #web emitCurrentHistory No document available"));
        return;
    }
    if (!bridge() || didPerformCleanup())
        return;
    bridge()->_emit(QStringLiteral("updateHistory"),
                    BridgeEmitUpdateHistoryInfo {uid}.toJSONString());
}
