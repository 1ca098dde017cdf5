#pragma once

#include "Platform/Web/url-scheme-task.h"

#include <QWebEngineUrlSchemeHandler>
#include <memory>

// Hands the web engine's scheme jobs to a URLSchemeHandler. The engine's jobs take one reply
// (a MIME type and the bytes) or a failure: a 404 becomes "not found", any other failure
// "request failed". Main thread.
class WebEngineSchemeAdapter : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT
public:
    WebEngineSchemeAdapter(std::shared_ptr<platform::URLSchemeHandler> handler, QObject *parent);
    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    std::shared_ptr<platform::URLSchemeHandler> m_handler;
};
