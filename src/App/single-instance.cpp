#include "App/single-instance.h"

#include "Libs/LoggingCommon/logger.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace {

// A hand-over is a few paths; anything longer is not one of ours.
constexpr qint64 maxMessageBytes = 1024 * 1024;

QString runtimeFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder;
}

} // namespace

SingleInstance::SingleInstance(const QString &name, QObject *parent)
    : QObject(parent), m_path(runtimeFolder() + QLatin1Char('/') + name + QStringLiteral(".socket"))
{ }

SingleInstance::~SingleInstance() = default;

bool SingleInstance::handOver(const QStringList &arguments, const QString &workingFolder,
                              int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(timeoutMs))
        return false; // nobody listens: this start is the running one
    const QJsonObject message {{QStringLiteral("args"), QJsonArray::fromStringList(arguments)},
                               {QStringLiteral("cwd"), workingFolder}};
    socket.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return socket.bytesToWrite() == 0;
    // The running instance answers once it has taken the message. One that is busy for longer
    // still has the message and takes it when its event loop runs: starting a second instance
    // then would open the same libraries twice.
    if (!socket.waitForReadyRead(timeoutMs)) {
        vqLog().warning(QStringLiteral("#startup The running instance did not answer within %1 "
                                       "ms; it opens what it was handed when it can")
                            .arg(timeoutMs));
        return true;
    }
    return socket.readAll().startsWith("ok");
}

bool SingleInstance::isAnswered() const
{
    QLocalSocket probe;
    probe.connectToServer(m_path);
    return probe.waitForConnected(500);
}

bool SingleInstance::listen()
{
    // Another start may have begun listening since handOver(). Asked first: with access
    // options the server is made beside the path and renamed over it, which would take a live
    // instance's socket from it without an error.
    if (isAnswered()) {
        vqLog().warning(QStringLiteral("#startup Another instance listens on ") + m_path);
        return false;
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_path)) {
        // Nobody answered: the socket is a crashed run's.
        QLocalServer::removeServer(m_path);
        if (!m_server->listen(m_path)) {
            vqLog().warning(QStringLiteral("#startup Cannot listen on ") + m_path
                            + QStringLiteral(": ") + m_server->errorString());
            return false;
        }
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::readConnection);
    return true;
}

void SingleInstance::readConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() > maxMessageBytes) {
                socket->disconnectFromServer();
                return;
            }
            if (!socket->canReadLine())
                return;
            const QJsonDocument document = QJsonDocument::fromJson(socket->readLine());
            const QJsonObject message = document.object();
            if (!document.isObject() || !message.value(QStringLiteral("args")).isArray()) {
                socket->disconnectFromServer();
                return;
            }
            QStringList arguments;
            for (const QJsonValue &value : message.value(QStringLiteral("args")).toArray())
                arguments.append(value.toString());
            socket->write("ok\n");
            socket->flush();
            Q_EMIT argumentsReceived(arguments, message.value(QStringLiteral("cwd")).toString());
        });
    }
}
