/*
 * Writes a reduced copy of an open library to a new place and tells the user how it went.
 * createStrippedCopy checks that the source can still be read and calls vqWriteStrippedCopy, which
 * hands vqWriteNewLibrary a callback. That callback receives the new library's storage and client
 * id, reads the present records, passes document files through copyFile and returns the changes to
 * write. One file counter and one StrippedCopyResult are shared along this path, so numbers,
 * rewritten URLs and reported counts come from the same pass.
 */
#include "Database/Create/stripped-copy.h"

#include "Database/Assets/asset-info.h"
#include "Database/Assets/asset-url.h"
#include "Database/CoreData/context-helpers.h"
#include "Database/CoreData/qk-private-managed-object-context.h"
#include "Database/Create/library-copy-error.h"
#include "Database/Create/new-library.h"
#include "Database/Schema/base-schema.h"
#include "Database/Schema/document-schema.h"
#include "Database/Storage/numbered-file-path.h"
#include "Database/Storage/storage.h"
#include "Import/library-opener.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/help-link.h"
#include "Libs/Extensions/localization.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/QebKit/qeb-queue.h"
#include "Platform/QebKit/qk-alert.h"
#include "Platform/Store/predicate.h"

namespace {

// Copies one file of a document under the next number of the new client; the new asset URL,
// or none when the file cannot be had or written.
std::optional<QString> copyFile(DocumentSchema &document, const std::optional<QString> &assetUrl,
                                VqStorage &storage, const QString &clientId, qint64 &nextNumber)
{
    std::optional<AssetInfo> info = assetInfoFromAssetUrl(assetUrl);
    if (!info || info->clientId.isEmpty())
        return std::nullopt;
    const std::optional<QByteArray> bytes = document.vqAssetToData(assetUrl, false);
    if (!bytes)
        return std::nullopt;
    // Only the client and the number change; the rest of the info carries over into the new URL.
    info->clientId = clientId;
    info->index = nextNumber;
    try {
        storage.write(*bytes,
                      *vqNumberedFilePath(QStringLiteral("assets"), clientId, nextNumber,
                                          storage.fileExtension()),
                      VqStorage::WriteMode::createNew);
    } catch (const std::exception &error) {
        // Both call sites pass a URL they have checked, so it can be dereferenced here. A failed
        // write costs this one file, not the whole copy.
        vqLog().warning(QStringLiteral("Stripped copy: could not write ") + *assetUrl
                        + QStringLiteral(": ") + QString::fromUtf8(error.what()));
        return std::nullopt;
    }
    // Counts up only after a successful write, so the numbers have no gaps: if the file for number
    // 3 fails, the next file tries 3 again.
    ++nextNumber;
    return assetUrlFromAssetInfo(*info);
}

} // namespace

