#include "SidebarRight/rate-test-server.h"

#include <QHash>
#include <QMetaObject>
#include <QMutex>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

class RateTestServer::Worker : public QObject
{
public:
    QTcpServer *server = nullptr; // made on the server thread
    mutable QMutex lock; // guards answers and requests
    QHash<QString, Answer> answers;
    QStringList requests;
    QList<std::pair<QTcpSocket *, Answer>> held;

    quint16 start()
    {
        server = new QTcpServer(this);
        QObject::connect(server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server->nextPendingConnection())
                accept(socket);
        });
        server->listen(QHostAddress::LocalHost, 0);
        return server->serverPort();
    }

    void accept(QTcpSocket *socket)
    {
        socket->setParent(this);
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            const QByteArray head = socket->peek(socket->bytesAvailable());
            if (!head.contains("\r\n\r\n"))
                return;
            socket->readAll();
            const QList<QByteArray> parts = head.left(head.indexOf("\r\n")).split(' ');
            const QString target = parts.size() > 1 ? QString::fromLatin1(parts[1]) : QString();
            const QString day
                = QUrlQuery(QUrl(target).query()).queryItemValue(QStringLiteral("date"));
            Answer answer {404, "not found", false};
            {
                QMutexLocker locker(&lock);
                requests.append(target);
                answer = answers.value(day, answer);
            }
            if (answer.held)
                held.append({socket, answer});
            else
                send(socket, answer);
        });
    }

    static void send(QTcpSocket *socket, const Answer &answer)
    {
        socket->write("HTTP/1.1 " + QByteArray::number(answer.status)
                      + " Test\r\n"
                        "Content-Type: text/plain; charset=utf-8\r\n"
                        "Content-Length: "
                      + QByteArray::number(answer.body.size())
                      + "\r\n"
                        "Connection: close\r\n\r\n"
                      + answer.body);
        socket->disconnectFromHost();
    }

    void releaseHeld()
    {
        for (const auto &[socket, answer] : std::as_const(held))
            send(socket, answer);
        held.clear();
    }
};

RateTestServer::RateTestServer()
{
    m_thread.start();
    m_worker = new Worker;
    m_worker->moveToThread(&m_thread);
    QMetaObject::invokeMethod(
        m_worker, [this] { m_port = m_worker->start(); }, Qt::BlockingQueuedConnection);
}

RateTestServer::~RateTestServer()
{
    QMetaObject::invokeMethod(
        m_worker, [this] { delete m_worker; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

QUrl RateTestServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

void RateTestServer::setAnswer(const QString &dayText, const Answer &answer)
{
    QMutexLocker locker(&m_worker->lock);
    m_worker->answers.insert(dayText, answer);
}

QStringList RateTestServer::requests() const
{
    QMutexLocker locker(&m_worker->lock);
    return m_worker->requests;
}

void RateTestServer::release()
{
    QMetaObject::invokeMethod(
        m_worker, [this] { m_worker->releaseHeld(); }, Qt::BlockingQueuedConnection);
}
