#pragma once

#include "Libs/Web2PDF/web-load-policy.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

// Renders a web page, an HTML text or a block of HTML bytes into A4 PDF bytes in a hidden web
// page, waiting for the page and its remote images first. One converter serves one conversion
// at a time.
//
// Threads: performSync() is called from a worker (an import operation) and blocks it; all work
// on the page runs on the main thread, which must keep running its event loop meanwhile (a
// nested one serves, as when a closing library waits for its import queue). Called on the main
// thread it refuses at once rather than wait for itself.
class VqWebToPDF
{
public:
    // What the page may do while it renders.
    struct Options
    {
        // Page scripts while loading; always off while printing.
        bool javaScript = false;
        WebLoadPolicy loads;
        // Background colours and images in the PDF; off when the user default
        // "EmailNoBackground" is true.
        bool printBackgrounds = true;
        // From the start of loading until the PDF is taken anyway, and the extra time the
        // caller waits on top of it.
        std::chrono::milliseconds pageTimeout = std::chrono::seconds(10);
        std::chrono::milliseconds callerGrace = std::chrono::seconds(5);
        std::chrono::milliseconds imageCheckInterval = std::chrono::milliseconds(500);

        // A mail's HTML: no scripts, no remote loads, no files (its images are inline data).
        static Options forMail();
        // A local HTML file: no scripts, remote images, and the files of its own folder.
        static Options forLocalPage(const QString &folder);
        // A web page: scripts while loading, remote loads, no files.
        static Options forWebPage();
    };

    // What to load into the page; made by the three load actions below.
    struct LoadAction
    {
        enum class Kind { htmlData, htmlString, url };
        Kind kind = Kind::htmlString;
        QByteArray data;
        QString text;
        QUrl url; // the address to load, or the base address of HTML data
    };

    // HTML bytes in UTF-8, relative references resolved against `baseUrl` (none: no base). The
    // base gives no access by itself: the options' policy decides what loads.
    static LoadAction loadHTMLData(const QByteArray &data, const QUrl &baseUrl = {});
    // An HTML text without a base address.
    static LoadAction loadHTMLString(const QString &html);
    // The page at the address.
    static LoadAction loadURL(const QUrl &url);

    // Call before the application object exists: the web engine runs its pages in a sandbox,
    // which cannot work for the root user; for root alone it is turned off
    // (QTWEBENGINE_CHROMIUM_FLAGS gets "--no-sandbox"), and contexts are shared as the engine
    // expects.
    static void prepareProcessEnvironment();

    // printBackgrounds is taken from the user defaults when not given.
    VqWebToPDF();
    explicit VqWebToPDF(Options options);

    // The PDF, or none: when the page failed to load (an unreachable address, a missing file,
    // an error status, an address the policy refuses), printing failed, the caller's time ran
    // out (page time-out plus grace), `giveUp` answered true (asked every 100 ms), there is no
    // application object, or the call came on the main thread. A page that loads but whose
    // remote images do not arrive in time is printed as it stands.
    std::optional<QByteArray> performSync(const LoadAction &action,
                                          const std::function<bool()> &giveUp = {});

    const Options &options() const { return m_options; }

private:
    Options m_options;
};
