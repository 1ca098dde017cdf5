#include "Webserver/capped-tcp-server.h"

#include <QTcpSocket>
#include <QTimer>
#include <memory>

CappedTcpServer::CappedTcpServer(qint64 requestByteCap, std::chrono::milliseconds idleTime,
                                 QObject *parent)
    : QTcpServer(parent), m_requestByteCap(requestByteCap), m_idleTime(idleTime)
{ }

void CappedTcpServer::incomingConnection(qintptr socketDescriptor)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(socketDescriptor)) {
        delete socket;
        return;
    }
    // Connected before the HTTP server takes the socket, so this runs first on every arrival;
    // the HTTP server then reads everything available, so what is available here is new.
    auto *idle = new QTimer(socket);
    idle->setSingleShot(true);
    idle->setInterval(m_idleTime);
    connect(idle, &QTimer::timeout, socket, &QTcpSocket::abort);
    idle->start();
    const auto received = std::make_shared<qint64>(0);
    connect(socket, &QTcpSocket::readyRead, socket,
            [socket, idle, received, cap = m_requestByteCap] {
                idle->start();
                *received += socket->bytesAvailable();
                if (*received > cap)
                    socket->abort();
            });
    connect(socket, &QTcpSocket::bytesWritten, socket, [idle, received] {
        idle->start();
        *received = 0;
    });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    addPendingConnection(socket);
}
