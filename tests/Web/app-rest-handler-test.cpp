/*
 * Runs requests through an AppRESTHandler with fake tasks that record what the handler answers.
 * Routes are registered under a key of method and path, run on the handler's queue away from the
 * test's thread, and answer through the operation they are given. Tests therefore wait for an
 * answer, or drain the queue, before they look at the results. A request that matches no route, is
 * malformed or ends in an exception is answered with a 404 error, while a stopped task gets
 * nothing.
 */
#include "Web/Webview/app-rest-handler.h"
#include "web-test-support.h"

#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

namespace {

using webtest::FakeTask;

// A handler with two routes that log what reached them and one that throws. The routes capture the
// fixture by pointer, so it must outlive every request it starts.
struct RestFixture
{
    std::shared_ptr<AppRESTHandler> rest = std::make_shared<AppRESTHandler>();
    // Guards reached, which the routes write from the handler's queue.
    std::mutex lock;
    QStringList reached; // "key query body"

    RestFixture()
    {
        const auto note = [this](const QString &key) {
            return [this, key](const std::shared_ptr<AppRESTOperation> &operation) {
                QStringList query;
                for (auto it = operation->query().cbegin(); it != operation->query().cend(); ++it)
                    query.append(it.key() + QLatin1Char('=') + it.value());
                {
                    // The entry is written before the answer goes out. run() returns once the task
                    // has its answer, so the test then finds the entry in place.
                    std::lock_guard locker(lock);
                    reached.append(key + QLatin1Char(' ') + query.join(QLatin1Char('&'))
                                   + QLatin1Char(' ')
                                   + QString::fromUtf8(operation->body().value_or("<none>")));
                }
                operation->responseData(QByteArrayLiteral("{}"));
            };
        };
        rest->setRoute(QStringLiteral("GET_/env"), note(QStringLiteral("GET_/env")));
        rest->setRoute(QStringLiteral("POST_/export"), note(QStringLiteral("POST_/export")));
        rest->setRoute(QStringLiteral("GET_/throws"),
                       [](const auto &) { throw std::runtime_error("route broke"); });
    }