StrippedCopyResult vqWriteStrippedCopy(QKFolvaraLibrary &library, const QUrl &at,
                                       bool stripOriginalAssets, std::optional<QString> password)
{
    const std::shared_ptr<platform::ManagedObjectContext> moc = library.mainContext();
    if (!moc)
        throw VqLibraryCopyError(VqLibraryCopyError::Code::storageMissing,
                                 QStringLiteral("The library has no database"));
    // A context of its own lets reset() discard what the copy loaded without touching the objects
    // the main context holds.
    const std::shared_ptr<QKPrivateManagedObjectContext> context = vqCreatePrivateContext(moc);
    StrippedCopyResult result;
    const auto records = [&](VqStorage &storage, const QString &clientId) {
        QVariantList changes;
        qint64 nextNumber = 0;
        const std::vector<platform::ManagedObjectPtr> fetched
            = vqFetch(*context, BaseSchema::entityName.toString(),
                      platform::Predicate::fromFormat(u"(deleted_ <> TRUE)", {}));
        context->performAndWait([&] {
            for (const platform::ManagedObjectPtr &object : fetched) {
                const auto record = std::dynamic_pointer_cast<BaseSchema>(object);
                std::optional<QVariantMap> change = record ? record->toJsonRecord() : std::nullopt;
                // Skips objects that are no BaseSchema, kinds without a change form and records
                // with nothing to write, so the record count covers only what is carried.
                if (!change || change->isEmpty())
                    continue;
                if (const auto document = std::dynamic_pointer_cast<DocumentSchema>(record)) {
                    const std::optional<QString> file = document->vqAsset();
                    const std::optional<QString> original = document->vqAssetOriginal();
                    // Both references come out first, because they name files under the old
                    // client. Each goes back in only as the new URL of a file that was copied.
                    change->remove(QStringLiteral("asset"));
                    change->remove(QStringLiteral("assetOriginal"));
                    if (file) {
                        if (const auto url
                            = copyFile(*document, file, storage, clientId, nextNumber))
                            change->insert(QStringLiteral("asset"), *url);
                        else
                            ++result.droppedFiles;
                    }
                    // An original left out on request is not counted as dropped. A document with a
                    // file and an original takes numbers 0 and 1, so the next document's file gets
                    // 2; with stripOriginalAssets it gets 1.
                    if (original && !stripOriginalAssets) {
                        if (const auto url
                            = copyFile(*document, original, storage, clientId, nextNumber))
                            change->insert(QStringLiteral("assetOriginal"), *url);
                        else
                            ++result.droppedFiles;
                    }
                }
                changes.append(*change);
            }
        });
        result.records = changes.size();
        // Numbering began at 0, so the next free number equals the count of files written: after
        // 0, 1 and 2 it is 3.
        result.copiedFiles = nextNumber;
        return changes;
    };
    try {
        vqWriteNewLibrary(at, records, std::move(password));
    } catch (...) {
        // A failure resets the context just as success does, then passes the exception on
        // unchanged.
        context->performAndWait([&] { context->reset(); });
        throw;
    }
    context->performAndWait([&] { context->reset(); });
    return result;
}

void createStrippedCopy(const std::weak_ptr<QKFolvaraLibrary> &weakLibrary, const QUrl &at,
                        bool openAfter, bool stripOriginalAssets,
                        const std::optional<QString> &password)
{
    // The shared pointer keeps the library alive until the copy and its report are done.
    const std::shared_ptr<QKFolvaraLibrary> library = weakLibrary.lock();
    if (!library)
        return;
    if (library->isClosing()) {
        vqLog().info(library->logPrefix()
                     + QStringLiteral(" createStrippedCopy aborted: library is closing"));
        return;
    }
    if (!library->mainContext()) {
        vqLog().warning(QStringLiteral("MOC is nil, cannot create stripped copy"));
        return;
    }
    StrippedCopyResult result;
    try {
        result = vqWriteStrippedCopy(*library, at, stripOriginalAssets, password);
    } catch (const std::exception &error) {
        // vqWriteNewLibrary has logged it; the user hears of it too, and nothing is opened.
        const QString message = QString::fromUtf8(error.what());
        // This job runs on the import queue, so the alert is handed to the main queue. The lambda
        // owns its copy of the text, as the exception ends with this block.
        platform::QebQueue::main(
            [message] {
                platform::QKAlert::show(
                    vqLocalized(QStringLiteral("library.copy.stripped.error.title")), message);
            },
            true);
        return;
    }
    vqLog().user(QStringLiteral("Copy library: Copied %1 record(s) and %2 file(s).")
                     .arg(result.records)
                     .arg(result.copiedFiles));
    // A copy that lacks some files still counts as a success, so it is opened before the dropped
    // files are reported.
    if (openAfter)
        vqOpenLibraryLater(at);
    if (result.droppedFiles > 0) {
        vqLog().userWarn(QStringLiteral("Copy library: %1 document file(s) could not be read and "
                                        "were left out.")
                             .arg(result.droppedFiles),
                         vqHelpLink(u"errnotfound"));
        const qint64 dropped = result.droppedFiles;
        platform::QebQueue::main(
            [dropped] {
                platform::QKAlert::show(
                    vqLocalized(QStringLiteral("library.copy.stripped.dropped.title")),
                    vqLocalizedFormat(QStringLiteral("library.copy.stripped.dropped.message"),
                                      {dropped}));
            },
            true);
    }
}
