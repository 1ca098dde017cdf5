/*
 * Puts the library's questions to the user: a modal critical alert, and two overlays set into the
 * loading overlay of the library's window. Each overlay request first finds that window, then
 * creates a view controller, gives it closures and hands it over. The closures lock the library
 * when they run; if it has gone, they log that and deal with the window alone. A password request
 * that can't be shown ends with an error and a closed library, while a download that can't be
 * shown is answered with false.
 */
#include "App/Views/qk-library-user-interface.h"

#include "App/cocoa-app-delegate.h"
#include "Library/Views/qk-folvara-window-controller.h"
#include "Library/Views/vq-icloud-download-view-controller.h"
#include "Library/Views/vq-unlock-view-controller.h"
#include "Library/document-read-error.h"
#include "Library/library-errors.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/notification-names.h"
#include "Libs/LoggingCommon/logger.h"
#include "Libs/UI/Views/qk-window.h"
#include "Libs/UI/Views/vq-view.h"
#include "Platform/Foundation/notification-center.h"
#include "Platform/QebKit/qeb-queue.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

// Looks at the first window controller alone. The answer is null for a library without
// controllers, for a controller of another class and for one without a loading overlay, so callers
// may use loadingOverlay() without testing it again.
QKFolvaraWindowController *libraryWindow(QKFolvaraLibrary &library)
{
    if (library.windowControllers().empty())
        return nullptr;
    auto *window
        = dynamic_cast<QKFolvaraWindowController *>(library.windowControllers().front().get());
    return window && window->loadingOverlay() ? window : nullptr;
}

// The text in `what` goes to the log only, after the library's prefix; the user is shown the same
// internalDatabase error whatever the cause. Closing comes last, as the library is still needed
// for the prefix.
void presentAndClose(QKFolvaraLibrary &library, const QString &what)
{
    vqLog().error(library.logPrefix() + what);
    vqPresentError(
        std::make_exception_ptr(DocumentReadError(DocumentReadError::Code::internalDatabase)));
    library.close();
}

void closeWindowOf(const QPointer<QKFolvaraWindowController> &window)
{
    if (window && window->window())
        window->window()->close();
}

// An overlay's cancel: the library answers it while it exists; once it has gone, only its
// window is left to close.
std::function<void()> cancelHandler(const std::weak_ptr<QKFolvaraLibrary> &weak,
                                    const QPointer<QKFolvaraWindowController> &window,
                                    void (QKFolvaraLibrary::*cancel)(), const QString &whileGone)
{
    return [weak, window, cancel, whileGone] {
        // The locked pointer keeps the library alive until the cancel method has returned, even if
        // that method lets go of other references.
        if (const auto self = weak.lock()) {
            ((*self).*cancel)();
            return;
        }
        vqLog().warning(whileGone);
        closeWindowOf(window);
    };
}

} // namespace

