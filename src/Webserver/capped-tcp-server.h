#pragma once

#include <QTcpServer>
#include <chrono>

// The listening socket under the local web server. The HTTP server of Qt 6.4 buffers a request
// of any size, keeps a silent connection for ever, takes any number of connections and ignores
// "Connection: close", so this server guards each connection it hands out:
// - it counts the bytes that arrive and aborts once one request (everything received since the
//   last answer went out) passes the byte cap;
// - it aborts once nothing has moved either way for the idle time;
// - it aborts once a request has taken longer than the request deadline, from the moment it
//   could begin (the connection opened, or the answer before went out) until its answer has
//   gone out, so that a client trickling a byte now and then cannot keep a connection;
// - it closes the connection once the answer to a request that asked for that ("Connection:
//   close", or HTTP/1.0 without keep-alive) has gone out;
// - it refuses connections beyond the maximum open at once, closing them unanswered.
//
// Lives on the thread that listens; its sockets live there too.
class CappedTcpServer : public QTcpServer
{
    Q_OBJECT

public:
    struct Limits
    {
        qint64 requestByteCap = 64 * 1024;
        std::chrono::milliseconds idleTime {30'000};
        std::chrono::milliseconds requestDeadline {60'000};
        int maximumConnections = 32;
    };

    explicit CappedTcpServer(const Limits &limits, QObject *parent = nullptr);

    const Limits &limits() const { return m_limits; }
    // The connections handed out and not yet gone.
    int openConnections() const { return m_open; }

    // Whether the head of a request (its request line and header lines, without the blank line
    // that ends them) asks for the connection to close after the answer.
    static bool asksToClose(QByteArrayView head);

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    const Limits m_limits;
    int m_open = 0;
};
