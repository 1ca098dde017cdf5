/*
 * Runs a library's web server against real sockets on the loopback address and checks what it
 * hands out, what it refuses and when it closes a connection. The fixture opens a library with
 * three documents, and start() then brings up the server and fills in the port, token and host
 * that requests need. Clients work with blocking sockets on threads of their own while the main
 * thread runs its event loop, because the handlers wait for that thread. The tests of the
 * connection cap and of the deadline make a second server with small limits instead of calling
 * start().
 */
#include "Database/Assets/asset-content.h"
#include "Database/Assets/asset-file-path.h"
#include "Database/Assets/asset-store.h"
#include "Database/Assets/asset-url.h"
#include "Database/Schema/document-schema.h"
#include "Database/Storage/storage.h"
#include "Database/Sync/sync-engine.h"
#include "Import/document-json-form.h"
#include "Library/library-test-support.h"
#include "Library/library-web-server.h"
#include "Libs/Extensions/notification-names.h"
#include "Platform/Foundation/notification-center.h"
#include "Platform/Foundation/user-defaults.h"
#include "Settings/UserDefaults/user-defaults-shared.h"
#include "Webserver/web-server.h"
#include "support/log-capture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The two contents differ, and they are stored under different types, so both the body and the
// content type of an answer tell which file was served.
const QByteArray pdfBytes("%PDF-1.4\n% the current file\n%%EOF\n");
const QByteArray originalBytes("%PDF-1.4\n% the original scan\n%%EOF\n");

// The outcome of one exchange. It keeps its defaults unless a complete answer arrived, so status 0
// also covers a failed connect, a partial answer and 5 s of silence.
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
    // The socket is created inside the thread because a QTcpSocket belongs to the thread that
    // makes it. Its waitFor calls need no event loop there.
    auto future = std::async(std::launch::async, [port, request] {
        Answer answer;
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (!socket.waitForConnected(5000))
            return answer;
        // Large requests go out in pieces; the server may close the connection midway.
        for (qsizetype sent = 0;
             sent < request.size() && socket.state() == QTcpSocket::ConnectedState;) {
            // Pieces of 256 KiB let the loop look at the connection state in between. A body of
            // 100 MiB is 400 pieces, and sending stops soon after the server closes.
            const qint64 written = socket.write(request.mid(sent, 256 * 1024));
            if (written <= 0)
                break;
            sent += written;
            socket.waitForBytesWritten(5000);
        }
        QByteArray received;
        while (socket.state() == QTcpSocket::ConnectedState && socket.waitForReadyRead(5000)) {
            received += socket.readAll();
            // Searched again in all that has arrived so far, so a blank line split over two reads
            // is still found.
            const qsizetype end = received.indexOf("\r\n\r\n");
            if (end < 0)
                continue;
            // Splitting at the line feed leaves a carriage return on each line, which trimmed()
            // removes below. Names are compared in lower case, but the content type is cut from
            // the unchanged line and keeps its case.
            const QList<QByteArray> head = received.left(end).split('\n');
            qsizetype length = 0;
            for (const QByteArray &line : head) {
                const QByteArray lower = line.trimmed().toLower();
                if (lower.startsWith("content-length:"))
                    length = lower.mid(15).trimmed().toLongLong();
                if (lower.startsWith("content-type:"))
                    answer.contentType = line.trimmed().mid(13).trimmed();
            }
            // The blank line takes 4 bytes. With end at 100 and a length of 30, the answer is
            // complete at 134 bytes. Without a Content-Length header the length stays 0, and the
            // answer counts as complete at the blank line with an empty body.
            if (received.size() - end - 4 < length)
                continue;
            // "HTTP/1.1 404 Not Found" gives 404; a first line without a second word gives 0.
            answer.status = head.first().split(' ').value(1).toInt();
            answer.head = received.left(end).toLower();
            answer.body = received.mid(end + 4, length);
            break;
        }
        received += socket.readAll();
        return answer;
    });
    // The future is polled without waiting. Calling get() straight away would block the main
    // thread, and with it the handlers, until the client's timeouts ran out.
    dbtest::waitOnMainThread(
        [&] { return future.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; });
    return future.get();
}

