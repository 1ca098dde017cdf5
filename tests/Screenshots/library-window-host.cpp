/*
 * Builds the library window inside a plain host widget: a library with a file URL goes to a new
 * controller, whose window is then laid edge to edge into the host.
 */
#include "library-window-host.h"

#include "Library/Views/qk-folvara-window-controller.h"
#include "Library/qk-folvara-library.h"
#include "Libs/UI/Views/least-size-follower.h"
#include "Libs/UI/Views/qk-window.h"
#include "Tree/Views/qk-main-view-controller.h"

#include <QUrl>
#include <QVBoxLayout>

namespace screenshots {

LibraryWindowHost::LibraryWindowHost(State state)
{
    // Set before the controller is made, so that the factory is in place whenever the controller
    // asks for its main content.
    if (state == State::loaded)
        QKFolvaraWindowController::setMainContentFactory(
            [](std::shared_ptr<QKFolvaraLibrary> library) -> VqViewControllerBase * {
                return new QKMainViewController(std::move(library));
            });
    m_library = std::make_shared<QKFolvaraLibrary>();
    m_library->setFileURL(QUrl::fromLocalFile(QStringLiteral("/home/ada/Office.folvara-space")));
    m_controller = new QKFolvaraWindowController(m_library);
    m_controller->setParent(this);
    if (state == State::loaded)
        m_controller->finishLoading();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QKWindow *window = m_controller->window();
    // Qt::Widget clears the window flag, so that the library window becomes a child instead of
    // opening on its own.
    window->setParent(this, Qt::Widget);
    layout->addWidget(window);
    new LeastSizeFollower(this, QKFolvaraWindowController::minimumWindowSize());
    resize(1280, 800);
    setWindowTitle(window->windowTitle());
}

LibraryWindowHost::~LibraryWindowHost() = default;

} // namespace screenshots
