#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

namespace platform {

// What a page asked of a custom scheme: method, address and body.
struct URLRequest
{
    std::optional<QUrl> url;
    QByteArray method; // empty: the page named none
    std::optional<QByteArray> body;
};

// An answer's head: status, header fields in the order they are sent, and the protocol text.
struct URLResponse
{
    QUrl url;
    int statusCode = 200;
    QList<QPair<QString, QString>> headers;
    QString httpVersion;

    QString header(const QString &name) const
    {
        for (const auto &field : headers) {
            if (field.first.compare(name, Qt::CaseInsensitive) == 0)
                return field.second;
        }
        return {};
    }
};

// A failed answer: an error domain, a code (for the REST scheme the HTTP status) and its text.
struct URLSchemeError
{
    QString domain;
    int code = 0;
    QString description;
};

// One request on a custom scheme, answered once: response, data, finish; or a failure. A task
// that the page has stopped ignores every later answer (it throws on the platform, which the
// answering code guards against). Answers may come from any thread.
class URLSchemeTask
{
public:
    virtual ~URLSchemeTask() = default;
    virtual const URLRequest &request() const = 0;
    virtual void didReceiveResponse(const URLResponse &response) = 0;
    virtual void didReceiveData(const QByteArray &data) = 0;
    virtual void didFinish() = 0;
    virtual void didFailWithError(const URLSchemeError &error) = 0;
};

using URLSchemeTaskPtr = std::shared_ptr<URLSchemeTask>;

// Starts and stops the tasks of one scheme. Main thread.
class URLSchemeHandler
{
public:
    virtual ~URLSchemeHandler() = default;
    virtual void startTask(const URLSchemeTaskPtr &task) = 0;
    virtual void stopTask(const URLSchemeTaskPtr &task) = 0;
};

} // namespace platform
