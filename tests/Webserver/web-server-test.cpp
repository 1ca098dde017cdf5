#include "Database/Assets/asset-store.h"
#include "Database/Schema/document-schema.h"
#include "Import/document-json-form.h"
#include "Library/library-test-support.h"
#include "Library/library-web-server.h"
#include "Libs/Extensions/notification-names.h"
#include "Platform/Foundation/notification-center.h"
#include "Platform/Foundation/user-defaults.h"
#include "Settings/UserDefaults/user-defaults-shared.h"
#include "Webserver/web-server.h"
#include "support/log-capture.h"

#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <future>
#include <gtest/gtest.h>

namespace {

const QByteArray pdfBytes("%PDF-1.4\n% the current file\n%%EOF\n");
const QByteArray originalBytes("%PDF-1.4\n% the original scan\n%%EOF\n");

struct Answer
{
    int status = 0; // 0: the connection closed without an answer
    QByteArray contentType;
    QByteArray head; // the status line and headers, lower case
    QByteArray body;
};

// One exchange on a connection of its own, on a thread of its own: the handlers wait for the
// main thread, which keeps its event loop running meanwhile.
Answer exchange(quint16 port, const QByteArray &request)
{
    auto future = std::async(std::launch::async, [port, request] {
        Answer answer;
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (!socket.waitForConnected(5000))
            return answer;
        // Large requests go out in pieces; the server may close the connection midway.
        for (qsizetype sent = 0;
             sent < request.size() && socket.state() == QTcpSocket::ConnectedState;) {
            const qint64 written = socket.write(request.mid(sent, 256 * 1024));
            if (written <= 0)
                break;
            sent += written;
            socket.waitForBytesWritten(5000);
        }
        QByteArray received;
        while (socket.state() == QTcpSocket::ConnectedState && socket.waitForReadyRead(5000)) {
            received += socket.readAll();
            const qsizetype end = received.indexOf("\r\n\r\n");
            if (end < 0)
                continue;
            const QList<QByteArray> head = received.left(end).split('\n');
            qsizetype length = 0;
            for (const QByteArray &line : head) {
                const QByteArray lower = line.trimmed().toLower();
                if (lower.startsWith("content-length:"))
                    length = lower.mid(15).trimmed().toLongLong();
                if (lower.startsWith("content-type:"))
                    answer.contentType = line.trimmed().mid(13).trimmed();
            }
            if (received.size() - end - 4 < length)
                continue;
            answer.status = head.first().split(' ').value(1).toInt();
            answer.head = received.left(end).toLower();
            answer.body = received.mid(end + 4, length);
            break;
        }
        received += socket.readAll();
        return answer;
    });
    dbtest::waitOnMainThread(
        [&] { return future.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; });
    return future.get();
}

QByteArray get(const QByteArray &target, const QByteArray &host,
               const QByteArray &extraHeaders = {})
{
    return "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n" + extraHeaders
        + "Connection: close\r\n\r\n";
}

class WebServer : public ::testing::Test
{
protected:
    WebServer() : folder(libtest::makeLibraryFolder())
    {
        platform::UserDefaults::standard().removeObject(DefaultsKey::webserverPort);
        library = shell.openReady(folder);
        if (!library)
            return;
        auto &moc = *library->mainContext();
        withFile = vqInsertRecord<DocumentSchema>(moc, vqUUID(), QStringLiteral("A"));
        withFile->setVqAsset(store(pdfBytes, QStringLiteral("application/pdf")));
        withFile->setVqAssetOriginal(store(originalBytes, QStringLiteral("image/png")));
        withoutOriginal = vqInsertRecord<DocumentSchema>(moc, vqUUID(), QStringLiteral("B"));
        withoutOriginal->setVqAsset(withFile->asset());
        deleted = vqInsertRecord<DocumentSchema>(moc, vqUUID(), QStringLiteral("C"));
        deleted->setVqAsset(withFile->asset());
        deleted->setVqIsDeleted(true);
        moc.save();
    }

