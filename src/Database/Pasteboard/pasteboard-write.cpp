/*
 * Offers documents on the clipboard as file promises and later turns such a promise into a real
 * file. writeDocuments queues background copies of the assets into the temporary folder, then
 * builds the providers through writers and writer and hands them over as mime data. When a promise
 * is to be written, writePromise takes the bytes from the library's storage through readAssetData
 * and falls back to the temporary copy. Both halves meet in the VqPasteboardItem and the library
 * that a provider carries, so writing a promise does not wait for the queued copies.
 */
#include "Database/Assets/asset-file-path.h"
#include "Database/Assets/asset-url.h"
#include "Database/CoreData/qk-private-managed-object-context.h"
#include "Database/Pasteboard/pasteboard-envelopes.h"
#include "Database/Pasteboard/pasteboard-helper.h"
#include "Database/Schema/asset-tmp-copies.h"
#include "Database/Schema/document-schema.h"
#include "Database/Storage/storage.h"
#include "Import/qk-import.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/checksum-text.h"
#include "Libs/Extensions/files.h"
#include "Libs/Extensions/read-only.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Files/atomic-write.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>

namespace {

const QString errorDomain = QStringLiteral("PasteboardHelper");

QString describe(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

// Logs a failed file operation and builds its error in one step, so each file failure in
// writePromise reports the same domain and code. The two failures without a file operation use
// errorDomain with -1 and -2 instead.
VqPromiseError failedWrite(const QString &fileName, const QString &reason)
{
    vqLog().warning(QStringLiteral("writePromiseTo: Failed to write ") + fileName
                    + QStringLiteral(": ") + reason);
    return {QStringLiteral("FileError"), 1, reason};
}

} // namespace

std::optional<VqPasteboardFilePromiseProvider>
PasteboardHelper::writer(const std::shared_ptr<DocumentSchema> &item,
                         const std::vector<std::shared_ptr<DocumentSchema>> &allItems,
                         const std::shared_ptr<QKFolvaraLibrary> &library)
{
    // A null library means the current one. The resolved library goes into the provider, so a
    // later change of the current library does not redirect the promise.
    const std::shared_ptr<QKFolvaraLibrary> lib
        = library ? library : QKFolvaraLibrary::currentLibrary();
    if (!lib) {
        vqLog().warning(QStringLiteral("writer: No current library"));
        return std::nullopt;
    }
    if (!item)
        return std::nullopt;
    VqPasteboardItem info;
    // This only computes where the copy would be. The file may not exist yet, so writePromise
    // checks for it before using it.
    info.tmpFileUrl = vqAssetPromisedFileUrl(*lib, *item);
    info.assetUrl = item->vqAsset();
    const QString promised = item->promisedFileName();
    // Only the last path component is offered as the name: "Letters/Bank.pdf" becomes "Bank.pdf".
    // If no component can be taken, the whole promised name is used.
    info.fileName = vqGetLastPathComponent(promised).value_or(QString());
    if (info.fileName.isEmpty())
        info.fileName = promised;
    // An empty allItems means that another provider carries the envelopes; r1 to r3 then keep
    // their initial values.
    if (!allItems.empty()) {
        VqPasteboardEnvelopes envelopes = vqPasteboardEnvelopes(allItems, *lib);
        info.r1 = std::move(envelopes.r1);
        info.r2 = std::move(envelopes.r2);
        info.r3 = std::move(envelopes.r3);
    }
    return VqPasteboardFilePromiseProvider(std::move(info), lib);
}

// Keeps the order of the documents but leaves out those for which writer answers nothing, so the
// result can be shorter than the input and its indexes need not match.
std::vector<VqPasteboardFilePromiseProvider>
PasteboardHelper::writers(const std::vector<std::shared_ptr<DocumentSchema>> &documents,
                          const std::shared_ptr<QKFolvaraLibrary> &library)
{
    std::vector<VqPasteboardFilePromiseProvider> result;
    result.reserve(documents.size());
    for (std::size_t i = 0; i < documents.size(); ++i) {
        // The envelopes describe the whole selection, so only the call for index 0 receives the
        // full list. With three documents, the calls for 1 and 2 pass an empty vector, and the
        // envelopes are not built three times.
        std::optional<VqPasteboardFilePromiseProvider> made
            = writer(documents[i], i == 0 ? documents : decltype(documents) {}, library);
        if (made)
            result.push_back(std::move(*made));
    }
    return result;
}

void PasteboardHelper::writeDocuments(const std::vector<std::shared_ptr<DocumentSchema>> &documents,
                                      QClipboard *clipboard,
                                      const std::shared_ptr<QKFolvaraLibrary> &library)
{
    // The library is resolved here for the copies alone. writers gets the argument as it came, and
    // writer repeats the fallback for each document.
    const std::shared_ptr<QKFolvaraLibrary> lib
        = library ? library : QKFolvaraLibrary::currentLibrary();
    if (lib)
        scheduleTemporaryAssetCopies(documents, lib);
    // Built even when no provider could be made; the clipboard then receives mime data with an
    // empty list, which replaces its former content.
    auto *data = new VqPasteboardMimeData(writers(documents, library));
    // QClipboard::setMimeData takes ownership of the object, so it must not be deleted after that
    // call. Without a clipboard nobody else owns it and it is freed here.
    if (clipboard)
        clipboard->setMimeData(data);
    else
        delete data;
}

QString PasteboardHelper::fileNameForPromise(const VqPasteboardFilePromiseProvider &provider)
{
    return provider.userInfo() ? provider.userInfo()->fileName : QStringLiteral("Untitled");
}

// Answers nothing on success and an error otherwise. Sources are tried in a fixed order: the
// stored asset with its checksum verified, then the temporary copy.
std::optional<VqPromiseError>
PasteboardHelper::writePromise(const VqPasteboardFilePromiseProvider &provider,
                               const QUrl &destination)
{
    if (!provider.userInfo()) {
        vqLog().warning(QStringLiteral("writePromiseTo: No userInfo found"));
        return VqPromiseError {errorDomain, -1, QStringLiteral("No pasteboard item data")};
    }
    const VqPasteboardItem &item = *provider.userInfo();
    const QString path = destination.toLocalFile();
    // The old file has to go first because QFile::copy below refuses to overwrite an existing one.
    // A failed removal ends the attempt before any source is read.
    if (QFileInfo::exists(path) && !QFile::remove(path))
        return failedWrite(item.fileName, QStringLiteral("Could not remove ") + path);

    const std::shared_ptr<QKFolvaraLibrary> library = provider.library();
    // Stays empty when the item has no asset, the provider has no library or readAssetData fails
    // for whatever reason; each of these leads on to the temporary copy.
    const std::optional<QByteArray> stored
        = item.assetUrl && library ? readAssetData(*item.assetUrl, *library) : std::nullopt;
    if (stored) {
        try {
            platform::writeFileAtomically(path, *stored);
        } catch (const std::exception &error) {
            // A failed write ends the promise here. The temporary copy replaces missing data, not
            // a destination that cannot be written.
            return failedWrite(item.fileName, describe(error));
        }
        vqSetReadOnly(destination, false);
        vqLog().info(QStringLiteral("writePromiseTo: Successfully wrote ") + item.fileName
                     + QStringLiteral(" from asset data"));
        return std::nullopt;
    }
    if (item.tmpFileUrl && vqIsExistingFile(*item.tmpFileUrl)) {
        QFile copy(item.tmpFileUrl->toLocalFile());
        if (!copy.copy(path))
            return failedWrite(item.fileName, copy.errorString());
        // QFile::copy also copies the permissions of its source, so a read-only cached file would
        // otherwise give the receiver a read-only one.
        vqSetReadOnly(destination, false);
        vqLog().info(QStringLiteral("writePromiseTo: Successfully copied ") + item.fileName
                     + QStringLiteral(" from cached file"));
        return std::nullopt;
    }
    vqLog().warning(QStringLiteral("writePromiseTo: No data source available for ")
                    + item.fileName);
    return VqPromiseError {errorDomain, -2, QStringLiteral("No data source available")};
}

// Resolves the asset URL to a storage path, reads it and accepts the bytes only if they match the
// checksum from the URL. Each failure, thrown or not, comes back as nothing, so that writePromise
// can try its other source.
std::optional<QByteArray> PasteboardHelper::readAssetData(const QString &assetUrl,
                                                          QKFolvaraLibrary &library)
{
    const std::optional<AssetInfo> info = assetInfoFromAssetUrl(assetUrl);
    if (!info)
        return std::nullopt;
    const std::shared_ptr<VqStorage> storage = library.storage();
    const std::optional<QStringList> path
        = vqAssetFilePath(storage.get(), info->clientId, info->index);
    if (!path)
        return std::nullopt;
    std::optional<QByteArray> data;
    try {
        data = storage->read(*path);
    } catch (const std::exception &error) {
        vqLog().warning(QStringLiteral("readAssetData: Failed to read ") + assetUrl
                        + QStringLiteral(": ") + describe(error));
        return std::nullopt;
    }
    if (!data) {
        vqLog().warning(QStringLiteral("readAssetData: No data found for ") + assetUrl);
        return std::nullopt;
    }
    if (!verifyChecksum(*data, info->checksum)) {
        vqLog().warning(QStringLiteral("readAssetData: Checksum mismatch for ") + assetUrl);
        return std::nullopt;
    }
    return data;
}

// Queues one operation for each document that has a uid and at least one asset. The facts needed
// later are read here, from the caller's record; the operation gets plain values and fetches its
// own record.
void PasteboardHelper::scheduleTemporaryAssetCopies(
    const std::vector<std::shared_ptr<DocumentSchema>> &documents,
    const std::shared_ptr<QKFolvaraLibrary> &library)
{
    if (!library)
        return;
    for (const std::shared_ptr<DocumentSchema> &document : documents) {
        const std::shared_ptr<QKImport> module = library->importModule();
        // Without an import module there is no queue for the remaining documents either, so the
        // loop ends instead of skipping one entry.
        if (!module)
            return;
        if (!document)
            continue;
        const std::optional<QString> uid = document->uid();
        const bool hasAsset = document->vqAsset().has_value();
        const bool hasOriginal = document->vqAssetOriginal().has_value();
        if (!uid || (!hasAsset && !hasOriginal))
            continue;
        // The operation may run much later. A weak reference keeps a waiting operation from
        // holding the library open, and the lock inside it finds out whether the library is still
        // there.
        const std::weak_ptr<QKFolvaraLibrary> weak = library;
        module->importQueue().addOperation([weak, uid, hasAsset, hasOriginal] {
            const std::shared_ptr<QKFolvaraLibrary> lib = weak.lock();
            // A library that is closing still exists and can be locked, so its state is checked
            // too before a context is created on it.
            if (!lib || lib->libraryState() == LibraryState::closing
                || lib->libraryState() == LibraryState::closed)
                return;
            const std::shared_ptr<platform::ManagedObjectContext> main = lib->mainContext();
            if (!main)
                return;
            const auto moc = vqCreatePrivateContext(main);
            moc->performAndWait([&] {
                // Managed objects belong to the queue of their context, so the document is fetched
                // again by uid in the private context. The lookup skips deleted records: a
                // document deleted since the scheduling gets no copies.
                if (const auto live = vqGetRecord<DocumentSchema>(moc.get(), uid)) {
                    if (hasAsset)
                        vqAssetCopyToTmpFolder(*lib, *live);
                    if (hasOriginal)
                        vqAssetOriginalCopyToTmpFolder(*lib, *live);
                }
                // Drops the fetched objects from the private context. The record's variable has
                // already gone out of scope here, so nothing in this block uses it after the
                // reset.
                moc->reset();
            });
        });
    }
}
