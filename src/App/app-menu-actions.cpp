// The menu-facing half of CocoaAppDelegate: the scanner window and its scans, the user's
// answers to notifications, the update checks and the application's deactivation.
#include "App/app-import-hooks.h"
#include "App/cocoa-app-delegate.h"
#include "App/updater.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/notification-names.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Foundation/notification-center.h"
#include "Platform/Foundation/user-defaults.h"
#include "Platform/Notify/notification-content.h"
#include "Platform/QebKit/qeb-queue.h"

namespace {

// A local static exists from the first call on, whatever the order in which other statics are set
// up. The reference lets the setter assign to the same object that showScannerWindow() reads.
CocoaAppDelegate::ScannerWindowFactory &scannerWindowFactory()
{
    static CocoaAppDelegate::ScannerWindowFactory factory;
    return factory;
}

} // namespace

// A window already made stays as it is; the new factory is used the next time showScannerWindow()
// has none.
void CocoaAppDelegate::setScannerWindowFactory(ScannerWindowFactory factory)
{
    scannerWindowFactory() = std::move(factory);
}

void CocoaAppDelegate::doImportFromScannerWithFileMode()
{
    showScannerWindow(true);
}

void CocoaAppDelegate::doImportFromScanner()
{
    showScannerWindow(false);
}

// The stored default, not the window, tells which mode the open window was made for. Say it was
// opened with false and true is asked for: the values differ, the window is closed and dropped,
// true is stored and the factory makes a new one. Asking for true again finds equal values and
// shows the same window.
void CocoaAppDelegate::showScannerWindow(bool showFileType)
{
    // The window is made for one mode: another mode needs a new one.
    if (defaults().boolValue(scannerShowFileTypeKey) != showFileType && m_scannerWindow) {
        m_scannerWindow->closeWindow();
        m_scannerWindow.reset();
    }
    // Stored before the factory runs, so the setting already matches the new window while that is
    // being made.
    defaults().set(scannerShowFileTypeKey, showFileType);
    defaults().synchronize();
    if (!m_scannerWindow) {
        if (!scannerWindowFactory()) {
            vqLog().warning(QStringLiteral("#scan There is no scanner window"));
            return;
        }
        m_scannerWindow = scannerWindowFactory()(*this, showFileType);
    }
    // The factory may hand back no window; the next call then tries again.
    if (m_scannerWindow)
        m_scannerWindow->showWindow();
}

// Takes the current library, else the last active document; the cast gives null when that is no
// library. A call from another thread is only logged and still carried out.
void CocoaAppDelegate::handleScanData(const QByteArray &data)
{
    if (!platform::QebQueue::isMain())
        vqLog().warning(QStringLiteral("Code running outside of main thread."));
    std::shared_ptr<QKFolvaraLibrary> library = QKFolvaraLibrary::currentLibrary();
    if (!library)
        library = std::dynamic_pointer_cast<QKFolvaraLibrary>(lastActiveDocument());
    // No untitled library is ever made: without one the scan has nowhere to go.
    if (!library || !library->importModule()) {
        vqLog().warning(QStringLiteral("#scan No library for the scanned data; dropped"));
        return;
    }
    // The URL list stays empty, which makes addImport() take the bytes. Manual mode keeps its
    // default, true.
    QKOpenedImportRequest request;
    request.data = data;
    request.uti = QStringLiteral("public.png");
    appImportHooks()->addImport(*library, request);
}

void CocoaAppDelegate::handleNotificationResponse(const platform::NotificationResponse &response)
{
    // A response without a uid gives an empty string here, which leads to the recent documents
    // below. The block holds its own copy of the text, so it does not depend on `response` still
    // existing when it runs.
    const QString uid = response.userInfo.value(QStringLiteral("uid")).toString();
    openDefaultDocumentAndDisplay(true, [uid] {
        platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
        if (!uid.isEmpty())
            center.post(NotificationName::vqShouldSelectDocumentByUID, nullptr,
                        {{QStringLiteral("object"), uid}});
        else
            center.post(NotificationName::vqShouldSelectTreeNode, nullptr,
                        {{QStringLiteral("object"), QStringLiteral("filter/recent")}});
    });
}

void CocoaAppDelegate::applicationWillResignActive()
{
    vqLog().debug(QStringLiteral("applicationWillResignActive"));
    // Posted without an object, so it names no particular document to save.
    platform::NotificationCenter::defaultCenter().post(NotificationName::vqShouldSaveDocument);
}

void CocoaAppDelegate::menuWillOpen()
{
    // Continuity camera has no counterpart here: opening a menu only notes it.
    vqLog().debug(QStringLiteral("Menu will open"));
}

void CocoaAppDelegate::checkForUpdates()
{
    // shared() can give null; the command then does nothing.
    if (Updater *updater = Updater::shared())
        updater->vqCheckForUpdates();
}

void CocoaAppDelegate::checkForBetaUpdates()
{
    if (Updater *updater = Updater::shared())
        updater->vqCheckForBetaUpdates();
}
