#pragma once

#include "Platform/Foundation/error.h"

#include <QByteArray>
#include <QUrl>
#include <chrono>
#include <memory>
#include <mutex>

class QNetworkAccessManager;
class QThread;

namespace platform {
class ThreadMailbox;
}

// No answer to an HTTP request: no connection, a time-out, a too large answer, an address
// that is not http(s), or a cancelled client. message() says which, never naming the URL.
class VqHttpError : public platform::Error
{
public:
    explicit VqHttpError(const QString &description) : platform::Error(description) { }
};

// Plain HTTP GET and POST requests with a time-out and a size cap, each waited for by its caller:
// the remote reads of the exchange-rate service and of imported addresses. The requests run on a
// network thread of the client's own (made at the first request), so a waiting caller depends
// on no other thread's event loop: the main thread may wait as well as any worker. Failures
// never name the request URL, which may carry an access token.
class VqHttpClient
{
public:
    struct Response
    {
        int statusCode = 0;
        QByteArray body;
    };

    struct Limits
    {
        // The longest pause without data, and the longest time for the whole request.
        std::chrono::milliseconds requestTimeout {30000};
        std::chrono::milliseconds resourceTimeout {60000};
        qint64 maximumBodySize = 1 << 20;
    };

    explicit VqHttpClient(Limits limits);
    // Cancels the outstanding requests and ends the network thread.
    ~VqHttpClient();
    VqHttpClient(const VqHttpClient &) = delete;
    VqHttpClient &operator=(const VqHttpClient &) = delete;

    // Blocks until the server's answer (any status) has arrived. Throws VqHttpError when none
    // arrives: no connection, a time-out, a too large answer, an address that is not http(s),
    // or the client was cancelled.
    Response get(const QUrl &url);
    // The same for a POST of `body` as `contentType`.
    Response post(const QUrl &url, const QByteArray &contentType, const QByteArray &body);
    // Cancels the outstanding requests and refuses new ones; the network thread ends.
    void invalidateAndCancel();

private:
    struct Network;
    struct Outgoing;
    Response send(const Outgoing &outgoing);

    Limits m_limits;
    std::mutex m_lock; // guards m_network and m_closed
    std::unique_ptr<Network> m_network;
    bool m_closed = false;
};
