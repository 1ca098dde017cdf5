/*
 * Turns asynchronous Qt requests into blocking calls: each request goes to a network thread while
 * its caller waits on a future. send() checks the scheme, makes the Network on first use and posts
 * the request to its mailbox; on the network thread start() then issues it with two timers, and
 * finish() settles the promise the caller waits for. The reason for a stop is recorded before the
 * reply is aborted, so that finish() can tell a time-out or an oversized body from a network
 * error. Closing aborts the running replies on the network thread before that thread ends.
 */
#include "Libs/Extensions/http-client.h"

#include "Platform/Foundation/thread-mailbox.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>
#include <future>
#include <set>

namespace {

struct ErrorText
{
    QNetworkReply::NetworkError error;
    const char *text;
};

// Our own texts: the platform's error strings may quote the URL and with it a secret.
constexpr ErrorText errorTexts[] = {
    {QNetworkReply::ConnectionRefusedError, "Could not connect to the server"},
    {QNetworkReply::RemoteHostClosedError, "The server closed the connection"},
    {QNetworkReply::HostNotFoundError, "A server with the specified hostname could not be found"},
    {QNetworkReply::TimeoutError, "The request timed out"},
    {QNetworkReply::SslHandshakeFailedError, "A secure connection to the server could not be made"},
    {QNetworkReply::NetworkSessionFailedError, "The network connection was lost"},
    {QNetworkReply::TemporaryNetworkFailureError, "The network connection was lost"},
    {QNetworkReply::ProxyConnectionRefusedError, "Could not connect to the proxy server"},
    {QNetworkReply::ProxyNotFoundError, "The proxy server could not be found"},
    {QNetworkReply::InsecureRedirectError, "The server redirected to an insecure address"},
    {QNetworkReply::TooManyRedirectsError, "Too many redirects"},
    {QNetworkReply::ProtocolUnknownError, "The address's protocol is not supported"},
};

QString describe(QNetworkReply::NetworkError error)
{
    for (const ErrorText &entry : errorTexts) {
        if (entry.error == error)
            return QString::fromUtf8(entry.text);
    }
    // An error outside the table is named by its number alone: UnknownNetworkError, 99, gives "The
    // request failed (network error 99)".
    return QStringLiteral("The request failed (network error %1)").arg(int(error));
}

enum class Stop { none, timedOut, tooLarge, cancelled };

QString describe(Stop stop)
{
    switch (stop) {
    case Stop::timedOut:
        return QStringLiteral("The request timed out");
    case Stop::tooLarge:
        return QStringLiteral("The server's answer is too large");
    case Stop::cancelled:
    case Stop::none:
        break;
    }
    return QStringLiteral("The request was cancelled");
}

using Promise = std::promise<VqHttpClient::Response>;

// One request on the network thread, settled exactly once.
struct Pending
{
    Promise promise;
    Stop stop = Stop::none;
    // A second set_value() or set_exception() on a promise throws, so fail() and succeed() do
    // nothing once this is set. Both run on the network thread, so it needs no lock.
    bool settled = false;

    void fail(const QString &description)
    {
        if (settled)
            return;
        settled = true;
        promise.set_exception(std::make_exception_ptr(VqHttpError(description)));
    }

    void succeed(VqHttpClient::Response response)
    {
        if (settled)
            return;
        settled = true;
        promise.set_value(std::move(response));
    }
};

} // namespace

// The task posted to the network thread holds its own copy of this. contentType and body count
// only when post is true.
struct VqHttpClient::Outgoing
{
    QUrl url;
    bool post = false;
    QByteArray contentType;
    QByteArray body;
};

// The network thread with its manager; the manager and the replies are touched only there.
struct VqHttpClient::Network
{
    QThread thread;
    platform::ThreadMailbox *mailbox = nullptr;
    QNetworkAccessManager *manager = nullptr;
    std::set<QNetworkReply *> replies;

    Network()
    {
        thread.setObjectName(QStringLiteral("http network"));
        thread.start();
        mailbox = new platform::ThreadMailbox(&thread);
    }

    ~Network()
    {
        std::promise<void> done;
        mailbox->post([this, &done] {
            // abort() finishes each reply at once; finish() then drops it from the set.
            const std::set<QNetworkReply *> running = replies;
            for (QNetworkReply *reply : running) {
                // Set before abort(), which runs finish() at once: the set holds no Pending, so
                // this property is how finish() learns of the cancellation.
                reply->setProperty("cancelled", true);
                reply->abort();
            }
            delete manager;
            manager = nullptr;
            done.set_value();
        });
        // The task refers to the local promise and to this object, so both must outlive it. The
        // wait also means that the manager is deleted on its own thread before the event loop is
        // told to quit.
        done.get_future().wait();
        thread.quit();
        thread.wait();
        // The thread has ended, so nothing can use the mailbox any more.
        delete mailbox;
    }