    // Library files are written off the main thread, as imports write them.
    std::optional<QString> store(const QByteArray &bytes, const QString &type)
    {
        auto future = std::async(std::launch::async, [&] {
            return vqAssetStoreInLibrary(*library, bytes, QStringLiteral("file"), type, {});
        });
        dbtest::waitOnMainThread([&] {
            return future.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
        });
        return future.get();
    }

    void start()
    {
        platform::NotificationCenter::defaultCenter().post(NotificationName::vqStartWebServer);
        dbtest::waitOnMainThread([&] { return library->webserver() != nullptr; });
        ASSERT_TRUE(library->webserver());
        port = quint16(library->webserver()->port());
        token = library->webserver()->token().toUtf8();
        host = "127.0.0.1:" + QByteArray::number(port);
    }

    QByteArray assetTarget(const std::shared_ptr<DocumentSchema> &document,
                           const QByteArray &query = {}) const
    {
        return "/asset/" + document->uid()->toUtf8() + "?token=" + token + query;
    }

    libtest::Shell shell;
    QString folder;
    std::shared_ptr<QKFolvaraLibrary> library;
    std::shared_ptr<DocumentSchema> withFile;
    std::shared_ptr<DocumentSchema> withoutOriginal;
    std::shared_ptr<DocumentSchema> deleted;
    quint16 port = 0;
    QByteArray token;
    QByteArray host;
};

} // namespace

TEST_F(WebServer, HandsOutTheFilesOfDocumentsByUid)
{
    ASSERT_TRUE(library);
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_GT(port, 0);
    LogCapture log;

    const Answer current = exchange(port, get(assetTarget(withFile), host));
    EXPECT_EQ(current.status, 200);
    EXPECT_EQ(current.body, pdfBytes);
    EXPECT_EQ(current.contentType, "application/pdf");
    // A stored page or image with scripts would run sandboxed, away from this server's origin.
    EXPECT_TRUE(current.head.contains("content-security-policy: sandbox"));
    EXPECT_TRUE(current.head.contains("x-content-type-options: nosniff"));

    // "original" with any value, or none, asks for the original.
    for (const QByteArray value : {"true", "false", ""}) {
        const Answer original = exchange(port,
                                         get(assetTarget(withFile, "&original=" + value),
                                             "localhost:" + QByteArray::number(port)));
        EXPECT_EQ(original.status, 200) << value.constData();
        EXPECT_EQ(original.body, originalBytes) << value.constData();
        EXPECT_EQ(original.contentType, "image/png") << value.constData();
    }

    struct Missing
    {
        QByteArray target;
        QString logged;
    };
    const Missing missing[] = {
        {assetTarget(withoutOriginal, "&original=true"),
         QStringLiteral("Asset data not found for document UID: ") + *withoutOriginal->uid()},
        {assetTarget(deleted), QStringLiteral("Document not found for UID: ") + *deleted->uid()},
        {"/asset/" + vqUUID().toUtf8() + "?token=" + token,
         QStringLiteral("Document not found for UID: ")},
    };
    for (const Missing &c : missing) {
        log.clear();
        const Answer answer = exchange(port, get(c.target, host));
        EXPECT_EQ(answer.status, 404) << c.target.constData();
        EXPECT_TRUE(answer.body.isEmpty()) << c.target.constData();
        EXPECT_FALSE(log.messages(VqLogLevel_error).filter(c.logged).isEmpty())
            << c.target.constData();
    }
}