// Runs the client work on a thread of its own while the main thread keeps its event loop
// running for the handlers.
template<class Work>
auto onClientThread(Work &&work)
{
    // The work may capture the caller's locals by reference, because this function returns only
    // after the thread has finished. An exception thrown in the work comes out of get() here.
    auto future = std::async(std::launch::async, std::forward<Work>(work));
    dbtest::waitOnMainThread(
        [&] { return future.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; });
    return future.get();
}

// Whether the server closes the connection within the time.
bool closedByServer(QTcpSocket &socket, int milliseconds)
{
    // The wait for data is also what notices a disconnect. Data that arrives is read and dropped,
    // and the loop goes on until the connection ends or the time is up.
    QDeadlineTimer deadline(milliseconds);
    while (socket.state() == QTcpSocket::ConnectedState && !deadline.hasExpired()) {
        // The time can run out between the loop's check and this call, so the wait is at least 1
        // ms.
        socket.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1)));
        socket.readAll();
    }
    // The state decides, not the deadline, so a socket that never connected counts as closed as
    // well.
    return socket.state() != QTcpSocket::ConnectedState;
}

// The statuses of `count` welcome pages asked for one after the other on one connection, with
// a pause before each; 0 for one that got no answer.
QList<int> welcomePagesOnOneConnection(quint16 port, const QByteArray &host, int count,
                                       int pauseMilliseconds)
{
    // The list has `count` entries even when the server hangs up early: on a closed socket the
    // waits return at once and the remaining entries become 0.
    return onClientThread([&] {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.waitForConnected(5000);
        QList<int> answered;
        for (int n = 0; n < count; ++n) {
            // Serves as the pause, but ends early if the server closes the connection meanwhile.
            if (pauseMilliseconds > 0)
                socket.waitForDisconnected(pauseMilliseconds);
            socket.write("GET / HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
            QByteArray received;
            // The end of the page is recognised by its closing tags. An answer without them, such
            // as an empty 404, waits out the 5 s and is recorded as 0.
            while (!received.contains("</body></html>") && socket.waitForReadyRead(5000))
                received += socket.readAll();
            answered.append(received.startsWith("HTTP/1.1 200") ? 200 : 0);
        }
        return answered;
    });
}

// Builds a request that asks for the connection to be closed. The target goes in as it is, without
// encoding, so a test can send raw characters. Extra headers must each end with their own line
// break.
QByteArray get(const QByteArray &target, const QByteArray &host,
               const QByteArray &extraHeaders = {})
{
    return "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n" + extraHeaders
        + "Connection: close\r\n\r\n";
}

// A library with three documents whose server is not running yet. Members are destroyed in reverse
// order, so the documents and the library are let go before the shell that opened them.
class WebServer : public ::testing::Test
{
protected:
    // A constructor cannot use fatal assertions. If the library does not open, the pointer stays
    // null, and for that reason each test begins by asserting it.
    WebServer() : folder(libtest::makeLibraryFolder())
    {
        // Removes a configured port that an earlier test may have left, since the defaults are
        // shared by the whole process.
        platform::UserDefaults::standard().removeObject(DefaultsKey::webserverPort);
        library = shell.openReady(folder);
        if (!library)
            return;
        auto &moc = *library->mainContext();
        withFile = vqInsertRecord<DocumentSchema>(moc, vqUUID(), QStringLiteral("A"));
        withFile->setVqAsset(store(pdfBytes, QStringLiteral("application/pdf")));
        withFile->setVqAssetOriginal(store(originalBytes, QStringLiteral("image/png")));
        withoutOriginal = vqInsertRecord<DocumentSchema>(moc, vqUUID(), QStringLiteral("B"));
        // All three documents share one stored file. The deleted one therefore has a good asset,
        // and only its deletion mark can be the cause of a 404.
        withoutOriginal->setVqAsset(withFile->asset());
        deleted = vqInsertRecord<DocumentSchema>(moc, vqUUID(), QStringLiteral("C"));
        deleted->setVqAsset(withFile->asset());
        deleted->setVqIsDeleted(true);
        moc.save();
    }

    // Library files are written off the main thread, as imports write them.
    std::optional<QString> store(const QByteArray &bytes, const QString &type)
    {
        // Captures by reference are fine here because the function waits for the thread before it
        // returns.
        auto future = std::async(std::launch::async, [&] {
            return vqAssetStoreInLibrary(*library, bytes, QStringLiteral("file"), type, {});
        });
        dbtest::waitOnMainThread([&] {
            return future.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
        });
        return future.get();
    }

    // Posts the start notification and waits until the library has a server object. A fatal
    // failure leaves only this method, so callers wrap it in ASSERT_NO_FATAL_FAILURE. Before it
    // has run, port, token and host are empty, and targets or requests built from them are of no
    // use.
    void start()
    {
        platform::NotificationCenter::defaultCenter().post(NotificationName::vqStartWebServer);
        dbtest::waitOnMainThread([&] { return library->webserver() != nullptr; });
        ASSERT_TRUE(library->webserver());
        port = quint16(library->webserver()->port());
        token = library->webserver()->token().toUtf8();
        host = "127.0.0.1:" + QByteArray::number(port);
    }

    // The token already takes the question mark, so a further query part must begin with "&", as
    // in "&original=true".
    QByteArray assetTarget(const std::shared_ptr<DocumentSchema> &document,
                           const QByteArray &query = {}) const
    {
        return "/asset/" + document->uid()->toUtf8() + "?token=" + token + query;
    }

    // Declared first so that it outlives everything taken from it.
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

// Asks for the current file, for the original, and for files that cannot be had. The requests for
// the original use "localhost" as host, so both names of the loopback address are covered.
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

    // A request that must end in 404, with text that has to appear among the logged errors. For
    // the random uid only the fixed beginning of the message is compared.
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
        // Without this, a message from an earlier row could satisfy the check; two rows expect the
        // same beginning.
        log.clear();
        const Answer answer = exchange(port, get(c.target, host));
        EXPECT_EQ(answer.status, 404) << c.target.constData();
        EXPECT_TRUE(answer.body.isEmpty()) << c.target.constData();
        EXPECT_FALSE(log.messages(VqLogLevel_error).filter(c.logged).isEmpty())
            << c.target.constData();
    }
}

