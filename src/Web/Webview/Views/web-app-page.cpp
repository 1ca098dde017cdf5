/*
 * Keeps the app's own addresses inside the view and sends web addresses to the user's browser.
 * navigationPolicy makes that choice both for navigation in the page itself and for
 * ExternalWindowPage, the short-lived page that createWindow hands to the engine when the page
 * opens a window. The rest adapts the engine to the program: its settings, the file chooser and
 * the console log.
 */
#include "Web/Webview/Views/web-app-page.h"

#include "Libs/LoggingCommon/logger.h"
#include "Platform/Foundation/user-defaults.h"
#include "Settings/UserDefaults/user-defaults-shared.h"
#include "Web/Webview/web-app-profile.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace {

// Catches the first address of a window the page opens and hands it to the browser.
class ExternalWindowPage final : public QWebEnginePage
{
public:
    explicit ExternalWindowPage(QWebEngineProfile *profile) : QWebEnginePage(profile) { }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        // The second test covers what the policy allows in the view: with the localhost setting
        // on, a localhost address opened as a new window still goes to the browser. Addresses of
        // other schemes are dropped.
        if (WebAppPage::navigationPolicy(url) == WebAppPage::Policy::openExternally
            || url.scheme().startsWith(QLatin1String("http")))
            QDesktopServices::openUrl(url);
        // Deferred, because the engine is still inside a call on this object. One request is all
        // this page serves.
        deleteLater();
        return false;
    }
};

} // namespace

WebAppPage::Policy WebAppPage::navigationPolicy(const QUrl &url)
{
    if (url.isEmpty() || url.scheme().isEmpty() || url.scheme().startsWith(QLatin1String("app-")))
        return Policy::allow;
    const QString scheme = url.scheme().toLower();
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    // The host must be exactly "localhost", on whatever port, and the user default must be on;
    // otherwise the address opens in the browser like other web addresses.
    if (web && url.host() == QLatin1String("localhost")
        && platform::UserDefaults::standard().boolValue(DefaultsKey::webappUseLocalhost))
        return Policy::allow;
    return web ? Policy::openExternally : Policy::allow;
}

WebAppPage::WebAppPage(QObject *parent) : QWebEnginePage(vqWebAppProfile(), parent)
{
    QWebEngineSettings *settings = this->settings();
    // Lets scripts open windows without a user gesture, so that those requests reach createWindow
    // as well.
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
#ifdef NDEBUG
    // Release builds keep local content from reading file addresses; debug builds allow it.
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
#else
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
#endif
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
}

bool WebAppPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (navigationPolicy(url) == Policy::openExternally) {
        // The log leaves out the query, while the browser gets the full address.
        vqLog().info(QStringLiteral("#web open in browser ") + url.toString(QUrl::RemoveQuery));
        QDesktopServices::openUrl(url);
        // Refusing the navigation keeps the current page in place; otherwise the address would
        // load here as well as in the browser.
        return false;
    }
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

QWebEnginePage *WebAppPage::createWindow(WebWindowType)
{
    // The target address is not known yet at this point. The engine needs a page to navigate, and
    // that page's first request reveals the address.
    return new ExternalWindowPage(profile());
}

QStringList WebAppPage::chooseFiles(FileSelectionMode mode, const QStringList &,
                                    const QStringList &)
{
    QFileDialog dialog;
    dialog.setObjectName(QStringLiteral("vqPageFileChooser"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(mode == FileSelectOpenMultiple ? QFileDialog::ExistingFiles
                                                      : QFileDialog::ExistingFile);
    // An empty list tells the engine that nothing was chosen.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

void WebAppPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level,
                                          const QString &message, int line, const QString &source)
{
    const QString text = QStringLiteral("#web console %1:%2 %3").arg(source).arg(line).arg(message);
    // Only script errors become warnings in the log; the page's own warnings and messages go to
    // debug.
    if (level == ErrorMessageLevel)
        vqLog().warning(text);
    else
        vqLog().debug(text);
}
