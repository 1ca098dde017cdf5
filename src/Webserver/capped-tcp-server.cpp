#include "Webserver/capped-tcp-server.h"

#include <QTcpSocket>
#include <QTimer>

namespace {

// The guard of one connection: its timers and what it has seen of the request under way.
// A child of the socket, so it goes with it.
class ConnectionGuard : public QObject
{
public:
    ConnectionGuard(QTcpSocket *socket, const CappedTcpServer::Limits &limits)
        : QObject(socket), m_socket(socket), m_cap(limits.requestByteCap)
    {
        for (auto [timer, time] : {std::pair {&m_idle, limits.idleTime},
                                   std::pair {&m_deadline, limits.requestDeadline}}) {
            timer->setSingleShot(true);
            timer->setInterval(time);
            connect(timer, &QTimer::timeout, socket, &QTcpSocket::abort);
            timer->start();
        }
        connect(socket, &QTcpSocket::readyRead, this, &ConnectionGuard::received);
        connect(socket, &QTcpSocket::bytesWritten, this, &ConnectionGuard::sent);
    }

private:
    // Connected before the HTTP server takes the socket, so this runs first on every arrival;
    // the HTTP server then reads everything available, so what is available here is new.
    void received()
    {
        m_idle.start();
        const QByteArray fresh = m_socket->peek(m_socket->bytesAvailable());
        m_received += fresh.size();
        if (m_received > m_cap) {
            m_socket->abort();
            return;
        }
        if (m_headSeen)
            return;
        m_head += fresh;
        const qsizetype end = m_head.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        m_headSeen = true;
        m_closeAfterAnswer
            = m_closeAfterAnswer || CappedTcpServer::asksToClose(QByteArrayView(m_head).first(end));
        m_head.clear();
    }

    void sent()
    {
        m_idle.start();
        if (m_socket->bytesToWrite() > 0)
            return;
        // The answer has gone out: the next request starts afresh.
        m_received = 0;
        m_headSeen = false;
        m_head.clear();
        m_deadline.start();
        if (m_closeAfterAnswer)
            m_socket->disconnectFromHost();
    }

    QTcpSocket *const m_socket;
    const qint64 m_cap;
    QTimer m_idle;
    QTimer m_deadline;
    qint64 m_received = 0;
    QByteArray m_head; // of the request under way, until its end is seen
    bool m_headSeen = false;
    bool m_closeAfterAnswer = false;
};

// The comma-separated tokens of a header value, trimmed and in lower case.
QList<QByteArray> tokens(QByteArrayView value)
{
    QList<QByteArray> result;
    for (const QByteArray &token : value.toByteArray().split(','))
        result.append(token.trimmed().toLower());
    return result;
}

} // namespace

CappedTcpServer::CappedTcpServer(const Limits &limits, QObject *parent)
    : QTcpServer(parent), m_limits(limits)
{ }

bool CappedTcpServer::asksToClose(QByteArrayView head)
{
    const QList<QByteArray> lines = head.toByteArray().split('\n');
    bool close = lines.first().trimmed().endsWith("HTTP/1.0");
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed().toLower() != "connection")
            continue;
        const QList<QByteArray> options = tokens(QByteArrayView(line).sliced(colon + 1));
        if (options.contains("close"))
            return true;
        if (options.contains("keep-alive"))
            close = false;
    }
    return close;
}

void CappedTcpServer::incomingConnection(qintptr socketDescriptor)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(socketDescriptor)) {
        delete socket;
        return;
    }
    if (m_open >= m_limits.maximumConnections) {
        socket->abort();
        delete socket;
        return;
    }
    ++m_open;
    connect(socket, &QObject::destroyed, this, [this] { --m_open; });
    new ConnectionGuard(socket, m_limits);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    addPendingConnection(socket);
}