// Follows the links in a document's JSON form, to show that port, token and path in them fit the
// running server. The form is made once before and once after the start, since its links depend on
// whether the server listens.
TEST_F(WebServer, DocumentLinksReachTheServer)
{
    ASSERT_TRUE(library);
    // Before the server listens, the form holds no link that would lead nowhere.
    const QVariantMap before = toJSONObject(*withFile);
    EXPECT_FALSE(before.value(QStringLiteral("asset"))
                     .toMap()
                     .value(QStringLiteral("url"))
                     .toString()
                     .startsWith(QStringLiteral("http://")));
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

// The page repeats the request inside an HTML comment, so text from headers or the query must not
// be able to end that comment or add tags.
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
    // The probe header carries both comment marks itself. Had either gone through unchanged, its
    // count would be 2.
    EXPECT_EQ(page.body.count("-->"), 1);
    EXPECT_TRUE(page.body.endsWith(" --></body></html>"));

    // The query does not take part in choosing the page: with "/" as path the answer is 200, while
    // the same kind of text in the path makes it an unknown one and gives 404.
    const Answer inQuery = exchange(port, get("/?q=<script>alert(1)</script>-->", host));
    EXPECT_EQ(inQuery.status, 200);
    EXPECT_FALSE(inQuery.body.contains("<script>"));
    EXPECT_EQ(inQuery.body.count("-->"), 1);
    EXPECT_EQ(exchange(port, get("/%3Cscript%3E-->", host)).status, 404);

    // While closing, after the documents have gone, the page still answers.
    library->setLibraryState(LibraryState::closing);
    EXPECT_EQ(exchange(port, get("/", host)).status, 200);
    // Puts the state back, so that the fixture ends with a library that is ready, as in the other
    // tests.
    library->setLibraryState(LibraryState::ready);
}

