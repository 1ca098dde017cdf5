/*
 * Gathers an answer that a handler gives in steps and hands it to the web engine as a single
 * reply. requestStarted wraps each job in a shared JobTask and starts it on the handler; the task
 * stores the Content-Type and the bytes until didFinish or didFailWithError settles the job.
 */
#include "Web/Webview/web-engine-scheme-adapter.h"

#include <QBuffer>
#include <QPointer>
#include <QWebEngineUrlRequestJob>

namespace {

class JobTask final : public platform::URLSchemeTask
{
public:
    explicit JobTask(QWebEngineUrlRequestJob *job) : m_job(job)
    {
        m_request.url = job->requestUrl();
        m_request.method = job->requestMethod();
    }
    const platform::URLRequest &request() const override { return m_request; }
    void didReceiveResponse(const platform::URLResponse &response) override
    {
        m_mime = response.header(QStringLiteral("Content-Type")).toUtf8();
    }
    void didReceiveData(const QByteArray &data) override { m_data += data; }
    void didFinish() override
    {
        if (!m_job)
            return;
        // A child of the job: it outlives this call while the engine reads from it, and is deleted
        // with the job.
        auto *buffer = new QBuffer(m_job);
        buffer->setData(m_data);
        buffer->open(QIODevice::ReadOnly);
        m_job->reply(m_mime.isEmpty() ? QByteArrayLiteral("application/octet-stream") : m_mime,
                     buffer);
        // Once answered, a second didFinish or a late didFailWithError does nothing.
        m_job.clear();
    }
    void didFailWithError(const platform::URLSchemeError &error) override
    {
        if (!m_job)
            return;
        m_job->fail(error.code == 404 ? QWebEngineUrlRequestJob::UrlNotFound
                                      : QWebEngineUrlRequestJob::RequestFailed);
        m_job.clear();
    }

private:
    // Becomes null when the job is deleted, so a late answer is dropped.
    QPointer<QWebEngineUrlRequestJob> m_job;
    platform::URLRequest m_request;
    QByteArray m_mime;
    QByteArray m_data;
};

} // namespace

WebEngineSchemeAdapter::WebEngineSchemeAdapter(std::shared_ptr<platform::URLSchemeHandler> handler,
                                               QObject *parent)
    : QWebEngineUrlSchemeHandler(parent), m_handler(std::move(handler))
{ }

void WebEngineSchemeAdapter::requestStarted(QWebEngineUrlRequestJob *job)
{
    m_handler->startTask(std::make_shared<JobTask>(job));
}
