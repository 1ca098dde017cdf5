/*
 * Serves the library's records to the page as JSON arrays. Both routes run through serve, which
 * moves to the main thread and waits there while allRecordsBody or updatesBody picks the predicate
 * and recordsBody fetches and writes the records. The change set belongs to the host: updatesBody
 * takes the uids out before the fetch and must hand them back if it fails, or those changes would
 * never reach the page.
 */
#include "Web/Vue/Plugins/webview-plugin-items.h"

#include "Database/Schema/base-schema.h"
#include "Database/Schema/document-schema.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/json-writer.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Foundation/main-thread-handover.h"
#include "Platform/Foundation/thread-mailbox.h"
#include "Platform/Store/fetch-request.h"
#include "Platform/Store/managed-object-context.h"
#include "Web/Vue/Base/vue-host.h"
#include "Web/Webview/app-rest-operation.h"

#include <QCoreApplication>

PluginBridge::PluginBridge(std::weak_ptr<VueHost> context)
    : VqPlugin(std::move(context), QStringLiteral("PluginBridge"))
{ }

void PluginBridge::setupPlugin()
{
    const std::shared_ptr<VueHost> host = context();
    if (!host)
        return;
    const std::weak_ptr<VueHost> weak = host;
    host->rest()->setRoute(QStringLiteral("GET_/all"),
                           [weak](const auto &operation) { serve(weak, operation, false); });
    host->rest()->setRoute(QStringLiteral("GET_/updates"),
                           [weak](const auto &operation) { serve(weak, operation, true); });
}

std::shared_ptr<platform::ManagedObjectContext> PluginBridge::getMOC() const
{
    const std::shared_ptr<VueHost> host = context();
    if (!host)
        return nullptr;
    // The main context may be used on the main thread only. Callers elsewhere get null, which the
    // body methods turn into an empty array.
    if (!platform::isMainThread()) {
        vqLog().error(
            QStringLiteral("#web getMOC called from background thread - should use async pattern"));
        return nullptr;
    }
    const std::shared_ptr<QKFolvaraLibrary> library = host->library();
    return library ? library->mainContext() : nullptr;
}

std::optional<QByteArray> PluginBridge::recordsBody(platform::ManagedObjectContext &moc,
                                                    const QString &predicateFormat,
                                                    const QVariantList &arguments)
{
    std::optional<QByteArray> body;
    // The block writes to `body` by reference, which works because the call waits for it to
    // finish.
    moc.performAndWait([&] {
        platform::FetchRequest request(QStringLiteral("BaseSchema"));
        request.setPredicate(platform::Predicate::fromFormat(predicateFormat, arguments));
        std::vector<platform::ManagedObjectPtr> records;
        try {
            records = moc.fetch(request);
        } catch (const std::exception &error) {
            vqLog().error(QStringLiteral("#web Fetch failed: ") + QString::fromUtf8(error.what()));
            return;
        }
        std::string out;
        // Room for about 512 bytes a record plus the two brackets, so 100 records reserve 51,202
        // bytes. It only spares regrowth; longer records still fit.
        out.reserve(records.size() * 512 + 2);
        out.push_back('[');
        bool first = true;
        for (const platform::ManagedObjectPtr &object : records) {
            const auto *record = dynamic_cast<const BaseSchema *>(object.get());
            if (!record)
                continue;
            // The length before the comma, to which a record that cannot be written is rolled
            // back. After "[{}" the mark is 3 and the comma makes it 4; on failure the text
            // returns to 3, so neither a stray comma nor half a record remains.
            const std::size_t mark = out.size();
            if (!first)
                out.push_back(',');
            bool written = false;
            // Documents append their text straight to the output; other records go through a map
            // first and may have no JSON form at all.
            if (const auto *document = dynamic_cast<const DocumentSchema *>(record)) {
                written = document->vqAppendJsonRecord(out);
            } else if (const std::optional<QVariantMap> form = record->toJsonRecord()) {
                vqJSONAppend(out, *form, true);
                written = true;
            }
            if (written)
                first = false;
            else
                out.resize(mark);
        }
        out.push_back(']');
        // Set last, so a failed fetch leaves no value, while a fetch that matched nothing gives
        // "[]". updatesBody depends on that difference.
        body = QByteArray::fromStdString(out);
    });
    return body;
}

QByteArray PluginBridge::allRecordsBody() const
{
    const std::shared_ptr<platform::ManagedObjectContext> moc = getMOC();
    if (!moc)
        return QByteArrayLiteral("[]");
    return recordsBody(*moc, QStringLiteral("(deleted_ <> TRUE)"), {})
        .value_or(QByteArrayLiteral("[]"));
}

QByteArray PluginBridge::updatesBody() const
{
    const std::shared_ptr<VueHost> host = context();
    // Obtained before the change set is taken, so that a call without a library leaves the set
    // untouched.
    const std::shared_ptr<platform::ManagedObjectContext> moc = getMOC();
    if (!host || !moc)
        return QByteArrayLiteral("[]");
    const QSet<QString> taken = host->takeChanged();
    if (taken.isEmpty())
        return QByteArrayLiteral("[]");
    QVariantList uids;
    for (const QString &uid : taken)
        uids.append(uid);
    // The uids are wrapped in one QVariant because the single %@ takes the whole list as one
    // argument; passed bare, each uid would count as an argument of its own.
    const std::optional<QByteArray> body
        = recordsBody(*moc, QStringLiteral("uid IN %@"), {QVariant(uids)});
    if (!body) {
        host->restoreChanged(taken);
        return QByteArrayLiteral("[]");
    }
    return *body;
}

void PluginBridge::serve(const std::weak_ptr<VueHost> &weak,
                         const std::shared_ptr<AppRESTOperation> &operation, bool updates)
{
    std::optional<QByteArray> body;
    // The calling thread blocks until the block has run, so capturing the locals by reference is
    // sound.
    platform::MainThreadHandover::runAndWait([&] {
        const std::shared_ptr<VueHost> host = weak.lock();
        const std::shared_ptr<PluginBridge> plugin
            = host ? host->pluginOfType<PluginBridge>() : nullptr;
        if (!plugin)
            return;
        body = updates ? plugin->updatesBody() : plugin->allRecordsBody();
    });
    // No body means that the host or plugin has gone; an empty library answers "[]" and does not
    // come here.
    if (!body) {
        operation->responseError(QStringLiteral("No data found"), 404);
        return;
    }
    operation->responseData(*body);
}
