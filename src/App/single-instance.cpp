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
        return false;
    const QJsonObject message {{QStringLiteral("args"), QJsonArray::fromStringList(arguments)},
                               {QStringLiteral("cwd"), workingFolder}};
    socket.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // The running instance answers once it has taken the message.
    if (!socket.waitForReadyRead(timeoutMs))
        return false;
    return socket.readAll().startsWith("ok");
}

bool SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_path)) {
        // Nobody answered handOver(), so the socket is a crashed run's.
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