// Answers the index of the clicked button in `buttons`: with two texts, the second gives 1. The
// first button has the accept role and the others the reject role. An empty list gets an OK
// button, which answers 0.
int QKLibraryUserInterface::runCriticalAlert(const QString &title, const QString &message,
                                             const QStringList &buttons)
{
    QMessageBox alert(QMessageBox::Critical, title, title);
    alert.setInformativeText(message);
    QList<QAbstractButton *> added;
    for (const QString &text : buttons)
        added.append(alert.addButton(
            text, added.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    if (added.isEmpty())
        added.append(alert.addButton(QMessageBox::Ok));
    alert.exec();
    // indexOf() gives -1 when the clicked button is not among those added; that is answered as 0,
    // like the first button.
    return std::max<int>(0, int(added.indexOf(alert.clickedButton())));
}

void QKLibraryUserInterface::askForPassword(QKFolvaraLibrary &library)
{
    vqLog().user(QStringLiteral("Library is encrypted, requesting password"));
    vqLog().info(library.logPrefix() + QStringLiteral(" unlock library requested"));
    QKFolvaraWindowController *window = libraryWindow(library);
    if (!window) {
        presentAndClose(library, QStringLiteral(" no window controller for unlock"));
        return;
    }
    // Read before the controller is created, so both early exits leave nothing to delete.
    const std::optional<SyncEncryptionInfo> encryption = library.pendingEncryption();
    if (!encryption) {
        presentAndClose(library, QStringLiteral(" no pending encryption for unlock"));
        return;
    }
    auto *controller = new VqUnlockViewController;
    const std::weak_ptr<QKFolvaraLibrary> weak = library.sharedLibrary();
    const QPointer<QKFolvaraWindowController> weakWindow(window);
    const SyncEncryptionInfo record = *encryption;
    // The closure owns a copy of the encryption record, so an attempt uses the record read when
    // the overlay was made. Its result tells the overlay whether the password unlocked the
    // library.
    controller->onUnlock = [weak, weakWindow, record](const QString &password) {
        std::shared_ptr<QKFolvaraLibrary> self = weak.lock();
        if (!self) {
            vqLog().error(QStringLiteral("#lib Library released during unlock attempt"));
            platform::QebQueue::main([weakWindow] { closeWindowOf(weakWindow); }, true);
            return false;
        }
        // Kept in a local because the next statement moves `self` away.
        const bool unlocked = self->unlockWithPassword(password, record);
        // The last reference, if it is this one, goes on the main thread with the library.
        platform::QebQueue::main([self = std::move(self)] {}, true);
        return unlocked;
    };
    // Wraps the shared cancel handler to log the user's choice first, whether or not the library
    // still exists.
    controller->onCancel
        = [cancel = cancelHandler(weak, weakWindow, &QKFolvaraLibrary::cancelUnlock,
                                  QStringLiteral("#lib Library released during unlock cancel, "
                                                 "closing window"))] {
              vqLog().user(QStringLiteral("Library unlock cancelled by user"));
              vqLog().info(QStringLiteral("#lib unlock cancelled by user"));
              cancel();
          };
    vqLog().info(QStringLiteral("#startup Show password overlay"));
    window->loadingOverlay()->setViewController(controller);
}

bool QKLibraryUserInterface::showCloudDownload(QKFolvaraLibrary &library)
{
    QKFolvaraWindowController *window = libraryWindow(library);
    const std::optional<QUrl> folder = library.fileURL();
    if (!window || !folder)
        return false;
    auto *controller = new VqICloudDownloadViewController;
    // The waits are handed over before startDownload() runs; a later setDownloadWaits() counts for
    // the next overlay.
    controller->setWaits(m_downloadTimeout, m_downloadPoll);
    const std::weak_ptr<QKFolvaraLibrary> weak = library.sharedLibrary();
    const QPointer<QKFolvaraWindowController> weakWindow(window);
    controller->onComplete = [weak, weakWindow] {
        // A later turn: the overlay that reports its end is removed by what follows.
        QTimer::singleShot(0, qApp, [weak, weakWindow] {
            // A living library takes over from here; the steps below stand in for it once it has
            // gone.
            if (const auto self = weak.lock()) {
                self->cloudDownloadFinished();
                return;
            }
            if (weakWindow) {
                vqLog().warning(QStringLiteral(
                    "#lib Library released during iCloud download, removing overlay"));
                weakWindow->finishLoading();
            }
            // Outside the window test on purpose of order: the notification is posted even if the
            // window went together with the library.
            platform::NotificationCenter::defaultCenter().post(
                NotificationName::vqDidFinishStartupSync);
        });
    };
    controller->onCancel = cancelHandler(
        weak, weakWindow, &QKFolvaraLibrary::cloudDownloadCancelled,
        QStringLiteral("#lib Library released during iCloud download cancel, closing window"));
    vqLog().info(QStringLiteral("#startup Show download overlay"));
    window->loadingOverlay()->setViewController(controller);
    const QPointer<VqICloudDownloadViewController> started(controller);
    const QUrl url = *folder;
    // The start waits for the event loop, so the overlay is in place and this method has answered
    // true before the download can report anything. With the controller as context, the timer is
    // dropped if the overlay is destroyed first.
    QTimer::singleShot(0, controller, [started, url] {
        if (started)
            started->startDownload(url);
    });
    return true;
}

void QKLibraryUserInterface::openLibraryAt(const QUrl &url)
{
    if (CocoaAppDelegate *delegate = CocoaAppDelegate::shared())
        delegate->openDocumentAtUrl(url);
}
