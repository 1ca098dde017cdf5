/*
 * Links a window with its controller in both directions, and answers for the window's library
 * through that link. Either setter may be called first: each stores its own pointer and then calls
 * the other side only if that does not point back yet, so the mutual calls end after one round.
 * The rest prepares a loaded layout's texts and ends editing on close.
 */
#include "Libs/UI/Views/qk-window.h"

#include "Libs/LoggingCommon/logger.h"
#include "Libs/UI/Views/qk-window-controller.h"
#include "Libs/UI/Views/ui-localize.h"
#include "Libs/UI/Views/view-helpers.h"
#include "Libs/UI/current-library.h"
#include "Libs/UI/localize-text.h"

#include <QCloseEvent>
#include <QToolBar>

void QKWindowController::setWindow(QKWindow *window)
{
    // Stored before the call below, so that setWindowController finds this link in place and does
    // not call back.
    m_window = window;
    if (window && window->windowController() != this)
        window->setWindowController(this);
}

QKWindow::QKWindow(QWidget *parent) : QMainWindow(parent) { }

void QKWindow::setWindowController(QObject *controller)
{
    m_controller = controller;
    if (auto *windowController = qobject_cast<QKWindowController *>(controller);
        windowController && windowController->window() != this)
        windowController->setWindow(this);
}

std::shared_ptr<QKFolvaraLibrary> QKWindow::library() const
{
    const auto *aware = dynamic_cast<const QKLibraryAware *>(m_controller.data());
    if (!aware)
        return vqCurrentLibrary();
    std::shared_ptr<QKFolvaraLibrary> own = aware->library();
    if (!own)
        return nullptr;
    const std::shared_ptr<QKFolvaraLibrary> current = vqCurrentLibrary();
    if (own != current) {
        vqLog().warning(QStringLiteral("Library %1 not found in %2. Instead %3")
                            .arg(vqLibraryDescription(own.get()),
                                 m_controller->metaObject()->className(),
                                 vqLibraryDescription(current.get())));
    }
    return own;
}

void QKWindow::awakeFromLayout()
{
    setWindowTitle(vqLocalize(windowTitle()));
    vqLocalizeObject(this);
}

void QKWindow::closeEvent(QCloseEvent *event)
{
    vqForceEndEditing(this);
    QMainWindow::closeEvent(event);
}
