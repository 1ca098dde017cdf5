#pragma once

#include "Platform/Foundation/installed-service.h"

#include <QString>
#include <memory>

class QKFolvaraLibrary;

// The local HTTP server of one open library, as the library owns it: made at most once, on the
// first "vq_startWebServer", and stopped when the library closes. The server itself lives in
// the interface layer (Webserver), which installs the maker at start-up; without a maker the
// notification changes nothing.
class QKLibraryWebServer
{
public:
    virtual ~QKLibraryWebServer() = default;

    // The port it listens on after a successful start, -1 after a failed one. Any thread.
    virtual int port() const = 0;
    // The secret that "/asset/" requests must carry as the query item "token"; made at each
    // start and never logged. Any thread.
    virtual QString token() const = 0;
    // Closes the listening socket and every connection. Main thread.
    virtual void stop() = 0;
};

class QKLibraryWebServerMaker
{
public:
    virtual ~QKLibraryWebServerMaker() = default;
    // Main thread; the server holds the library weakly.
    virtual std::shared_ptr<QKLibraryWebServer>
    makeWebServer(const std::shared_ptr<QKFolvaraLibrary> &library) = 0;
};

platform::InstalledService<QKLibraryWebServerMaker> &libraryWebServerMaker();