    // Starts a request and blocks until it is answered. An unanswered one is reported with EXPECT,
    // since ASSERT cannot be used in a function that returns a value.
    std::shared_ptr<FakeTask> run(const QString &url, QByteArray method = {},
                                  std::optional<QByteArray> body = std::nullopt)
    {
        auto task = std::make_shared<FakeTask>(url, std::move(method), std::move(body));
        rest->startTask(task);
        EXPECT_TRUE(task->waitForAnswer()) << url.toStdString();
        return task;
    }
};

TEST(AppRESTHandler, RoutesByMethodAndPathOnly)
{
    struct Case
    {
        QString url;
        QByteArray method;
        std::optional<QByteArray> body;
        QString reached; // empty: answered 404 "Fail"
    };
    // Host, port and fragment play no part in the match, and a missing method counts as GET. Of a
    // repeated query key the last one wins: a=1&a=2 gives a=2. A key without "=" has no value and
    // is left out, and in a=1&a it also takes away the earlier a=1. Method and path are
    // case-sensitive, so "get" and "/Env" find no route.
    const QList<Case> cases {
        {QStringLiteral("app-rest://localhost/env"), {}, {}, QStringLiteral("GET_/env  <none>")},
        {QStringLiteral("app-rest://other-host:99/env?x=1#f"),
         "GET",
         {},
         QStringLiteral("GET_/env x=1 <none>")},
        {QStringLiteral("app-rest://localhost/env?a=1&a=2&flag"),
         {},
         {},
         QStringLiteral("GET_/env a=2 <none>")},
        {QStringLiteral("app-rest://localhost/env?a=1&a"),
         {},
         {},
         QStringLiteral("GET_/env  <none>")},
        {QStringLiteral("app-rest://localhost/export"), "POST", QByteArray("bytes"),
         QStringLiteral("POST_/export  bytes")},
        {QStringLiteral("app-rest://localhost/export"), "GET", {}, {}},
        {QStringLiteral("app-rest://localhost/Env"), {}, {}, {}},
        {QStringLiteral("app-rest://localhost/env"), "get", {}, {}},
        {QStringLiteral("app-rest://localhost/nothing"), {}, {}, {}},
    };
    for (const Case &c : cases) {
        // A new fixture for each case, so reached holds only what this request logged.
        RestFixture f;
        const auto task = f.run(c.url, c.method, c.body);
        if (c.reached.isEmpty()) {
            EXPECT_TRUE(f.reached.isEmpty()) << c.url.toStdString();
            // Stops the test here when there is no error, because the next lines dereference it.
            ASSERT_TRUE(task->error) << c.url.toStdString();
            EXPECT_EQ(task->error->code, 404);
            EXPECT_EQ(task->error->description, QStringLiteral("Fail"));
            EXPECT_EQ(task->error->domain, QStringLiteral("de.vantrell.error"));
        } else {
            EXPECT_EQ(f.reached, QStringList {c.reached}) << c.url.toStdString();
        }
    }
}

TEST(AppRESTHandler, AThrowingRouteGetsOne404WithItsText)
{
    RestFixture f;
    const auto task = f.run(QStringLiteral("app-rest://localhost/throws"));
    // The list of events shows that the failure is the only answer, with no response or data
    // before it.
    EXPECT_EQ(task->answerEvents(), QStringList {QStringLiteral("fail")});
    EXPECT_EQ(task->error->code, 404);
    // The text of the exception becomes the description, where an unknown route gives "Fail".
    EXPECT_EQ(task->error->description, QStringLiteral("route broke"));
}

TEST(AppRESTHandler, ATwoByteAnswerCarriesItsHeadersInOrder)
{
    RestFixture f;
    const auto task = f.run(QStringLiteral("app-rest://localhost/env"));
    EXPECT_EQ(task->answerEvents(),
              (QStringList {QStringLiteral("response"), QStringLiteral("data"),
                            QStringLiteral("finish")}));
    EXPECT_EQ(task->response.statusCode, 200);
    // A list of pairs and not a map, so the order is compared as well. Content-Length is 2 for the
    // body "{}", and x-app-filename is sent even though the route named no file.
    const QList<QPair<QString, QString>> expected {
        {"Access-Control-Allow-Origin", "*"},
        {"Access-Control-Allow-Methods", "GET, POST, OPTIONS"},
        {"Access-Control-Allow-Headers", "Content-Type, x-app-filename, x-app-checksum"},
        {"Access-Control-Expose-Headers", "Content-Type, x-app-filename, x-app-checksum"},
        {"Content-Type", "application/json"},
        {"Content-Length", "2"},
        {"Cache-Control", "nocache, max-age=0"},
        {"x-app-filename", ""},
    };
    EXPECT_EQ(task->response.headers, expected);
    EXPECT_EQ(task->data, QByteArrayLiteral("{}"));
}

TEST(AppRESTHandler, AStoppedTaskGetsNoAnswer)
{
    auto rest = std::make_shared<AppRESTHandler>();
    std::atomic<bool> entered {false};
    std::atomic<bool> release {false};
    // Keeps the operation alive after the route has returned, so that the test can answer through
    // it later.
    std::shared_ptr<AppRESTOperation> held;
    std::mutex heldLock;
    rest->setRoute(QStringLiteral("GET_/slow"), [&](const std::shared_ptr<AppRESTOperation> &op) {
        {
            std::lock_guard locker(heldLock);
            held = op;
        }
        // Set only after held is stored, so a test that sees entered can count on held being
        // there.
        entered = true;
        // Keeps the route running until the test releases it, which lets the stop arrive in the
        // middle of its work.
        while (!release)
            QThread::msleep(1);
    });
    auto running = std::make_shared<FakeTask>(QStringLiteral("app-rest://localhost/slow"));
    rest->startTask(running);
    // Without this wait the task might be stopped before it was dispatched, which is the separate
    // case further down.
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return entered.load(); }));
    rest->stopTask(running);
    release = true;
    // The route must have returned before the late answers are tried, so that they come after the
    // handler's own handling of the operation.
    rest->queue().waitUntilAllOperationsAreFinished();
    // The route answers late, from anywhere: nothing reaches the stopped task.
    held->responseData(QByteArrayLiteral("{}"));
    held->responseError(QStringLiteral("late"), 404);
    EXPECT_TRUE(running->answerEvents().isEmpty());

    // Stopped before its turn: never dispatched.
    rest->queue().setSuspended(true);
    auto queued = std::make_shared<FakeTask>(QStringLiteral("app-rest://localhost/slow"));
    // Still true from the first request, so it is reset to show whether the route runs again.
    // release stays true, so a route that did run would return at once instead of blocking the
    // queue.
    entered = false;
    rest->startTask(queued);
    rest->stopTask(queued);
    rest->queue().setSuspended(false);
    rest->queue().waitUntilAllOperationsAreFinished();
    EXPECT_FALSE(entered.load());
    EXPECT_TRUE(queued->answerEvents().isEmpty());
}

TEST(AppRESTHandler, BadRequestsGetA404AndNoHang)
{
    RestFixture f;
    // One byte over the limit is refused before dispatch: the export route exists, yet reached
    // stays empty.
    const auto huge = f.run(QStringLiteral("app-rest://localhost/export"), "POST",
                            QByteArray(AppRESTHandler::maxBodyBytes + 1, 'x'));
    EXPECT_TRUE(f.reached.isEmpty());
    EXPECT_EQ(huge->error->code, 404);
    // A request without a URL still has to be answered, or run() would wait in vain.
    const auto noUrl = f.run(QString());
    EXPECT_EQ(noUrl->error->code, 404);
    EXPECT_EQ(noUrl->error->description, QStringLiteral("Fail"));
}

} // namespace
