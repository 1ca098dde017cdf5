#include "Webserver/capped-tcp-server.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// A server with a cap of 1,000 bytes a request and 1 s of silence, and one client on it.
class CappedConnection : public ::testing::Test
{
protected:
    CappedConnection()
    {
        server.listen(QHostAddress::LocalHost);
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        client.waitForConnected(2000);
        if (QTest::qWaitFor([&] { return server.hasPendingConnections(); }, 2000))
            accepted = server.nextPendingConnection();
        if (!accepted)
            return;
        // What arrives is taken at once, as the HTTP server takes it.
        QObject::connect(accepted, &QTcpSocket::readyRead, accepted,
                         [this] { accepted->readAll(); });
    }

    bool clientClosedWithin(std::chrono::milliseconds time)
    {
        return QTest::qWaitFor([&] { return client.state() == QAbstractSocket::UnconnectedState; },
                               int(time.count()));
    }

    CappedTcpServer server {{.requestByteCap = 1000, .idleTime = 1000ms}};
    QTcpSocket client;
    QTcpSocket *accepted = nullptr;
};

} // namespace

TEST_F(CappedConnection, ASilentConnectionIsClosed)
{
    ASSERT_TRUE(accepted);
    EXPECT_TRUE(clientClosedWithin(5000ms));
}

TEST_F(CappedConnection, TrafficKeepsItOpenUntilARequestPassesTheCap)
{
    ASSERT_TRUE(accepted);
    // 6 × 150 bytes over 0.6 s: under the cap, and never silent for long.
    for (int n = 0; n < 6; ++n) {
        client.write(QByteArray(150, 'a'));
        QTest::qWait(100);
    }
    EXPECT_EQ(client.state(), QAbstractSocket::ConnectedState);
    // An answer ends the request: the next one has the whole cap again.
    accepted->write("answer");
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.bytesAvailable() > 0; }, 2000));
    client.write(QByteArray(900, 'b'));
    QTest::qWait(100);
    EXPECT_EQ(client.state(), QAbstractSocket::ConnectedState);
    client.write(QByteArray(200, 'c'));
    EXPECT_TRUE(clientClosedWithin(5000ms));
}
