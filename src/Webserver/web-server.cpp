#include "Webserver/web-server.h"

#include "Database/Assets/asset-store.h"
#include "Database/Assets/asset-url.h"
#include "Database/Schema/document-schema.h"
#include "Import/document-json-form.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/uid.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Foundation/operation-queue.h"
#include "Platform/Foundation/user-defaults.h"
#include "Platform/QebKit/qeb-queue.h"
#include "Platform/Store/managed-object-context.h"
#include "Settings/UserDefaults/user-defaults-shared.h"
#include "Webserver/capped-tcp-server.h"

#include <QEventLoop>
#include <QFuture>
#include <QFutureInterface>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QMetaEnum>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QThread>
#include <QUrlQuery>
#include <atomic>
#include <future>

namespace {

using Response = QHttpServerResponse;
using Status = QHttpServerResponse::StatusCode;

QString newToken()
{
    QByteArray bytes(20, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()),
                                          bytes.size() / 4);
    return vqBase32Encode(bytes);
}

Response bare404()
{
    return Response(Status::NotFound);
}

bool sameSecret(const QString &given, const QString &secret)
{
    const QByteArray a = given.toUtf8();
    const QByteArray b = secret.toUtf8();
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

vqWebServer::Request copied(const QHttpServerRequest &request)
{
    vqWebServer::Request copy;
    const char *method
        = QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(request.method()));
    copy.method = method ? QByteArray(method).toUpper() : QByteArrayLiteral("?");
    copy.target = request.url().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    copy.path = request.url().path(QUrl::FullyDecoded);
    const QUrlQuery query = request.query();
    for (const auto &[name, value] : query.queryItems(QUrl::FullyDecoded))
        copy.query.append({name, value});
    copy.headers = request.headers();
    copy.host = request.value("Host");
    return copy;
}

// The request as the welcome page shows it inside a comment: escaped, so that nothing in it
// can end the comment or become markup.
QString requestText(const vqWebServer::Request &request)
{
    QString text = QString::fromLatin1(request.method) + u' ' + QString::fromUtf8(request.target);
    for (const auto &[name, value] : request.headers) {
        if (name.compare("Cookie", Qt::CaseInsensitive) == 0
            || name.compare("Authorization", Qt::CaseInsensitive) == 0)
            continue;
        text += QStringLiteral(" | ") + QString::fromUtf8(name) + QStringLiteral(": ")
            + QString::fromUtf8(value);
    }
    return text.toHtmlEscaped().replace(QStringLiteral("--"), QStringLiteral("&#45;&#45;"));
}

} // namespace

struct vqWebServer::Shared
{
    std::weak_ptr<QKFolvaraLibrary> library;
    QString token;
    std::atomic<int> port {-1};

    // The Host of a request sent to this server by its own name: a page of another site that
    // resolves its name to 127.0.0.1 still names itself.
    bool isOwnHost(const QByteArray &host) const
    {
        const QByteArray suffix = ':' + QByteArray::number(port.load());
        const QByteArray lower = host.toLower();
        return lower == "localhost" + suffix || lower == "127.0.0.1" + suffix;
    }

    Response welcome(const Request &request) const;
    Response asset(const Request &request, const QString &uid) const;
};

Response vqWebServer::Shared::welcome(const Request &request) const
{
    if (!isOwnHost(request.host))
        return bare404();
    const QString body = QStringLiteral("<html><meta charset=\"UTF-8\"><body>Welcome to Folvara "
                                        "web server.<br><br>Learn more at <a "
                                        "href=\"https://folvara.app\">folvara.app</a>. <!-- ")
        + requestText(request) + QStringLiteral(" --></body></html>");
    return Response(QByteArrayLiteral("text/html; charset=utf-8"), body.toUtf8());
}

