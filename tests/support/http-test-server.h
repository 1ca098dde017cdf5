#pragma once

#include <QByteArray>
#include <QStringList>
#include <QThread>
#include <QUrl>
#include <chrono>
#include <functional>

namespace platform {
class ThreadMailbox;
}

// A web server on 127.0.0.1 for the tests, on a thread of its own so that a test may block in
// a request, or render a page on its main thread, while it answers. Each GET is answered by
// the answer set for its key (what `keyOf` makes of the request target, path and query; 404
// "not found" without one), after the answer's delay; a held answer waits until release().
class HttpTestServer
{
public:
    struct Answer
    {
        int status = 200;
        QByteArray body;
        bool held = false;
        QByteArray contentType = "text/plain; charset=utf-8";
        std::chrono::milliseconds delay {0};
    };
    using KeyOf = std::function<QString(const QString &target)>;

    // Answers are looked up by the target's path unless `keyOf` says otherwise.
    explicit HttpTestServer(KeyOf keyOf = {});
    virtual ~HttpTestServer();
    HttpTestServer(const HttpTestServer &) = delete;
    HttpTestServer &operator=(const HttpTestServer &) = delete;

    // http://127.0.0.1:<port>
    QUrl baseUrl() const;
    // The base address with the path.
    QUrl url(const QString &path) const;
    void setAnswer(const QString &key, const Answer &answer);
    // The request targets (path and query) in the order they came.
    QStringList requests() const;
    // Sends the held answers.
    void release();

private:
    class Worker;

    // Runs `work` on the server thread and waits for it.
    void onServerThread(const std::function<void()> &work);

    QThread m_thread;
    platform::ThreadMailbox *m_mailbox = nullptr; // hands work to the server thread
    Worker *m_worker = nullptr;
    quint16 m_port = 0;
};
