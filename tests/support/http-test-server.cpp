/*
 * Answers HTTP requests from a socket server that lives on its own thread. The worker owns the
 * sockets and is created by the caller, moved to that thread and started there; start-up, release
 * and teardown all run through onServerThread(), which blocks until the work is done. Answers and
 * the request list are shared with the calling thread under the worker's lock, so setting an
 * answer needs no hand-over.
 */
#include "support/http-test-server.h"

#include "Platform/Foundation/thread-mailbox.h"

#include <QHash>
#include <QMetaObject>
#include <QMutex>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <future>

class HttpTestServer::Worker : public QObject
{
public:
    explicit Worker(KeyOf keyOf) : keyOf(std::move(keyOf)) { }

    const KeyOf keyOf;
    QTcpServer *server = nullptr; // made on the server thread
    mutable QMutex lock; // guards answers and requests
    QHash<QString, Answer> answers;
    QStringList requests;
    // Used only on the server thread, by accept() and releaseHeld(), so the lock does not cover
    // it.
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
            // Peeking leaves a partial head in the buffer, so a later readyRead can see it whole;
            // readAll() consumes it only once the blank line is there.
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
            // A held or delayed answer can outlive the socket; the pointer then turns null and
            // send() does nothing. Held is tested first, so a held answer's delay goes unused.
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
    // Our mailbox, not Qt's queued calls: the thread sanitizer sees its hand-over.
    m_mailbox = new platform::ThreadMailbox(&m_thread);
    m_worker = new Worker(std::move(keyOf));
    // The move must precede start(), which creates the server as the worker's child: parent and
    // child have to live on one thread.
    m_worker->moveToThread(&m_thread);
    onServerThread([this] { m_port = m_worker->start(); });
}

HttpTestServer::~HttpTestServer()
{
    // The worker and its sockets must be deleted on their own thread, so this comes before quit()
    // ends the event loop that runs the work.
    onServerThread([this] { delete m_worker; });
    m_thread.quit();
    m_thread.wait();
    // The thread has ended, so nothing can use the mailbox any more.
    delete m_mailbox;
}

void HttpTestServer::onServerThread(const std::function<void()> &work)
{
    // The wait below keeps the promise and the work alive while the other thread uses them by
    // reference.
    std::promise<void> done;
    m_mailbox->post([&] {
        work();
        done.set_value();
    });
    done.get_future().wait();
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
    onServerThread([this] { m_worker->releaseHeld(); });
}
