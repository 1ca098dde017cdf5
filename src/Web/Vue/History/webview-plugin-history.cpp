/*
 * Answers the page's request for a document's history. The route handler takes the library from
 * the host on the main thread, gathers the history on its own thread, hands the library back to
 * the main thread for release, and then encodes and sends the result.
 */
#include "Web/Vue/History/webview-plugin-history.h"

#include "Libs/Extensions/json-writer.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Foundation/main-thread-handover.h"
#include "Web/Vue/Base/vue-host.h"
#include "Web/Vue/History/history-service.h"
#include "Web/Webview/app-rest-operation.h"

#include <QCoreApplication>
#include <exception>

PluginHistory::PluginHistory(std::weak_ptr<VueHost> context)
    : VqPlugin(std::move(context), QStringLiteral("PluginHistory"))
{ }

void PluginHistory::setupPlugin()
{
    const std::shared_ptr<VueHost> host = context();
    if (!host)
        return;
    // The host's route table stores the handler; a strong pointer in it would make the host keep
    // itself alive.
    const std::weak_ptr<VueHost> weak = host;
    host->rest()->setRoute(QStringLiteral("GET_/history"),
                           [weak](const auto &operation) { serve(weak, operation); });
}

void PluginHistory::serve(const std::weak_ptr<VueHost> &weak,
                          const std::shared_ptr<AppRESTOperation> &operation)
{
    // Only a missing "id" is refused here; an empty one goes on as an empty uid.
    const auto id = operation->query().constFind(QStringLiteral("id"));
    if (id == operation->query().cend()) {
        operation->responseError(QStringLiteral("Missing uid parameter"), 404);
        return;
    }
    const QString uid = *id;
    std::shared_ptr<QKFolvaraLibrary> library;
    // The host is locked, checked and released within this block, so its state is read on the main
    // thread. The shared pointer taken here keeps the library alive while the history is gathered.
    platform::MainThreadHandover::runAndWait([&] {
        const std::shared_ptr<VueHost> host = weak.lock();
        if (host && host->pluginOfType<PluginHistory>() && !host->didPerformCleanup())
            library = host->library();
    });
    if (!library) {
        operation->responseError(QStringLiteral("No library available"), 404);
        return;
    }
    const SyncHistoryInfo history = loadRawHistory(uid, library);
    // A library closed meanwhile ends with its last holder: that must be the main thread.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [held = std::move(library)] {}, Qt::QueuedConnection);
    // `library` has been moved into the queued call above and is empty from here on; the rest
    // needs only `history`.
    QByteArray body;
    try {
        // Encoding may throw; with the body built first, a failure still leads to an error answer
        // and not to a partial one.
        body = vqJSONEncode(syncHistoryInfoJson(history));
    } catch (const std::exception &error) {
        const QString description = QString::fromUtf8(error.what());
        vqLog().error(QStringLiteral("#history Failed to encode history: ") + description);
        operation->responseError(QStringLiteral("Failed to encode history: ") + description, 404);
        return;
    }
    // Asked as late as possible, because gathering and encoding may have taken a while.
    if (operation->isCancelled())
        return;
    operation->responseData(body);
}
