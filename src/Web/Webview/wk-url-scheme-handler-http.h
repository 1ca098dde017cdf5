#pragma once

#include "Platform/Web/url-scheme-task.h"

#include <QString>
#include <QUrl>

// Serves the web application's files under "app-http": the path of the address (percent-
// decoded; host, query and fragment play no part) names a file of the content folder. A path
// that leads outside the folder, also through "..", "%2e%2e" or a link, is a missing file
// (404 of "WebContentError"); a folder or an unreadable file fails with the read error. An
// answer carries status 200 and exactly "Content-Type" and "Content-Length". Main thread.
class WKURLSchemeHandlerHTTP : public platform::URLSchemeHandler
{
public:
    static inline const QString errorDomain = QStringLiteral("WebContentError");

    explicit WKURLSchemeHandlerHTTP(QUrl webContentURL) : m_webContentURL(std::move(webContentURL))
    { }

    const QUrl &webContentURL() const { return m_webContentURL; }
    void startTask(const platform::URLSchemeTaskPtr &task) override;
    void stopTask(const platform::URLSchemeTaskPtr &) override { }

    // The MIME type of a file name: the type registry's, else by the extension's table.
    static QString mimeType(const QString &fileName);

private:
    QUrl m_webContentURL;
};
