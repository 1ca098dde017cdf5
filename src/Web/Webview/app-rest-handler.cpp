/*
 * Turns scheme tasks into queued operations and answers them through a table of routes.
 * startTask() wraps the task, records the operation in m_open and queues it; a queue thread then
 * enters dispatch(), which looks up the route and calls it. stopTask() and cancelAllOperations()
 * reach operations through m_open, even after their route has returned. m_lock covers both
 * containers and is released before a route or a cancel() runs.
 */
#include "Web/Webview/app-rest-handler.h"

#include "Libs/LoggingCommon/logger.h"

#include <algorithm>

AppRESTHandler::AppRESTHandler() = default;

AppRESTHandler::~AppRESTHandler()
{
    vqLog().debug(QStringLiteral("#deinit AppRESTHandler"));
    cancelAllOperations();
    removeAllRoutes();
}

QString AppRESTHandler::routeKey(const platform::URLRequest &request)
{
    const QString method
        = request.method.isEmpty() ? QStringLiteral("GET") : QString::fromLatin1(request.method);
    return method + QLatin1Char('_') + (request.url ? request.url->path() : QString());
}

void AppRESTHandler::setRoute(const QString &key, Route route)
{
    std::lock_guard locker(m_lock);
    // A second route for the same key replaces the first.
    m_handler.insert(key, std::move(route));
}

bool AppRESTHandler::hasRoute(const QString &key) const
{
    std::lock_guard locker(m_lock);
    return m_handler.contains(key);
}

void AppRESTHandler::removeAllRoutes()
{
    std::lock_guard locker(m_lock);
    m_handler.clear();
}

void AppRESTHandler::cancelAllOperations()
{
    m_queue.cancelAllOperations();
    std::vector<std::weak_ptr<AppRESTOperation>> open;
    {
        std::lock_guard locker(m_lock);
        // The list is moved out under the lock and cancelled outside it, so code that reacts to
        // cancel() can call back into the handler without deadlock.
        open.swap(m_open);
    }
    for (const auto &weak : open) {
        if (const auto operation = weak.lock())
            operation->cancel();
    }
}

void AppRESTHandler::startTask(const platform::URLSchemeTaskPtr &task)
{
    auto operation = std::make_shared<AppRESTOperation>(task);
    // Exactly 67108864 bytes still pass. A refused operation is answered here on the calling
    // thread and never enters the queue or m_open.
    if (operation->body() && operation->body()->size() > maxBodyBytes) {
        vqLog().warning(
            QStringLiteral("#web Refused a body of %1 bytes for ").arg(operation->body()->size())
            + routeKey(task->request()));
        operation->responseError(QStringLiteral("Body too large"), 404);
        return;
    }
    // The operation owns this work, so a strong reference to itself would be a cycle that keeps it
    // alive forever. The handler must be owned by a shared_ptr; otherwise the weak pointer is
    // empty and the work returns without dispatching.
    const std::weak_ptr<AppRESTHandler> weakHandler = weak_from_this();
    const std::weak_ptr<AppRESTOperation> weakOperation = operation;
    operation->setWork([weakHandler, weakOperation] {
        const auto handler = weakHandler.lock();
        const auto op = weakOperation.lock();
        if (!handler || !op || op->isCancelled())
            return;
        handler->dispatch(op);
    });
    {
        std::lock_guard locker(m_lock);
        // Each start also clears out operations that are freed or answered, which keeps the list
        // from growing with every request.
        std::erase_if(m_open, [](const std::weak_ptr<AppRESTOperation> &weak) {
            const auto open = weak.lock();
            return !open || open->answered();
        });
        // Recorded before it is queued, so a stop can find the operation from the moment it may
        // run.
        m_open.push_back(operation);
    }
    m_queue.addOperation(operation);
}

void AppRESTHandler::stopTask(const platform::URLSchemeTaskPtr &task)
{
    std::vector<std::shared_ptr<AppRESTOperation>> matching;
    {
        std::lock_guard locker(m_lock);
        for (const auto &weak : m_open) {
            if (const auto operation = weak.lock(); operation && operation->task() == task)
                matching.push_back(operation);
        }
    }
    for (const auto &operation : matching)
        operation->cancel();
}

void AppRESTHandler::dispatch(const std::shared_ptr<AppRESTOperation> &operation)
{
    const platform::URLRequest &request = operation->task()->request();
    if (!request.url) {
        operation->responseError(QStringLiteral("Fail"), 404);
        return;
    }
    const QString key = routeKey(request);
    vqLog().info(
        (request.method.isEmpty() ? QStringLiteral("GET") : QString::fromLatin1(request.method))
        + QLatin1Char(' ') + request.url->toString() + QLatin1Char(' ')
        + (request.body ? QStringLiteral("%1 bytes").arg(request.body->size())
                        : QStringLiteral("nil")));
    Route route;
    {
        std::lock_guard locker(m_lock);
        // A copy is called outside the lock: routes can run side by side, and removeAllRoutes()
        // cannot destroy a function in mid-call. An unknown key yields an empty function.
        route = m_handler.value(key);
    }
    if (!route) {
        vqLog().warning(QStringLiteral("Unknown handler: ") + key);
        operation->responseError(QStringLiteral("Fail"), 404);
        return;
    }
    try {
        route(operation);
    } catch (const std::exception &error) {
        vqLog().warning(QStringLiteral("Failed while executing work for ") + key);
        // If the route had already answered before it threw, takeAnswer() in the operation drops
        // this second answer.
        operation->responseError(QString::fromUtf8(error.what()), 404);
    }
}
