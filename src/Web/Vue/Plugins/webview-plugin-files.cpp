/*
 * Moves bytes between the page and the network or the disk through three REST routes. handleImport
 * does its work directly on the calling thread, while handleExport and handleFile check the
 * request first, then queue to the main thread, where they show a panel and answer from its
 * callback. The routes are linked by the host's record of picked files: handleFile adds to it, and
 * handleImport serves a local address only if it is found there. The handlers are static and hold
 * the host weakly, so a request may outlast the host and still be answered.
 */
#include "Web/Vue/Plugins/webview-plugin-files.h"

#include "Libs/Extensions/http-client.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Files/atomic-write.h"
#include "Platform/Foundation/ut-type.h"
#include "Platform/QebKit/qeb-types.h"
#include "Web/Vue/Base/vue-host.h"
#include "Web/Webview/app-rest-operation.h"
#include "Web/Webview/wk-url-scheme-handler-http.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

namespace {

// One text for each failure: the page cannot tell a refused address from a failed read, and where
// more is known it goes to the log.
const QString fail = QStringLiteral("Fail");

void onMainThread(std::function<void()> work)
{
    // Queued, so the caller returns before the work runs. The work must therefore own what it
    // uses, which is why the handlers capture their values by copy.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

QString mimeOf(const QUrl &url)
{
    // The type comes from the address alone, even for a download, whose response headers are not
    // consulted. The fallback looks at the last path segment without the query: a path ending in
    // "/a/b.png?x=1" hands it "b.png".
    if (const std::optional<QString> mime = platform::Qeb::mimeForURL(url))
        return *mime;
    return WKURLSchemeHandlerHTTP::mimeType(url.fileName());
}

} // namespace

PluginFiles::PluginFiles(std::weak_ptr<VueHost> context)
    : VqPlugin(std::move(context), QStringLiteral("PluginFiles"))
{ }

void PluginFiles::setupPlugin()
{
    const std::shared_ptr<VueHost> host = context();
    if (!host) {
        vqLog().error(QStringLiteral("#web No context"));
        return;
    }
    const std::weak_ptr<VueHost> weak = host;
    AppRESTHandler &rest = *host->rest();
    rest.setRoute(QStringLiteral("GET_/import"),
                  [weak](const auto &operation) { handleImport(weak, operation); });
    rest.setRoute(QStringLiteral("POST_/export"),
                  [weak](const auto &operation) { handleExport(weak, operation); });
    rest.setRoute(QStringLiteral("GET_/file"),
                  [weak](const auto &operation) { handleFile(weak, operation); });
}

QStringList PluginFiles::contentTypesForAccept(const QString &accept)
{
    QStringList types;
    for (const QString &piece : accept.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // A name without an identifier gives no type and is skipped, so the result can be shorter
        // than the input or even empty.
        const std::optional<QString> identifier = platform::Qeb::utiForMIME(piece);
        const std::optional<platform::UTType> type
            = identifier ? platform::UTType::fromIdentifier(*identifier) : std::nullopt;
        // A made-up type of an unknown MIME name is no type the system knows.
        if (type && (type->isDeclared() || QMimeDatabase().mimeTypeForName(piece).isValid()))
            types.append(*identifier);
    }
    return types;
}

QString PluginFiles::proposedFileName(const QString &name)
{
    // Backslashes become slashes first, so that Windows paths are cut down as well:
    // "C:\docs\a.pdf" turns into "C:/docs/a.pdf" and then "a.pdf", and "../../x.txt" becomes
    // "x.txt".
    const QString file = QFileInfo(QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')))
                             .fileName()
                             .trimmed();
    // A name ending in a slash, such as "docs/", leaves nothing after the cut, and "." and ".."
    // name directories, so these get the default name.
    if (file.isEmpty() || file == QLatin1String(".") || file == QLatin1String(".."))
        return QStringLiteral("untitled.bin");
    return file;
}

void PluginFiles::handleImport(const std::weak_ptr<VueHost> &weak,
                               const std::shared_ptr<AppRESTOperation> &operation)
{
    const QString text = operation->query().value(QStringLiteral("url"));
    // Strict mode rejects a malformed address, which Qt's default tolerant mode would try to
    // repair.
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid()) {
        operation->responseError(fail, 404);
        return;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        VqHttpClient::Limits limits;
        // The same limit, 64 * 1024 * 1024 = 67,108,864 bytes, is applied to picked local files
        // further down.
        limits.maximumBodySize = maxImportBytes;
        VqHttpClient client(limits);
        try {
            const VqHttpClient::Response response = client.get(url);
            // Only 2xx answers carry the wanted bytes: 299 passes, 300 does not. Without this test
            // the body of an error page would reach the page as if it were the file.
            if (response.statusCode < 200 || response.statusCode > 299) {
                vqLog().warning(
                    QStringLiteral("#web Import answered status %1").arg(response.statusCode));
                operation->responseError(fail, 404);
                return;
            }
            operation->responseData(response.body, mimeOf(url));
        } catch (const std::exception &error) {
            vqLog().warning(QStringLiteral("#web Import failed: ")
                            + QString::fromUtf8(error.what()));
            operation->responseError(fail, 404);
        }
        return;
    }
    // A local file only when the user picked it here: a page must not read the disk.
    const std::shared_ptr<VueHost> host = weak.lock();
    // The order matters: the host is asked about the address only once it is known to be local and
    // the host is still alive. The log names the scheme, not the path.
    if (!url.isLocalFile() || !host || !host->isPickedFile(url)) {
        vqLog().warning(QStringLiteral("#web Import refused for a ") + scheme
                        + QStringLiteral(" address"));
        operation->responseError(fail, 404);
        return;
    }
    QFile file(url.toLocalFile());
    // The size is tested before the file is opened, so an oversized file is never read into
    // memory; one of exactly maxImportBytes still passes. A missing file reports size 0 and is
    // caught by the failing open.
    if (file.size() > maxImportBytes || !file.open(QIODevice::ReadOnly)) {
        operation->responseError(fail, 404);
        return;
    }
    operation->responseData(file.readAll(), mimeOf(url));
}

void PluginFiles::handleExport(const std::weak_ptr<VueHost> &weak,
                               const std::shared_ptr<AppRESTOperation> &operation)
{
    const QMap<QString, QString> &query = operation->query();
    // The default also passes through proposedFileName, so a request without a name and one with
    // an unusable name both end at "untitled.bin".
    const QString name
        = proposedFileName(query.value(QStringLiteral("name"), QStringLiteral("untitled.bin")));
    const QString open = query.value(QStringLiteral("open"));
    // Checked before anything is queued: the panel callback dereferences the body, and the user
    // should not be asked for a place when there is nothing to save.
    if (!operation->body()) {
        operation->responseError(fail, 404);
        return;
    }
    onMainThread([weak, operation, name, open] {
        const std::shared_ptr<VueHost> host = weak.lock();
        // Exports meant for this program have no receiver here: say so rather than hang.
        if (open == QLatin1String("folvara") || !host || !host->surface()
            || !host->surface()->canShowPanels()) {
            operation->responseError(fail, 404);
            return;
        }
        // The callback owns a share of the operation, which keeps the request alive for as long as
        // the panel stays open.
        host->surface()->showSavePanel(name, [operation](const std::optional<QUrl> &url) {
            // No address means the panel was cancelled. One that is not local has no path to write
            // to.
            if (!url || !url->isLocalFile()) {
                vqLog().warning(QStringLiteral("#web Cannot get URL ")
                                + (url ? url->toString() : QStringLiteral("(cancelled)")));
                operation->responseError(fail, 404);
                return;
            }
            try {
                // A failed write throws. It is caught here so that the request gets its 404 and
                // the exception does not escape into the panel's code.
                platform::writeFileAtomically(url->toLocalFile(), *operation->body());
            } catch (const std::exception &error) {
                vqLog().warning(QStringLiteral("#web Export error ")
                                + QString::fromUtf8(error.what()));
                operation->responseError(fail, 404);
                return;
            }
            operation->responseJSON({{QStringLiteral("success"), true}}, 201);
        });
    });
}

void PluginFiles::handleFile(const std::weak_ptr<VueHost> &weak,
                             const std::shared_ptr<AppRESTOperation> &operation)
{
    // No "accept" leaves this unset, which differs from an "accept" with no known type: that gives
    // the panel an empty list.
    std::optional<QStringList> types;
    if (operation->query().contains(QStringLiteral("accept")))
        types = contentTypesForAccept(operation->query().value(QStringLiteral("accept")));
    onMainThread([weak, operation, types] {
        const std::shared_ptr<VueHost> host = weak.lock();
        if (!host || !host->surface() || !host->surface()->canShowPanels()) {
            operation->responseError(fail, 404);
            return;
        }
        host->surface()->showOpenPanel(types, [weak, operation](const std::optional<QUrl> &url) {
            if (!url || !url->isLocalFile()) {
                operation->responseError(fail, 404);
                return;
            }
            QFile file(url->toLocalFile());
            if (!file.open(QIODevice::ReadOnly)) {
                operation->responseError(fail, 404);
                return;
            }
            // Noted only after the file has opened, and before the answer goes out, so a later
            // "GET_/import" of this address already finds it. With the host gone the bytes are
            // still delivered, but nothing is noted.
            if (const auto later = weak.lock())
                later->notePickedFile(*url);
            operation->responseData(file.readAll(), mimeOf(*url), url->fileName());
        });
    });
}
