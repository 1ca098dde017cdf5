#include "Webserver/capped-tcp-server.h"

#include <QTcpSocket>
#include <memory>

CappedTcpServer::CappedTcpServer(qint64 requestByteCap, QObject *parent)
    : QTcpServer(parent), m_requestByteCap(requestByteCap)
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
    const auto received = std::make_shared<qint64>(0);
    connect(socket, &QTcpSocket::readyRead, socket, [socket, received, cap = m_requestByteCap] {
        *received += socket->bytesAvailable();
        if (*received > cap)
            socket->abort();
    });
    connect(socket, &QTcpSocket::bytesWritten, socket, [received] { *received = 0; });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    addPendingConnection(socket);
}