// Sends requests that must be turned down, each followed by a good one on a new connection. A
// closed connection would give status 0 and fail, so a refusal has to be a real answer with an
// empty body.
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
    // The rows with odd paths below /asset/ carry the right token and host, so the path alone must
    // lead to the 404. One wrong token has the right length and the other is one character too
    // long. A uid has 26 characters: adding "abcd" makes 30, while the row of 26 times "i" keeps
    // the length. The row without a host uses HTTP/1.0, because HTTP/1.1 requires that header.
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

// One request is too large in its headers, the other in its body. Neither gets a status line, so
// exchange() reports 0, and a new connection must work straight afterwards.
TEST_F(WebServer, OversizedRequestsLoseTheirConnection)
{
    ASSERT_TRUE(library);
    ASSERT_NO_FATAL_FAILURE(start());
    const QByteArray bigHeader = "X-Big: " + QByteArray(1024 * 1024, 'h') + "\r\n";
    // The declared length is exact, 100 × 1024 × 1024 = 104857600, so the size is the only thing
    // wrong with this request.
    const QByteArray bigBody = "POST / HTTP/1.1\r\nHost: " + host
        + "\r\nContent-Length: 104857600\r\n\r\n" + QByteArray(100 * 1024 * 1024, 'b');
    for (const QByteArray &request : {get("/", host, bigHeader), bigBody}) {
        const Answer answer = exchange(port, request);
        EXPECT_EQ(answer.status, 0);
        EXPECT_EQ(exchange(port, get("/", host)).status, 200);
    }
}

// A client that reads to the end of the answer is not kept waiting for the idle time.
TEST_F(WebServer, AnAnswerThatWasAskedToCloseEndsItsConnection)
{
    ASSERT_TRUE(library);
    ASSERT_NO_FATAL_FAILURE(start());
    struct Case
    {
        const char *what;
        QByteArray request;
        bool closes;
    };
    // HTTP/1.1 keeps a connection open unless asked to close it, and HTTP/1.0 closes it unless
    // asked to keep it. The second row shows that "close" counts inside a list, in any case, and
    // beats "keep-alive" beside it.
    const Case cases[] = {
        {"Connection: close", get("/", host), true},
        {"Connection: Keep-Alive, Close",
         "GET / HTTP/1.1\r\nHost: " + host + "\r\nConnection: Keep-Alive, Close\r\n\r\n", true},
        {"HTTP/1.0", "GET / HTTP/1.0\r\nHost: " + host + "\r\n\r\n", true},
        {"HTTP/1.0 with keep-alive",
         "GET / HTTP/1.0\r\nHost: " + host + "\r\nConnection: keep-alive\r\n\r\n", false},
        {"HTTP/1.1", "GET / HTTP/1.1\r\nHost: " + host + "\r\n\r\n", false},
    };
    for (const Case &c : cases) {
        // A row that expects closing returns as soon as it happens; a row that expects an open
        // connection uses up its full second.
        const bool closed = onClientThread([&] {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            socket.waitForConnected(5000);
            socket.write(c.request);
            socket.waitForBytesWritten(5000);
            // Long enough for any answer, far below the idle time of 30 s.
            return closedByServer(socket, c.closes ? 5000 : 1000);
        });
        EXPECT_EQ(closed, c.closes) << c.what;
    }
    // A connection kept open answers one request after the other.
    const QList<int> statuses = welcomePagesOnOneConnection(port, host, 3, 0);
    // The three requests carry no Connection header, so a server that closed after the first
    // answer would give 200, 0, 0.
    EXPECT_EQ(statuses, (QList<int> {200, 200, 200}));
}

