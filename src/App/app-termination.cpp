// Quitting: every library closes in its own bounded way, the application's own clipboard
// contents and temporary folders go, and the defaults are written.
#include "App/qk-app-delegate.h"
#include "Libs/Extensions/pasteboard-types.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Foundation/user-defaults.h"
#include "Platform/QebKit/qeb-file-manager.h"
#include "Settings/UserDefaults/user-defaults-shared.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>

// Closes the documents before the cleanup: closing may still save, and the cleanup takes folders
// away and writes the defaults for the last time.
void QKAppDelegate::handleApplicationShouldTerminate()
{
    if (m_terminated)
        return;
    // Set before the work starts, so a second request that arrives while the documents are closing
    // returns at once as well.
    m_terminated = true;
    vqLog().info(QStringLiteral("handleApplicationShouldTerminate: Starting termination process"));
    // Removed before the documents close, so that windows becoming key meanwhile no longer reach
    // the observer. The reset marks the handle as used up, which keeps it from being removed
    // twice.
    if (m_keyObserver) {
        platform::NotificationCenter::defaultCenter().removeObserver(m_keyObserver);
        m_keyObserver.reset();
    }
    closeAllDocumentsSynchronously();
    performTerminationCleanup();
    vqLog().info(QStringLiteral("handleApplicationShouldTerminate: Termination process completed"));
}

// Saves each edited document and closes all of them, one after the other; the call returns when
// the last close has.
void QKAppDelegate::closeAllDocumentsSynchronously()
{
    // A copy: each close leaves the controller's list.
    const std::vector<std::shared_ptr<platform::Document>> documents
        = documentController().documents();
    vqLog().info(QStringLiteral("closeAllDocumentsSynchronously: Closing %1 document(s)")
                     .arg(documents.size()));
    for (const std::shared_ptr<platform::Document> &document : documents) {
        if (document->isDocumentEdited()) {
            vqLog().info(QStringLiteral(
                "closeAllDocumentsSynchronously: Saving document with unsaved changes"));
            // A save that throws is logged and the loop goes on: this document is still closed and
            // the ones after it get their turn.
            try {
                document->saveDocument();
            } catch (const std::exception &error) {
                vqLog().warning(QStringLiteral("closeAllDocumentsSynchronously: save failed: ")
                                + QString::fromUtf8(error.what()));
            }
        }
        // Each wait of a library's close (imports, sync, writes) has its bound, so running
        // imports cannot hold the quit.
        document->close();
    }
    vqLog().info(QStringLiteral("closeAllDocumentsSynchronously: All documents closed"));
}

// The tmp folder goes at every quit, the data folder only when the user's setting asks for it. The
// defaults are written at the end, so whatever the earlier steps changed in them is included.
void QKAppDelegate::performTerminationCleanup()
{
    vqLog().info(QStringLiteral("performTerminationCleanup: Starting cleanup"));
    clearPasteboards();
    platform::QebFileManager &files = platform::QebFileManager::defaultManager();
    const QString support = files.qkPrivateApplicationSupportFolder().toLocalFile();
    removeDirectory(support + QStringLiteral("/tmp"));
    if (defaults().boolValue(DefaultsKey::tempFolderCleanup)) {
        vqLog().info(QStringLiteral(
            "performTerminationCleanup: Cleaning up data folder (tempFolderCleanup enabled)"));
        removeDirectory(support + QStringLiteral("/data"));
    }
    files.qkDestroyPrivateTempFolder();
    defaults().synchronize();
    vqLog().info(QStringLiteral("performTerminationCleanup: Cleanup completed"));
}

// Judges by the formats on offer and does not read the contents; one of the three types is enough.
// An empty clipboard gives false, so there is nothing to clear.
bool QKAppDelegate::pasteboardContainsOwnData(const QClipboard &clipboard)
{
    const QMimeData *data = clipboard.mimeData(QClipboard::Clipboard);
    if (!data || data->formats().isEmpty())
        return false;
    for (const QString &type :
         {PasteboardType::vqFolvara, PasteboardType::vqFolvara2, PasteboardType::vqFolvara3}) {
        if (data->hasFormat(type))
            return true;
    }
    return false;
}

void QKAppDelegate::clearPasteboards()
{
    // Only a GUI application has a clipboard; drags end with their drop on this platform.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Text copied in another application stays on the clipboard after the quit. Only the clipboard
    // mode is tested and cleared, not the separate mouse selection that X11 has.
    if (clipboard && pasteboardContainsOwnData(*clipboard)) {
        clipboard->clear(QClipboard::Clipboard);
        vqLog().info(
            QStringLiteral("clearPasteboards: Cleared general pasteboard (contained our data)"));
    }
}

// A folder that does not exist is a normal case and is noted as information.
void QKAppDelegate::removeDirectory(const QString &path)
{
    QDir folder(path);
    if (!folder.exists()) {
        vqLog().info(QStringLiteral("removeDirectory: Folder does not exist at ") + path);
        return;
    }
    // removeRecursively() goes on past an entry it cannot delete and returns false at the end, so
    // after the warning the folder may be partly emptied.
    if (folder.removeRecursively())
        vqLog().info(QStringLiteral("removeDirectory: Removed folder at ") + path);
    else
        vqLog().warning(QStringLiteral("removeDirectory: Error removing folder at %1: %2")
                            .arg(path, QStringLiteral("not every entry could be removed")));
}
