#pragma once

#include <QTcpServer>
#include <chrono>

// The listening socket under the local web server. The HTTP server of Qt 6.4 buffers a request
// of any size and keeps a silent connection for ever, so each connection this server hands out
// counts the bytes that arrive and aborts once one request (everything received since the last
// answer went out) passes the cap, or once nothing has moved either way for the idle time.
//
// Lives on the thread that listens; its sockets live there too.
class CappedTcpServer : public QTcpServer
{
    Q_OBJECT

public:
    CappedTcpServer(qint64 requestByteCap, std::chrono::milliseconds idleTime,
                    QObject *parent = nullptr);

    qint64 requestByteCap() const { return m_requestByteCap; }
    std::chrono::milliseconds idleTime() const { return m_idleTime; }

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    const qint64 m_requestByteCap;
    const std::chrono::milliseconds m_idleTime;
};
