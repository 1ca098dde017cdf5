#pragma once

#include <QTcpServer>

// The listening socket under the local web server. The HTTP server of Qt 6.4 buffers a request
// of any size, so each connection this server hands out counts the bytes that arrive and aborts
// once one request (everything received since the last answer went out) passes the cap.
//
// Lives on the thread that listens; its sockets live there too.
class CappedTcpServer : public QTcpServer
{
    Q_OBJECT

public:
    explicit CappedTcpServer(qint64 requestByteCap, QObject *parent = nullptr);

    qint64 requestByteCap() const { return m_requestByteCap; }

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    const qint64 m_requestByteCap;
};
