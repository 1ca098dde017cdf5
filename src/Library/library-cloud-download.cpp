// A library whose files are still in the cloud drive: the interface's download overlay, and
// the first sync round once it has ended. The round that found the missing files ended without
// syncing, so the round that follows the download is the library's first one: it reads the
// logs and only then makes the library ready.
#include "Database/Sync/sync-manager.h"
#include "Library/cloud-download-scan.h"
#include "Library/document-read-error.h"
#include "Library/library-errors.h"
#include "Library/library-interface.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/help-link.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/QebKit/qeb-queue.h"

bool QKFolvaraLibrary::needsCloudDownload() const
{
    if (m_cloudDownloadDone.load())
        return false;
    const std::optional<QUrl> url = fileURL();
    return url && vqDirectoryNeedsICloudDownload(*url);
}

void QKFolvaraLibrary::showCloudDownloadDialog()
{
    if (isClosing())
        return;
    const std::shared_ptr<LibraryUserInterface> ui = libraryUserInterface().get();
    if (!ui) {
        // Headless: nobody can wait with the user; the files come while the library is open.
        vqLog().warning(logPrefix() + QStringLiteral(" no interface for the iCloud download"));
        cloudDownloadFinished();
        return;
    }
    vqLog().user(QStringLiteral("Downloading iCloud files for library"), vqHelpLink(u"icloud"));
    if (!ui->showCloudDownload(*this)) {
        vqLog().error(logPrefix() + QStringLiteral(" no window controller for iCloud download"));
        vqPresentError(
            std::make_exception_ptr(DocumentReadError(DocumentReadError::Code::internalDatabase)));
        close();
    }
}

void QKFolvaraLibrary::cloudDownloadFinished()
{
    if (isClosing())
        return;
    vqLog().info(QStringLiteral("#lib iCloud download complete, finishing library load"));
    m_cloudDownloadDone.store(true);
    // The next operation is the first again: it syncs, finishes the window's loading and
    // posts the start-up notification, on which the library becomes ready.
    m_opCount.store(0);
    requestSync(QStringLiteral("iCloud download"), QStringLiteral("Initial setup"));
}

void QKFolvaraLibrary::cloudDownloadCancelled()
{
    vqLog().user(QStringLiteral("iCloud download cancelled, closing library"),
                 vqHelpLink(u"icloud"));
    vqLog().info(QStringLiteral("#lib iCloud download cancelled by user"));
    if (!isClosing())
        close();
}
