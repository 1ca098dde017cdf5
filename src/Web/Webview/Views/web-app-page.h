#pragma once

#include <QWebEnginePage>
#include <functional>

// A page of the web-app profile that keeps the web view on the app's own content: addresses of
// the "app-" schemes load, the development server on localhost only while
// "WebappUseLocalhost" is on, other http(s) addresses (also those of new windows) go to the
// user's browser, and the rest (mailto, data, about) pass. The page's file chooser is ours.
class WebAppPage : public QWebEnginePage
{
    Q_OBJECT
public:
    enum class Policy { allow, openExternally };
    static Policy navigationPolicy(const QUrl &url);

    explicit WebAppPage(QObject *parent = nullptr);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                  int line, const QString &source) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                            const QStringList &acceptedMimeTypes) override;
};