Response vqWebServer::Shared::asset(const Request &request, const QString &uid) const
{
    if (!isOwnHost(request.host))
        return bare404();
    bool tokenGiven = false;
    bool original = false;
    for (const auto &[name, value] : request.query) {
        if (name == u"token")
            tokenGiven = sameSecret(value, token);
        else if (name == u"original")
            original = true;
    }
    if (!tokenGiven) {
        vqLog().warning(QStringLiteral("#web Refused an asset request without its token"));
        return bare404();
    }
    std::shared_ptr<QKFolvaraLibrary> lib = library.lock();
    // The library may close meanwhile; its last reference must not go on this thread.
    const auto releaseOnMain = qScopeGuard([&lib] {
        if (lib)
            platform::QebQueue::main([keep = std::move(lib)] {}, true);
    });
    if (!lib) {
        vqLog().error(QStringLiteral("Library is nil"));
        return bare404();
    }
    if (uid.isEmpty()) {
        vqLog().error(QStringLiteral("No UID provided in request: ") + request.path);
        return bare404();
    }
    if (!vqIsUid(uid)) {
        vqLog().error(QStringLiteral("#web Not a uid in request: ") + request.path.toHtmlEscaped());
        return bare404();
    }
    const std::shared_ptr<platform::ManagedObjectContext> moc = lib->mainContext();
    if (!moc) {
        vqLog().error(QStringLiteral("Library moc is nil"));
        return bare404();
    }
    for (const auto &item : request.query) {
        if (item.first == u"original")
            vqLog().debug(QStringLiteral("Original asset requested for UID: ") + uid);
    }
    // The record and its asset URL are read on the context's queue; the file afterwards, here.
    bool found = false;
    std::optional<QString> assetUrl;
    moc->performAndWait([&] {
        if (const auto document = vqGetRecord<DocumentSchema>(moc.get(), uid)) {
            found = true;
            assetUrl = original ? document->assetOriginal() : document->asset();
        }
    });
    if (!found) {
        vqLog().error(QStringLiteral("Document not found for UID: ") + uid);
        return bare404();
    }
    const std::optional<AssetInfo> info = assetInfoFromAssetUrl(assetUrl);
    const std::optional<QByteArray> bytes
        = info ? vqAssetDataForUrl(*lib, *assetUrl) : std::nullopt;
    if (!bytes) {
        vqLog().error(QStringLiteral("Asset data not found for document UID: ") + uid);
        return bare404();
    }
    Response response(info->type.toUtf8(), *bytes);
    // A stored HTML or SVG file must not run as a page of this server, where it could read the
    // token from its own address.
    response.setHeader(QByteArrayLiteral("Content-Security-Policy"),
                       QByteArrayLiteral("sandbox; default-src 'none'"));
    response.setHeader(QByteArrayLiteral("X-Content-Type-Options"), QByteArrayLiteral("nosniff"));
    return response;
}

namespace {

// Shared by every server of the process and never released: a handler may still wait for the
// main thread while its server goes, and nothing may wait for the handler there.
platform::OperationQueue &handlerQueue()
{
    static platform::OperationQueue *queue = [] {
        auto *made = new platform::OperationQueue(QStringLiteral("web handlers"));
        made->setMaxConcurrentOperationCount(std::max(4, QThread::idealThreadCount()));
        made->setQualityOfService(platform::Operation::QualityOfService::background);
        return made;
    }();
    return *queue;
}

// The answer of `handler`, run on the handler queue. The request reaches the handler through
// our queue's lock rather than Qt's thread pool, whose hand-over the thread sanitizer cannot
// see (Qt is not built with it).
//
// The answer is handed over as the thread pool does it, through the future's interface: a
// QPromise would drop the continuation that the HTTP server attached when it is destroyed, even
// after the continuation was posted to the server's thread (Qt 6.4).
QFuture<Response> onHandlerQueue(std::function<Response()> handler)
{
    QFutureInterface<Response> answer;
    answer.reportStarted();
    handlerQueue().addOperation([answer, handler = std::move(handler)]() mutable {
        answer.reportAndMoveResult(handler());
        answer.reportFinished();
    });
    return answer.future();
}

void addRoutes(QHttpServer &http, const std::weak_ptr<vqWebServer::Shared> &weak)
{
    http.route(QStringLiteral("/"), [weak](const QHttpServerRequest &request) {
        return onHandlerQueue([weak, copy = copied(request)] {
            const auto shared = weak.lock();
            return shared ? shared->welcome(copy) : bare404();
        });
    });
    http.route(QStringLiteral("/asset/<arg>"),
               [weak](const QString &uid, const QHttpServerRequest &request) {
                   return onHandlerQueue([weak, uid, copy = copied(request)] {
                       const auto shared = weak.lock();
                       try {
                           return shared ? shared->asset(copy, uid) : bare404();
                       } catch (const std::exception &error) {
                           // The main thread is gone (the program quits): no answer to give.
                           vqLog().warning(QStringLiteral("#web ")
                                           + QString::fromUtf8(error.what()));
                           return bare404();
                       }
                   });
               });
}

struct Started
{
    int port = -1;
    QString failure;
};

// The server thread's whole life: its HTTP server and listening socket are made, used and
// deleted here, so that nothing of them crosses threads, and how the start went reaches the
// maker through the promise.
void serve(const std::weak_ptr<vqWebServer::Shared> &weak, const CappedTcpServer::Limits &limits,
           quint16 wanted, std::promise<Started> &started)
{
    QHttpServer http;
    // Every route is in place before the server listens: its router is not guarded.
    addRoutes(http, weak);
    auto *tcp = new CappedTcpServer(limits);
    if (!tcp->listen(QHostAddress::LocalHost, wanted)) {
        started.set_value({-1, tcp->errorString()});
        delete tcp;
        return;
    }
    http.bind(tcp); // the HTTP server owns the listening socket from here on
    started.set_value({tcp->serverPort(), {}});
    QEventLoop loop; // until stop() quits the thread
    loop.exec();
    tcp->close();
    // The HTTP server goes last, with its connections and the listening socket.
}

} // namespace

