#pragma once

#include "Platform/Foundation/operation-queue.h"
#include "Platform/Web/url-scheme-task.h"
#include "Web/Webview/app-rest-operation.h"

#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The REST scheme: every task becomes an AppRESTOperation on the handler's own queue,
// dispatched by its route key "METHOD_/path" (method "GET" when the request names none;
// scheme, host and query play no part). An unknown key, a route that throws and a body over
// the limit each get one 404 answer and a log line. Stopping a task cancels its operation, also
// one whose route answers later, so a stopped task never gets an answer.
//
// Routes are registered on the main thread while the view is set up and run on the queue's
// threads, several at once.
class AppRESTHandler : public platform::URLSchemeHandler,
                       public std::enable_shared_from_this<AppRESTHandler>
{
public:
    using Route = std::function<void(const std::shared_ptr<AppRESTOperation> &operation)>;
    // Bodies above this are refused before any route sees them.
    static constexpr qsizetype maxBodyBytes = 64 * 1024 * 1024;

    AppRESTHandler();
    ~AppRESTHandler() override;

    static QString routeKey(const platform::URLRequest &request);

    void setRoute(const QString &key, Route route);
    bool hasRoute(const QString &key) const;
    void removeAllRoutes();

    platform::OperationQueue &queue() { return m_queue; }
    // Cancels what is queued and every operation still waiting for its answer.
    void cancelAllOperations();

    void startTask(const platform::URLSchemeTaskPtr &task) override;
    void stopTask(const platform::URLSchemeTaskPtr &task) override;

private:
    void dispatch(const std::shared_ptr<AppRESTOperation> &operation);

    platform::OperationQueue m_queue {QStringLiteral("app-rest")};
    mutable std::mutex m_lock;
    QHash<QString, Route> m_handler; // guarded by m_lock
    std::vector<std::weak_ptr<AppRESTOperation>> m_open; // guarded by m_lock
};
