#include "support/http-test-server.h"

#include <QHash>
#include <QMetaObject>
#include <QMutex>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

class HttpTestServer::Worker : public QObject
{
public:
    explicit Worker(KeyOf keyOf) : keyOf(std::move(keyOf)) { }

    const KeyOf keyOf;
    QTcpServer *server = nullptr; // made on the server thread
    mutable QMutex lock; // guards answers and requests
    QHash<QString, Answer> answers;
    QStringList requests;
    QList<std::pair<QPointer<QTcpSocket>, Answer>> held;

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
            const QString key = keyOf ? keyOf(target) : QUrl(target).path();
            Answer answer {404, "not found", false};
            {
                QMutexLocker locker(&lock);
                requests.append(target);
                answer = answers.value(key, answer);
            }
            QPointer<QTcpSocket> client(socket);
            if (answer.held)
                held.append({client, answer});
            else if (answer.delay.count() > 0)
                QTimer::singleShot(answer.delay, this, [client, answer] { send(client, answer); });
            else
                send(client, answer);
        });
    }

    static void send(QTcpSocket *socket, const Answer &answer)
    {
        if (!socket)
            return;
        socket->write("HTTP/1.1 " + QByteArray::number(answer.status)
                      + " Test\r\nContent-Type: " + answer.contentType
                      + "\r\nContent-Length: " + QByteArray::number(answer.body.size())
                      + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + answer.body);
        socket->disconnectFromHost();
    }

    void releaseHeld()
    {
        for (const auto &[socket, answer] : std::as_const(held))
            send(socket, answer);
        held.clear();
    }
};

HttpTestServer::HttpTestServer(KeyOf keyOf)
{
    m_thread.start();
    m_worker = new Worker(std::move(keyOf));
    m_worker->moveToThread(&m_thread);
    QMetaObject::invokeMethod(
        m_worker, [this] { m_port = m_worker->start(); }, Qt::BlockingQueuedConnection);
}

HttpTestServer::~HttpTestServer()
{
    QMetaObject::invokeMethod(
        m_worker, [this] { delete m_worker; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

QUrl HttpTestServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

QUrl HttpTestServer::url(const QString &path) const
{
    return QUrl(baseUrl().toString() + path);
}

void HttpTestServer::setAnswer(const QString &key, const Answer &answer)
{
    QMutexLocker locker(&m_worker->lock);
    m_worker->answers.insert(key, answer);
}

QStringList HttpTestServer::requests() const
{
    QMutexLocker locker(&m_worker->lock);
    return m_worker->requests;
}

void HttpTestServer::release()
{
    QMetaObject::invokeMethod(
        m_worker, [this] { m_worker->releaseHeld(); }, Qt::BlockingQueuedConnection);
}
