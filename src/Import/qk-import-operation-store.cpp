// The document's stored files, and the source file's move to the trash once they are safe.
#include "Database/Assets/asset-store.h"
#include "Database/CoreData/qk-private-managed-object-context.h"
#include "Database/Schema/document-schema.h"
#include "Import/import-error.h"
#include "Import/import-library.h"
#include "Import/qk-import-operation.h"
#include "Import/qk-import-session.h"
#include "Libs/Extensions/files.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Files/trash.h"
#include "Platform/Foundation/ut-type.h"
#include "Platform/QebKit/qeb-file-manager.h"
#include "Platform/QebKit/qeb-queue.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

// Counted from the moment the main queue starts the timer, not from the end of the import.
constexpr int trashDelayMs = 2000;

// Moves the file to the desktop trash, or else into ".FolvaraTrash" beside it.
void moveSourceToTrash(const QUrl &source)
{
    try {
        platform::trashItem(source);
        return;
    } catch (const std::exception &error) {
        vqLog().warning(QStringLiteral("#import Item at URL ") + source.toString()
                        + QStringLiteral(" has not been moved to trash, due to error: ")
                        + QString::fromUtf8(error.what()));
    }
    // The trash call can fail after the file has already gone; then there is nothing left to move.
    if (!vqIsExistingFile(source))
        return;
    vqLog().info(QStringLiteral("#import Trying to move to trash folder"));
    auto &files = platform::QebFileManager::defaultManager();
    // Removing the file name keeps the closing slash, so "/docs/a.pdf" becomes "/docs/" and
    // resolves to "/docs/.FolvaraTrash".
    const QUrl folder
        = source.adjusted(QUrl::RemoveFilename).resolved(QUrl(QStringLiteral(".FolvaraTrash")));
    // Without the folder the source stays where it is.
    if (!files.qkMakeDirs(folder)) {
        vqLog().warning(QStringLiteral("#import Was not able to create folder ")
                        + folder.toString());
        return;
    }
    vqLog().info(QStringLiteral("#import Moving to ") + folder.toString());
    files.qkMove(source,
                 QUrl::fromLocalFile(folder.toLocalFile() + QLatin1Char('/') + source.fileName()));
}

} // namespace

// The busy mark is cleared last, so a document whose storing throws is not shown as finished by
// this method.
void QKImportOperation::finishDocument()
{
    if (!m_doc)
        return;
    // An address that is already set stays, such as the one a mail brought along.
    onContext([&] {
        if (!m_context.isRemoteURL && !m_doc->urlString() && m_assetOriginal)
            m_doc->setUrlString(QUrl::fromLocalFile(*m_assetOriginal).toString());
    });
    storeAssets();
    onContext([&] { m_doc->setBusy(false); });
}

// Stores the PDF and, where the import converted something, the received bytes as a second asset.
// m_assetStored ends up true only if everything that had to be stored was, and
// scheduleTrashIfNeeded relies on that.
void QKImportOperation::storeAssets()
{
    const std::shared_ptr<ImportLibrary> library = m_library.lock();
    if (!library || !m_doc || !m_data)
        return;
    std::optional<QString> sourceName;
    if (m_assetOriginal)
        sourceName = vqGetLastPathComponent(*m_assetOriginal).value_or(*m_assetOriginal);
    QString name = sourceName.value_or(QStringLiteral("unnamed"));
    // The ending is tested without regard to case: "scan.png" becomes "scan.png.pdf", "Bill.PDF"
    // stays, and data without a file becomes "unnamed.pdf".
    if (!name.toLower().endsWith(QLatin1String(".pdf")))
        name += QStringLiteral(".pdf");

    const std::optional<QString> currentAsset = onContext([&] { return m_doc->asset(); });
    const std::optional<QString> asset = vqAssetStoreInLibrary(
        *library, *m_data, name, QStringLiteral("application/pdf"), currentAsset);
    // Without the library's copy the import has failed: the document is not kept without its
    // file, and the source is not moved away.
    if (!asset)
        throw ImportError(ImportError::Code::assetNotStored);
    onContext([&] { m_doc->setAsset(asset); });
    m_assetStored = true;
    vqLog().debug(QStringLiteral("#import originalUTI=")
                  + m_originalUTI.value_or(QStringLiteral("nil")) + QStringLiteral(" data=")
                  + (m_originalData ? QStringLiteral("exists") : QStringLiteral("nil"))
                  + QStringLiteral(", mime"));

    // A PDF that went through unchanged has equal bytes and needs no second asset; a converted
    // image, page or mail goes on.
    if (!m_originalUTI || !m_originalData || *m_originalData == *m_data)
        return;
    const std::optional<platform::UTType> type = platform::UTType::fromIdentifier(*m_originalUTI);
    const std::optional<QString> mime = type ? type->preferredMIMEType() : std::nullopt;
    const std::optional<QString> currentOriginal
        = onContext([&] { return m_doc->assetOriginal(); });
    const std::optional<QString> original
        = vqAssetStoreInLibrary(*library, *m_originalData, sourceName, mime, currentOriginal);
    // The source may go to the trash, so its own bytes must be in the library too.
    if (!original) {
        // Takes back the mark set after the PDF was stored, so the source cannot be moved away
        // while its own bytes are missing from the library.
        m_assetStored = false;
        throw ImportError(ImportError::Code::assetNotStored);
    }
    onContext([&] { m_doc->setAssetOriginal(original); });
}

// Must follow finishDocument, which sets m_assetStored; before that it does nothing.
void QKImportOperation::scheduleTrashIfNeeded()
{
    if (!importSession || !importSession->deleteAfterImport() || !m_assetOriginal || !m_assetStored)
        return;
    const QUrl source = QUrl::fromLocalFile(*m_assetOriginal);
    // The address is captured by value because the timer may fire after this operation is gone.
    // With the application object as its context, the move does not run once that object has been
    // destroyed, and the source then stays in place.
    platform::QebQueue::main(
        [source] {
            QTimer::singleShot(trashDelayMs, QCoreApplication::instance(),
                               [source] { moveSourceToTrash(source); });
        },
        true);
}
