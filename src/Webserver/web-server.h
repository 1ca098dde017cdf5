#pragma once

#include "Library/library-web-server.h"
#include "Webserver/capped-tcp-server.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <chrono>
#include <memory>

class QKFolvaraLibrary;
class QThread;

// The local HTTP server of one open library: hands out the stored files of its documents by
// uid, so that scripts on this machine can fetch the file behind a document.
//
//   "/"            the welcome page
//   "/asset/<uid>" the document's file; with a query item "original" (any value) its original.
//                  The query item "token" must carry token(); <uid> must have the shape of a
//                  uid.
//
// Anything else, a request whose Host is not "localhost" or "127.0.0.1" with the port (a page
// elsewhere that renamed itself to this address must not read it), a missing or wrong token,
// and every failure are answered with a bare 404. It listens on 127.0.0.1 only, on a port the
// system chooses. Every route is in place before it listens. What one client may hold of it is
// bounded by its limits (CappedTcpServer): the bytes of one request, the silence of a
// connection, the time one request may take, and the connections open at once; an answer to a
// request with "Connection: close" closes its connection.
//
// Threads: made and stopped on the main thread. Connections are accepted and answered on a
// thread of the server's own, at low priority; the handlers run on a shared pool and reach the
// database only through the library's main context, whose queue they wait for. The main thread
// never waits for a handler, so a handler waiting for the main thread always ends. Dropping the
// server stops it; handlers under way then find it gone and answer 404.
class vqWebServer : public QKLibraryWebServer
{
public:
    // A few dozen connections: scripts of this machine fetching files one after another need
    // far fewer, and each one is a descriptor and a buffer.
    static constexpr CappedTcpServer::Limits limits {.requestByteCap = 64 * 1024,
                                                     .idleTime = std::chrono::seconds(30),
                                                     .requestDeadline = std::chrono::seconds(60),
                                                     .maximumConnections = 32};

    explicit vqWebServer(const std::shared_ptr<QKFolvaraLibrary> &library,
                         const CappedTcpServer::Limits &connectionLimits = limits);
    ~vqWebServer() override;

    int port() const override { return m_port; }
    QString token() const override { return m_token; }
    bool enabled() const { return m_enabled; }
    void stop() override;

    // Installs the maker of every library's server and the lookup through which the document
    // JSON form links its assets to it. Once, at start-up.
    static void install();

    // What a handler keeps of a request: the HTTP server hands it over by reference only for
    // the call that routes it.
    struct Request
    {
        QByteArray method;
        QByteArray target; // the path and query as they were sent
        QString path; // decoded
        QList<QPair<QString, QString>> query; // decoded, in order
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray host;
    };

    // What the server and its handlers share; handlers hold it weakly.
    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
    QThread *m_thread = nullptr; // makes, runs and deletes the HTTP server and its socket
    int m_port = -1;
    const QString m_token;
    const bool m_enabled = true;
};
