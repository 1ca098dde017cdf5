#pragma once

#include "Platform/Foundation/operation.h"
#include "Platform/Web/url-scheme-task.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <atomic>
#include <functional>
#include <optional>

// One request of the REST scheme and its answer: the query items (a later item of a name wins,
// an item without a value removes the name), the body, and the response operations, which may
// be called from any thread. The task is answered at most once; a cancelled operation (the
// page stopped the task) answers nothing.
class AppRESTOperation : public platform::Operation
{
public:
    static inline const QString errorDomain = QStringLiteral("de.vantrell.error");

    explicit AppRESTOperation(platform::URLSchemeTaskPtr task);

    const platform::URLSchemeTaskPtr &task() const { return m_task; }
    const QMap<QString, QString> &query() const { return m_query; }
    const std::optional<QByteArray> &body() const { return m_body; }

    // The work the handler runs on its queue.
    void setWork(std::function<void()> work) { m_work = std::move(work); }
    void main() override;

    void responseError(const QString &message, int status);
    void responseData(const QByteArray &data,
                      const QString &mimeType = QStringLiteral("application/json"),
                      const QString &filename = {}, int status = 200);
    // The pretty-printed JSON of a table of truth values, with the given status.
    void responseJSON(const QMap<QString, bool> &object, int status);

    // The header set of every data answer, in the order it is sent.
    static QList<QPair<QString, QString>> responseHeaders(qsizetype length, const QString &mimeType,
                                                          const QString &filename);

    bool answered() const { return m_answered.load(); }

private:
    bool takeAnswer();

    platform::URLSchemeTaskPtr m_task;
    QMap<QString, QString> m_query;
    std::optional<QByteArray> m_body;
    std::function<void()> m_work;
    std::atomic<bool> m_answered {false};
};
