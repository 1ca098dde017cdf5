// One running application per user: a later start hands over to a live instance, also a busy
// one, and takes over only a socket that nobody answers on.
#include "App/single-instance.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QUuid>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QString uniqueName()
{
    return QStringLiteral("folvara-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// A socket file as a killed run leaves it: bound, then closed without anyone listening.
bool leaveStaleSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    if (std::size_t(encoded.size()) >= sizeof address.sun_path) {
        ::close(fd);
        return false;
    }
    std::memcpy(address.sun_path, encoded.constData(), std::size_t(encoded.size()));
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return bound && QFile::exists(path);
}

} // namespace

TEST(SingleInstance, WithNobodyListeningTheStartListensItself)
{
    const QString name = uniqueName();
    SingleInstance first(name);
    EXPECT_FALSE(first.handOver({QStringLiteral("a.pdf")}, QStringLiteral("/tmp"), 500));
    ASSERT_TRUE(first.listen());
    // Handing over to a live instance from another process is the routing tests' part.
    QLocalSocket client;
    client.connectToServer(first.socketPath());
    EXPECT_TRUE(client.waitForConnected(1000));
}

TEST(SingleInstance, ABusyInstanceKeepsItsSocketAndIsHandedTheArguments)
{
    const QString name = uniqueName();
    const QString path = SingleInstance(name).socketPath();
    // Listens but never reads: a running instance whose main thread is busy.
    QLocalServer busy;
    ASSERT_TRUE(busy.listen(path));

    SingleInstance later(name);
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(later.handOver({QStringLiteral("receipt.pdf")}, QStringLiteral("/tmp"), 300));
    EXPECT_LT(clock.elapsed(), 5000);
    // A start that did not hand over must not take the socket from under the live one.
    EXPECT_FALSE(later.listen());
    EXPECT_TRUE(QFile::exists(path));
    QLocalSocket again;
    again.connectToServer(path);
    EXPECT_TRUE(again.waitForConnected(1000));

    // What it was handed is there for it to read once it gets to it.
    ASSERT_TRUE(busy.waitForNewConnection(1000));
    QLocalSocket *first = busy.nextPendingConnection();
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->waitForReadyRead(1000) || first->bytesAvailable() > 0);
    EXPECT_TRUE(first->readAll().contains("receipt.pdf"));
}

TEST(SingleInstance, ASocketThatNobodyAnswersOnIsTakenOver)
{
    const QString name = uniqueName();
    SingleInstance instance(name);
    ASSERT_TRUE(leaveStaleSocket(instance.socketPath()));
    EXPECT_FALSE(instance.handOver({}, QStringLiteral("/tmp"), 300));
    ASSERT_TRUE(instance.listen());
    QLocalSocket client;
    client.connectToServer(instance.socketPath());
    EXPECT_TRUE(client.waitForConnected(1000));
}
