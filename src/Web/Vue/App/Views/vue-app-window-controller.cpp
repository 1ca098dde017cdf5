/*
 * Puts the web application into a library window once that window's own library has data to show.
 * Two triggers lead to installContent(): the startup sync notification, and a queued call for a
 * library that is already ready at construction. Both can arrive, so installContent() accepts
 * repeats and does its work for the first one that finds a main view. Closing runs the other way:
 * the web view controller is cleaned up before the base window closes.
 */
#include "Web/Vue/App/Views/vue-app-window-controller.h"

#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/notification-names.h"
#include "Libs/LoggingCommon/logger.h"
#include "Web/Vue/App/Views/vue-view-controller.h"

#include <QCoreApplication>

VueAppWindowController::VueAppWindowController(std::shared_ptr<QKFolvaraLibrary> library)
    : QKFolvaraWindowController(library)
{
    // The library posts its first sync as the sender (the sync side of it).
    const VqSyncLibrary *own = library.get();
    const QPointer<VueAppWindowController> self(this);
    m_n.addObserver(NotificationName::vqDidFinishStartupSync,
                    platform::NotificationDelivery::onThreadOf(this),
                    [self, own](const platform::Notification &notification) {
                        // The raw library pointer is compared and not dereferenced, so the
                        // observer needs no share in the library.
                        if (self && notification.object == own)
                            self->installContent();
                    });
    // A ready library may have posted its sync before the observer existed. Queuing lets the
    // constructor finish before installContent() runs from the event loop.
    if (library && library->libraryState() == LibraryState::ready)
        QMetaObject::invokeMethod(
            this, [this] { installContent(); }, Qt::QueuedConnection);
}

VueAppWindowController::~VueAppWindowController()
{
    vqLog().info(QStringLiteral("#vue-win #deinit"));
    m_n.removeObservers();
}

void VueAppWindowController::loadMainViewController(const std::shared_ptr<QKFolvaraLibrary> &)
{
    // The web app comes with this library's own first sync (installContent).
}

void VueAppWindowController::finishLoading()
{
    QKFolvaraWindowController::finishLoading();
    // The page has its own search and tools.
    if (toolbar())
        toolbar()->hide();
}

void VueAppWindowController::prepareClose()
{
    if (m_vueViewController)
        m_vueViewController->performCleanup();
    QKFolvaraWindowController::prepareClose();
}

void VueAppWindowController::installContent()
{
    // Without a main view nothing is recorded, so a later trigger can still install the content.
    if (m_vueViewController || !mainView())
        return;
    const std::shared_ptr<QKFolvaraLibrary> lib = library();
    if (!lib) {
        vqLog().error(QStringLiteral("VueAppWindowController: library is not QKFolvaraLibrary"));
        return;
    }
    finishLoading();
    auto *controller = new VueViewController(lib);
    controller->didFinishInit();
    m_vueViewController = controller;
    mainView()->setViewController(controller);
    if (QWidget *view = controller->view())
        view->setFocus(Qt::OtherFocusReason);
}