// Uses a server of its own with a cap of 4, next to the fixture's library. Its port differs from
// the fixture's, so the Host header is built from this one.
TEST_F(WebServer, ConnectionsBeyondTheCapAreClosedAndTheServerGoesOn)
{
    ASSERT_TRUE(library);
    vqWebServer server(library, {.maximumConnections = 4});
    ASSERT_GT(server.port(), 0);
    const quint16 at = quint16(server.port());
    const QByteArray hostHere = "127.0.0.1:" + QByteArray::number(at);
    const auto [held, refusedAnswer] = onClientThread([&] {
        // Sockets can be neither copied nor moved, so the vector holds pointers. They stay
        // connected until the lambda ends, which keeps the cap taken while the extra client tries.
        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        for (int n = 0; n < 20; ++n) {
            sockets.push_back(std::make_unique<QTcpSocket>());
            sockets.back()->connectToHost(QHostAddress::LocalHost, at);
            // A successful connect says nothing about the cap, since the system may complete it
            // before the server has looked at the connection. Only the later closing shows a
            // refusal.
            sockets.back()->waitForConnected(5000);
        }
        // The ones beyond the cap are closed at once; the others stay.
        int open = 0;
        // Each open socket costs the full 300 ms, so four of them take about 1.2 s; a closed one
        // is noticed at once.
        for (const auto &socket : sockets)
            open += closedByServer(*socket, 300) ? 0 : 1;
        // While the cap is taken, one more gets no answer.
        QTcpSocket extra;
        extra.connectToHost(QHostAddress::LocalHost, at);
        extra.waitForConnected(5000);
        extra.write(get("/", hostHere));
        const bool extraClosed = closedByServer(extra, 5000);
        QByteArray answer = extra.readAll();
        // Turns a connection that survived the 5 s into a text that the comparison with the empty
        // answer rejects.
        if (!extraClosed)
            answer = "still open";
        return std::pair {open, answer};
    });
    EXPECT_EQ(held, 4);
    EXPECT_EQ(refusedAnswer, QByteArray());
    // Once they are gone, the server answers again.
    bool answered = false;
    // The held sockets close when the lambda ends, but the server learns of it a little later. A
    // refused attempt gives status 0 and is simply repeated.
    for (int attempt = 0; attempt < 50 && !answered; ++attempt)
        answered = exchange(at, get("/", hostHere)).status == 200;
    EXPECT_TRUE(answered);
}

// A client that sends a byte now and then, never silent for the idle time, is closed once its
// request takes longer than the deadline; requests answered in time keep their connection.
TEST_F(WebServer, ASlowRequestIsClosedAtItsDeadline)
{
    ASSERT_TRUE(library);
    using namespace std::chrono_literals;
    // The idle time of 30 s lies far beyond the 8 s the client tries for, so within this test only
    // the deadline of 1 s can end the slow connection.
    vqWebServer server(library, {.idleTime = 30s, .requestDeadline = 1s});
    ASSERT_GT(server.port(), 0);
    const quint16 at = quint16(server.port());
    const QByteArray hostHere = "127.0.0.1:" + QByteArray::number(at);
    const bool trickleClosed = onClientThread([&] {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, at);
        socket.waitForConnected(5000);
        // The blank line that ends the headers is left out, so the request never becomes complete.
        socket.write("GET / HTTP/1.1\r\nHost: " + hostHere + "\r\n");
        QDeadlineTimer limit(8000);
        while (socket.state() == QTcpSocket::ConnectedState && !limit.hasExpired()) {
            // With a pause of 200 ms after it, about five of these bytes go out before the
            // deadline; each only lengthens an unfinished header line.
            socket.write("X");
            socket.waitForBytesWritten(1000);
            socket.waitForDisconnected(200);
        }
        return socket.state() != QTcpSocket::ConnectedState;
    });
    EXPECT_TRUE(trickleClosed);

    // Three requests in 1.5 s on one connection: each one is within its deadline.
    const QList<int> statuses = welcomePagesOnOneConnection(at, hostHere, 3, 500);
    EXPECT_EQ(statuses, (QList<int> {200, 200, 200}));
}