vqWebServer::vqWebServer(const std::shared_ptr<QKFolvaraLibrary> &library,
                         const CappedTcpServer::Limits &connectionLimits)
    : m_shared(std::make_shared<Shared>()), m_token(newToken())
{
    m_shared->library = library;
    m_shared->token = m_token;

    // The configured port, else one the system chooses.
    const qint64 configured
        = platform::UserDefaults::standard().integer(DefaultsKey::webserverPort);
    const quint16 wanted = configured > 0 && configured <= 65535 ? quint16(configured) : 0;
    std::promise<Started> started;
    const std::weak_ptr<Shared> weak = m_shared;
    m_thread = QThread::create([weak, connectionLimits, wanted, &started] {
        serve(weak, connectionLimits, wanted, started);
    });
    m_thread->setObjectName(QStringLiteral("vqWebServer"));
    m_thread->start(QThread::LowPriority);
    // The server's thread never waits for this one, so waiting for its start ends.
    const Started outcome = started.get_future().get();
    if (outcome.port > 0) {
        m_port = outcome.port;
        m_shared->port = m_port;
        vqLog().info(QStringLiteral("Server has started. Open at http://localhost:")
                     + QString::number(m_port) + u'/');
    } else {
        vqLog().error(QStringLiteral("Failed to start web server: ") + outcome.failure);
        m_port = -1;
    }
}

vqWebServer::~vqWebServer()
{
    stop();
    vqLog().debug(QStringLiteral("#deinit vqWebServer"));
}

void vqWebServer::stop()
{
    if (!m_thread)
        return;
    // The server's thread never waits for the main thread, so waiting for it here ends.
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_shared->port = -1;
}

void vqWebServer::install()
{
    class Maker final : public QKLibraryWebServerMaker
    {
    public:
        std::shared_ptr<QKLibraryWebServer>
        makeWebServer(const std::shared_ptr<QKFolvaraLibrary> &library) override
        {
            const QVariant enabled
                = platform::UserDefaults::standard().object(DefaultsKey::webserverEnabled);
            if (enabled.isValid() && !platform::UserDefaults::boolFromValue(enabled)) {
                vqLog().info(QStringLiteral("#web The local web server is turned off"));
                return nullptr;
            }
            return std::make_shared<vqWebServer>(library);
        }
    };
    libraryWebServerMaker().set(std::make_shared<Maker>());
    setDocumentJSONWebServer([](const VqStorageDocument &library) {
        const auto *document = dynamic_cast<const QKFolvaraLibrary *>(&library);
        const auto server = document ? document->webserver() : nullptr;
        if (!server)
            return DocumentJSONWebServer {};
        return DocumentJSONWebServer {server->port(),
                                      server->port() > 0 ? server->token() : QString()};
    });
}