    void start(const Outgoing &outgoing, const std::shared_ptr<Pending> &pending,
               const Limits &limits)
    {
        // Made here and not in the constructor, which runs on a caller's thread: a QObject belongs
        // to the thread that creates it.
        if (!manager)
            manager = new QNetworkAccessManager;
        QNetworkRequest request(outgoing.url);
        QNetworkReply *reply = nullptr;
        if (outgoing.post) {
            request.setHeader(QNetworkRequest::ContentTypeHeader, outgoing.contentType);
            reply = manager->post(request, outgoing.body);
        } else {
            reply = manager->get(request);
        }
        replies.insert(reply);

        // Both timers are children of the reply and are deleted with it, so neither can fire for a
        // reply that is gone.
        auto *idle = new QTimer(reply);
        idle->setSingleShot(true);
        auto *whole = new QTimer(reply);
        whole->setSingleShot(true);
        const auto stopWith = [reply, pending](Stop stop) {
            // The order matters: abort() emits finished() before it returns, and finish() reads
            // this reason.
            pending->stop = stop;
            reply->abort();
        };
        QObject::connect(idle, &QTimer::timeout, reply, [stopWith] { stopWith(Stop::timedOut); });
        QObject::connect(whole, &QTimer::timeout, reply, [stopWith] { stopWith(Stop::timedOut); });
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                         [idle, limits, stopWith](qint64 received, qint64) {
                             // Progress restarts only the idle timer; the timer for the whole
                             // request runs on. `received` is the total so far, and a body of
                             // exactly the maximum still passes: with 1048576 allowed, 1048577
                             // bytes stop the request.
                             idle->start(limits.requestTimeout);
                             if (received > limits.maximumBodySize)
                                 stopWith(Stop::tooLarge);
                         });
        // The connection's copy of the shared pointer keeps the promise alive while the reply
        // runs.
        QObject::connect(reply, &QNetworkReply::finished, reply,
                         [this, reply, pending] { finish(reply, *pending); });
        // Started before any data arrives, so that a silent server times out too. With limits of
        // 30 and 60 seconds, a server that sends a little every 20 seconds never trips the idle
        // timer but is stopped after 60.
        idle->start(limits.requestTimeout);
        whole->start(limits.resourceTimeout);
    }

    void finish(QNetworkReply *reply, Pending &pending)
    {
        replies.erase(reply);
        // This runs inside the reply's own finished() signal, so the reply may only be deleted
        // later, from the event loop.
        reply->deleteLater();
        if (reply->property("cancelled").toBool())
            pending.stop = Stop::cancelled;
        if (pending.stop != Stop::none) {
            pending.fail(describe(pending.stop));
            return;
        }
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // An error after a good status means the body broke off.
        if (!status.isValid()
            || (reply->error() != QNetworkReply::NoError && status.toInt() == 200)) {
            pending.fail(describe(reply->error()));
            return;
        }
        // Other statuses count as answers even though Qt reports an error for them: a 404 arrives
        // here and is returned with its body.
        pending.succeed({status.toInt(), reply->readAll()});
    }
};

VqHttpClient::VqHttpClient(Limits limits) : m_limits(limits) { }

VqHttpClient::~VqHttpClient()
{
    invalidateAndCancel();
}

VqHttpClient::Response VqHttpClient::get(const QUrl &url)
{
    return send({url, false, {}, {}});
}

VqHttpClient::Response VqHttpClient::post(const QUrl &url, const QByteArray &contentType,
                                          const QByteArray &body)
{
    return send({url, true, contentType, body});
}

VqHttpClient::Response VqHttpClient::send(const Outgoing &outgoing)
{
    const QUrl &url = outgoing.url;
    // Only the web's own protocols: a file or resource address is no remote read.
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        throw VqHttpError(describe(QNetworkReply::ProtocolUnknownError));
    // Shared by the caller and the posted task. If the task is destroyed without running, the last
    // owner to go breaks the promise, which is what wakes the caller in the catch below.
    auto pending = std::make_shared<Pending>();
    std::future<Response> answer = pending->promise.get_future();
    {
        // Held until the request is posted, so that invalidateAndCancel() cannot take the Network
        // away between the check and the post. It is released before the wait; otherwise one slow
        // request would hold up the others and the cancellation.
        std::lock_guard guard(m_lock);
        if (m_closed)
            throw VqHttpError(describe(Stop::cancelled));
        if (!m_network)
            m_network = std::make_unique<Network>();
        // Waiting here on the network thread itself could never end.
        if (QThread::currentThread() == &m_network->thread)
            throw VqHttpError(describe(Stop::cancelled));
        Network *network = m_network.get();
        const Limits limits = m_limits;
        network->mailbox->post(
            [network, outgoing, pending, limits] { network->start(outgoing, pending, limits); });
    }
    try {
        return answer.get();
    } catch (const std::future_error &) {
        // The network thread ended before it took the request.
        throw VqHttpError(describe(Stop::cancelled));
    }
}

void VqHttpClient::invalidateAndCancel()
{
    std::unique_ptr<Network> network;
    {
        std::lock_guard guard(m_lock);
        m_closed = true;
        network = std::move(m_network);
    }
    // Destroyed outside the lock, because this waits for the network thread; callers of send()
    // meanwhile see m_closed and are refused at once. On a second call the pointer is already null
    // and nothing happens.
    network.reset();
}