TEST_F(WebServer, DocumentLinksReachTheServer)
{
    ASSERT_TRUE(library);
    const QVariantMap before = toJSONObject(*withFile);
    EXPECT_TRUE(before.value(QStringLiteral("asset"))
                    .toMap()
                    .value(QStringLiteral("url"))
                    .toString()
                    .startsWith(QStringLiteral("http://127.0.0.1:0/asset/")));
    ASSERT_NO_FATAL_FAILURE(start());

    const QVariantMap form = toJSONObject(*withFile);
    for (const auto &[key, expected] :
         {std::pair {QStringLiteral("asset"), pdfBytes},
          std::pair {QStringLiteral("assetOriginal"), originalBytes}}) {
        const QUrl link(form.value(key).toMap().value(QStringLiteral("url")).toString());
        EXPECT_EQ(link.port(), port);
        EXPECT_EQ(QUrlQuery(link).queryItemValue(QStringLiteral("token")),
                  QString::fromUtf8(token));
        const Answer answer
            = exchange(port, get(link.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority), host));
        EXPECT_EQ(answer.status, 200) << link.toString().toStdString();
        EXPECT_EQ(answer.body, expected);
    }
}

TEST_F(WebServer, WelcomePageInEveryLibraryStateWithTheRequestEscaped)
{
    ASSERT_TRUE(library);
    ASSERT_NO_FATAL_FAILURE(start());
    const Answer page
        = exchange(port, get("/", host, "X-Probe: <script>alert(1)</script> --> <!-- end\r\n"));
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.startsWith("<html><meta charset=\"UTF-8\"><body>Welcome to Folvara"));
    EXPECT_FALSE(page.body.contains("<script>"));
    // The page's own comment is the only one, and it ends only at the end.
    EXPECT_EQ(page.body.count("<!--"), 1);
    EXPECT_EQ(page.body.count("-->"), 1);
    EXPECT_TRUE(page.body.endsWith(" --></body></html>"));

    const Answer inQuery = exchange(port, get("/?q=<script>alert(1)</script>-->", host));
    EXPECT_EQ(inQuery.status, 200);
    EXPECT_FALSE(inQuery.body.contains("<script>"));
    EXPECT_EQ(inQuery.body.count("-->"), 1);
    EXPECT_EQ(exchange(port, get("/%3Cscript%3E-->", host)).status, 404);

    // While closing, after the documents have gone, the page still answers.
    library->setLibraryState(LibraryState::closing);
    EXPECT_EQ(exchange(port, get("/", host)).status, 200);
    library->setLibraryState(LibraryState::ready);
}

TEST_F(WebServer, HostileRequestsGetABare404AndTheServerGoesOn)
{
    ASSERT_TRUE(library);
    ASSERT_NO_FATAL_FAILURE(start());
    const QByteArray uid = withFile->uid()->toUtf8();
    const QByteArray withToken = "?token=" + token;
    struct Case
    {
        const char *what;
        QByteArray request;
    };
    const Case cases[] = {
        {"no token", get("/asset/" + uid, host)},
        {"a wrong token", get("/asset/" + uid + "?token=" + QByteArray(token.size(), 'a'), host)},
        {"a token of another length", get("/asset/" + uid + "?token=" + token + "x", host)},
        {"another host", get("/asset/" + uid + withToken, "evil.example")},
        {"another host with the port",
         get("/asset/" + uid + withToken, "evil.example:" + QByteArray::number(port))},
        {"the right host on another port", get("/asset/" + uid + withToken, "127.0.0.1:1")},
        {"no host", "GET /asset/" + uid + withToken + " HTTP/1.0\r\n\r\n"},
        {"a parent folder", get("/asset/../info.json" + withToken, host)},
        {"an encoded parent folder", get("/asset/%2e%2e%2finfo.json" + withToken, host)},
        {"an encoded parent folder alone", get("/asset/%2e%2e%2f" + withToken, host)},
        {"an absolute path", get("//etc/passwd", host)},
        {"an absolute path after the route", get("/asset//etc/passwd" + withToken, host)},
        {"a 30-character uid", get("/asset/" + uid + "abcd" + withToken, host)},
        {"a uid of other characters", get("/asset/" + QByteArray(26, 'i') + withToken, host)},
        {"an unknown uid", get("/asset/" + vqUUID().toUtf8() + withToken, host)},
        {"an empty uid", get("/asset/" + withToken, host)},
        {"an unknown path", get("/info.json", host)},
        {"an unknown path below", get("/assets/" + uid + withToken, host)},
        {"the welcome page for another host", get("/", "evil.example")},
    };
    for (const Case &c : cases) {
        const Answer answer = exchange(port, c.request);
        EXPECT_EQ(answer.status, 404) << c.what;
        EXPECT_TRUE(answer.body.isEmpty()) << c.what;
        EXPECT_EQ(exchange(port, get(assetTarget(withFile), host)).status, 200)
            << "after " << c.what;
    }
}

