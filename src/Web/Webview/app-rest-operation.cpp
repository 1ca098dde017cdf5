/*
 * Holds the request data of one task and passes at most one answer back to it. The constructor
 * copies out query and body, main() runs the handler's work, and the answer may follow later from
 * another thread. responseJSON() goes through responseData(), and both responseData() and
 * responseError() must win takeAnswer() before they touch the task. With a null task the response
 * calls send nothing.
 */
#include "Web/Webview/app-rest-operation.h"

#include "Libs/Extensions/url-query.h"
#include "Libs/LoggingCommon/logger.h"

#include <nlohmann/json.hpp>

AppRESTOperation::AppRESTOperation(platform::URLSchemeTaskPtr task) : m_task(std::move(task))
{
    if (m_task) {
        if (m_task->request().url)
            m_query = vqQueryParameters(*m_task->request().url);
        m_body = m_task->request().body;
    }
}

void AppRESTOperation::main()
{
    if (m_work)
        m_work();
}

// Of several threads answering at once, one swaps the flag from false to true and gets true; the
// others find it set and get false. A cancelled operation returns before the swap, so answered()
// stays false for it.
bool AppRESTOperation::takeAnswer()
{
    if (isCancelled() || !m_task)
        return false;
    bool expected = false;
    return m_answered.compare_exchange_strong(expected, true);
}

void AppRESTOperation::responseError(const QString &message, int status)
{
    if (isCancelled())
        return;
    // Logged before the answer is claimed, so an error that arrives after another answer still
    // shows in the log although it is not sent.
    vqLog().warning(QString::number(status) + QStringLiteral(": ") + message);
    if (!takeAnswer())
        return;
    m_task->didFailWithError({errorDomain, status, message});
}

QList<QPair<QString, QString>> AppRESTOperation::responseHeaders(qsizetype length,
                                                                 const QString &mimeType,
                                                                 const QString &filename)
{
    // Browsers hide headers such as x-app-filename from cross-origin scripts unless they are
    // listed as exposed.
    const QString exposed = QStringLiteral("Content-Type, x-app-filename, x-app-checksum");
    return {
        {QStringLiteral("Access-Control-Allow-Origin"), QStringLiteral("*")},
        {QStringLiteral("Access-Control-Allow-Methods"), QStringLiteral("GET, POST, OPTIONS")},
        {QStringLiteral("Access-Control-Allow-Headers"), exposed},
        {QStringLiteral("Access-Control-Expose-Headers"), exposed},
        {QStringLiteral("Content-Type"), mimeType},
        {QStringLiteral("Content-Length"), QString::number(length)},
        {QStringLiteral("Cache-Control"), QStringLiteral("nocache, max-age=0")},
        {QStringLiteral("x-app-filename"), filename},
    };
}

void AppRESTOperation::responseData(const QByteArray &data, const QString &mimeType,
                                    const QString &filename, int status)
{
    if (isCancelled() || !m_task)
        return;
    const std::optional<QUrl> url = m_task->request().url;
    // Checked before takeAnswer(): responseError() has to claim the answer itself, and would send
    // nothing if it were already taken here.
    if (!url) {
        responseError(QStringLiteral("Fail"), 404);
        return;
    }
    if (!takeAnswer())
        return;
    platform::URLResponse response;
    response.url = *url;
    response.statusCode = status;
    response.headers = responseHeaders(data.size(), mimeType, filename);
    // The order matters to the receiver: ChannelRestTask stores the response and the data and
    // sends them on at didFinish().
    m_task->didReceiveResponse(response);
    m_task->didReceiveData(data);
    m_task->didFinish();
}

void AppRESTOperation::responseJSON(const QMap<QString, bool> &object, int status)
{
    if (isCancelled())
        return;
    // QMap iterates by ascending key and ordered_json keeps insertion order, so the output is
    // sorted. A single entry "a" that is true becomes three lines of 15 bytes in all, which is
    // also the Content-Length; an empty map gives "{}".
    nlohmann::ordered_json value = nlohmann::ordered_json::object();
    for (auto it = object.cbegin(); it != object.cend(); ++it)
        value[it.key().toStdString()] = it.value();
    responseData(QByteArray::fromStdString(value.dump(2)), QStringLiteral("application/json"), {},
                 status);
}