// An asset file that a peer replaced by a pipe, or by a link to an endless device, is refused
// at once: no worker waits on it, and the server keeps answering.
TEST_F(WebServer, AnAssetThatIsNoRegularFileIsRefusedWithoutBlockingAWorker)
{
    ASSERT_TRUE(library);
    ASSERT_NO_FATAL_FAILURE(start());
    // Client id and number determine an asset's path. The records made below use the same id with
    // 900 and 901, so they point at the pipe and the device link created here.
    const QString clientId = library->sync()->config().localClientId;
    const auto storage = library->storage();
    const QString pipe
        = storage->fileUrl(*vqAssetFilePath(storage.get(), clientId, 900)).toLocalFile();
    const QString device
        = storage->fileUrl(*vqAssetFilePath(storage.get(), clientId, 901)).toLocalFile();
    QDir().mkpath(QFileInfo(pipe).absolutePath());
    // Opening a pipe for reading normally blocks until someone opens it for writing, and /dev/zero
    // never reaches an end. Either one would hold a worker that simply opened and read it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), device));
    auto &moc = *library->mainContext();
    std::vector<std::shared_ptr<DocumentSchema>> special;
    for (const qint64 number : {900, 901}) {
        special.push_back(vqInsertRecord<DocumentSchema>(moc, vqUUID(), QStringLiteral("S")));
        special.back()->setVqAsset(assetUrlFromAssetContent(
            assetContentForData("1234", QStringLiteral("file"), QStringLiteral("application/pdf")),
            clientId, number));
    }
    moc.save();

    // More requests than the pool has workers.
    for (int n = 0; n < 40; ++n) {
        // Even numbers ask for the pipe, odd ones for the device link.
        const Answer answer = exchange(port, get(assetTarget(special[std::size_t(n % 2)]), host));
        EXPECT_EQ(answer.status, 404) << n;
        // Stops at the first wrong answer: a request that hangs costs 5 s, and 40 of them would
        // take over three minutes.
        if (answer.status != 404)
            break;
    }
    EXPECT_EQ(exchange(port, get(assetTarget(withFile), host)).status, 200);
    // Should a reader still wait on the pipe, opening and closing its other end frees it.
    const int writer = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
    // Opening a pipe for writing with O_NONBLOCK fails when nobody reads from it, so a negative
    // result is the normal case and no error.
    if (writer >= 0)
        ::close(writer);
}

// Tries the server's port on the machine's other addresses. Only IPv4 loopback is skipped; the
// IPv6 loopback address is tried too and must not connect.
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
    // Holding on to the first server keeps its address in use, so a replacement could not pass the
    // comparison below by landing in the same place.
    const std::shared_ptr<QKLibraryWebServer> first = library->webserver();
    platform::NotificationCenter::defaultCenter().post(NotificationName::vqStartWebServer);
    dbtest::waitOnMainThread([] { return true; });
    EXPECT_EQ(library->webserver(), first);
    EXPECT_EQ(library->webserver()->port(), port);

    library->close();
    EXPECT_EQ(library->webserver(), nullptr);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // The test still holds the server object at this point, so the port must have been released by
    // closing the library and not by the object's destruction.
    EXPECT_FALSE(socket.waitForConnected(1000));
}

// Occupies the configured port first, then follows the failed start through the log, the document
// links and the closing of the library.
TEST_F(WebServer, AFailedStartGivesPortMinusOneAndNoStop)
{
    ASSERT_TRUE(library);
    // The configured port is taken.
    QTcpServer taken;
    // Listens on a port the system picks, which is then entered as the configured one.
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost));
    platform::UserDefaults::standard().set(DefaultsKey::webserverPort, int(taken.serverPort()));
    LogCapture log;
    platform::NotificationCenter::defaultCenter().post(NotificationName::vqStartWebServer);
    // The server object appears even when it could not listen, so its port, not its presence,
    // tells whether the start worked.
    dbtest::waitOnMainThread([&] { return library->webserver() != nullptr; });
    // Removed right after use and before the next fatal check, which could otherwise leave the
    // taken port configured for later tests.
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
    // QUrl returns -1 when a URL names no port, so this says that the link carries none.
    EXPECT_EQ(link.port(), -1);
    EXPECT_FALSE(link.query().contains(QStringLiteral("token")));

    // No second try while the library is open; the close goes by without a stop.
    platform::NotificationCenter::defaultCenter().post(NotificationName::vqStartWebServer);
    dbtest::waitOnMainThread([] { return true; });
    // The configured port has been removed by now, so a second try would be free to listen
    // elsewhere and the value would no longer be -1.
    EXPECT_EQ(library->webserver()->port(), -1);
    library->close();
    EXPECT_EQ(library->webserver(), nullptr);
    // The taken port still belongs to its owner.
    EXPECT_TRUE(taken.isListening());
}