TEST_F(WebServer, OversizedRequestsLoseTheirConnection)
{
    ASSERT_TRUE(library);
    ASSERT_NO_FATAL_FAILURE(start());
    const QByteArray bigHeader = "X-Big: " + QByteArray(1024 * 1024, 'h') + "\r\n";
    const QByteArray bigBody = "POST / HTTP/1.1\r\nHost: " + host
        + "\r\nContent-Length: 104857600\r\n\r\n" + QByteArray(100 * 1024 * 1024, 'b');
    for (const QByteArray &request : {get("/", host, bigHeader), bigBody}) {
        const Answer answer = exchange(port, request);
        EXPECT_EQ(answer.status, 0);
        EXPECT_EQ(exchange(port, get("/", host)).status, 200);
    }
}

TEST_F(WebServer, ListensOnLoopbackOnly)
{
    ASSERT_TRUE(library);
    ASSERT_NO_FATAL_FAILURE(start());
    for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
        if (address.isLoopback() && address.protocol() == QAbstractSocket::IPv4Protocol)
            continue;
        QTcpSocket socket;
        socket.connectToHost(address, port);
        EXPECT_FALSE(socket.waitForConnected(500)) << address.toString().toStdString();
    }
}

TEST_F(WebServer, StartsOnceAndStopsWithTheLibrary)
{
    ASSERT_TRUE(library);
    ASSERT_NO_FATAL_FAILURE(start());
    const std::shared_ptr<QKLibraryWebServer> first = library->webserver();
    platform::NotificationCenter::defaultCenter().post(NotificationName::vqStartWebServer);
    dbtest::waitOnMainThread([] { return true; });
    EXPECT_EQ(library->webserver(), first);
    EXPECT_EQ(library->webserver()->port(), port);

    library->close();
    EXPECT_EQ(library->webserver(), nullptr);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_FALSE(socket.waitForConnected(1000));
}

TEST_F(WebServer, AFailedStartGivesPortMinusOneAndNoStop)
{
    ASSERT_TRUE(library);
    // The configured port is taken.
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost));
    platform::UserDefaults::standard().set(DefaultsKey::webserverPort, int(taken.serverPort()));
    LogCapture log;
    platform::NotificationCenter::defaultCenter().post(NotificationName::vqStartWebServer);
    dbtest::waitOnMainThread([&] { return library->webserver() != nullptr; });
    platform::UserDefaults::standard().removeObject(DefaultsKey::webserverPort);
    ASSERT_TRUE(library->webserver());
    EXPECT_EQ(library->webserver()->port(), -1);
    EXPECT_FALSE(log.messages(VqLogLevel_error)
                     .filter(QStringLiteral("Failed to start web server: "))
                     .isEmpty());

    const QUrl link(toJSONObject(*withFile)
                        .value(QStringLiteral("asset"))
                        .toMap()
                        .value(QStringLiteral("url"))
                        .toString());
    EXPECT_EQ(link.port(), -1);
    EXPECT_FALSE(link.query().contains(QStringLiteral("token")));

    // No second try while the library is open; the close goes by without a stop.
    platform::NotificationCenter::defaultCenter().post(NotificationName::vqStartWebServer);
    dbtest::waitOnMainThread([] { return true; });
    EXPECT_EQ(library->webserver()->port(), -1);
    library->close();
    EXPECT_EQ(library->webserver(), nullptr);
    // The taken port still belongs to its owner.
    EXPECT_TRUE(taken.isListening());
}
