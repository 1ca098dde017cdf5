/*
 * Builds the main window of a library and steers it through loading, use and closing. The
 * constructor prepares two toolbars and two views in one cell: the empty toolbar and the overlay
 * show first, and finishLoading swaps in the real toolbar and the content. The search text lives
 * in the library, with the field kept equal to it. Commands go to m_commands first, and the two
 * search commands are handled here. eventFilter catches a close by the user and leaves the
 * decision to the library; once m_closingFromLibrary is set, closing passes through.
 */
#include "Library/Views/qk-folvara-window-controller.h"

#include "Library/Views/qk-library-commands.h"
#include "Library/Views/vq-overlay-view-controller.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/localization.h"
#include "Libs/Extensions/notification-names.h"
#include "Libs/LoggingCommon/logger.h"
#include "Libs/UI/Views/least-size-follower.h"
#include "Libs/UI/Views/qk-window.h"
#include "Libs/UI/Views/vq-view.h"
#include "Platform/Foundation/notification-center.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QToolBar>

namespace {

QKFolvaraWindowController::MainContentFactory &contentFactory()
{
    // Created on first use, so it exists even for a caller that runs during static initialisation.
    // All controllers share it.
    static QKFolvaraWindowController::MainContentFactory factory;
    return factory;
}

const QString doShowSearch = QStringLiteral("doShowSearch:");
const QString doShowSearchUsingClipboard = QStringLiteral("doShowSearchUsingClipboard:");

} // namespace

void QKFolvaraWindowController::setMainContentFactory(MainContentFactory factory)
{
    // Has to be set before a window finishes loading: finishLoading asks for content once, so a
    // window that was earlier stays without it.
    contentFactory() = std::move(factory);
}

QKFolvaraWindowController::QKFolvaraWindowController(std::shared_ptr<QKFolvaraLibrary> library)
{
    setLibrary(library);
    m_window = new QKFolvaraWindow;
    // The controller deletes the window in its destructor; closing it must not do so before.
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_window->setWindowController(this);
    m_window->setProperty("folvaraController", QVariant::fromValue<QObject *>(this));
    m_window->setDocumentTitle(library ? library->displayName() : QStringLiteral("Folvara"));
    m_commands = new QKLibraryCommands(library, m_window, this);
    // Never narrower than its panes need, whatever the content shows.
    new LeastSizeFollower(m_window, minimumWindowSize());
    m_window->resize(1280, 800);
    setWindow(m_window);

    // The window starts with an empty toolbar; the real one waits for the content.
    m_emptyToolbar = new QToolBar(m_window);
    m_emptyToolbar->setObjectName(QStringLiteral("emptyToolbar"));
    m_emptyToolbar->setMovable(false);
    m_emptyToolbar->setFixedHeight(38);
    m_window->addToolBar(m_emptyToolbar);

    m_toolbar = new QToolBar(m_window);
    m_toolbar->setObjectName(QStringLiteral("libraryToolbar"));
    m_toolbar->setMovable(false);
    // The same height as the empty toolbar, so the content does not move when finishLoading swaps
    // the two.
    m_toolbar->setFixedHeight(38);
    m_importMenu = new QMenu(m_window);
    m_importMenu->setObjectName(QStringLiteral("importMenu"));
    // Each row pairs a localization key with the command its entry sends; an empty title stands
    // for a separator.
    const struct
    {
        const char *title;
        const char *command;
    } importItems[] = {
        {"import.menu.files", "doImport:"},
        {"import.menu.scanner", "doImportFromScanner:"},
        {"import.menu.scannerFiles", "doImportFromScannerWithFileMode:"},
        {"", ""},
        {"import.menu.help", "doOpenImportHelpPage:"},
    };
    for (const auto &item : importItems) {
        if (!*item.title) {
            m_importMenu->addSeparator();
            continue;
        }
        m_importMenu->addAction(
            new platform::RoutedAction(vqLocalized(QString::fromLatin1(item.title)),
                                       QString::fromLatin1(item.command), m_importMenu));
    }
    platform::CommandRouter::shared().install(m_importMenu);
    m_commands->setImportMenu(m_importMenu);
    // The button has no menu attached: it sends "doImportMenu:", and the menu itself was handed to
    // m_commands above.
    auto *importAction = new platform::RoutedAction(vqLocalized(QStringLiteral("import.button")),
                                                    QStringLiteral("doImportMenu:"), m_toolbar);
    importAction->setObjectName(QStringLiteral("importButton"));
    m_toolbar->addAction(importAction);

    auto *spacer = new QWidget(m_toolbar);
    // Takes up the free width and so pushes the search field to the right edge.
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolbar->addWidget(spacer);
    m_searchField = new QLineEdit(m_toolbar);
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setPlaceholderText(vqLocalized(QStringLiteral("Search")));
    m_searchField->setClearButtonEnabled(true);
    m_searchField->setFixedWidth(240);
    m_searchField->installEventFilter(this);
    m_toolbar->addWidget(m_searchField);
    m_toolbar->setContentsMargins(0, 0, 6, 0);
    m_window->addToolBar(m_toolbar);
    m_toolbar->hide();
    // textEdited reports changes by the user but not setText(), so the setText() in
    // setSearchString does not lead back here.
    connect(m_searchField, &QLineEdit::textEdited, this,
            [this](const QString &text) { setSearchString(text); });

    auto *content = new QWidget(m_window);
    auto *grid = new QGridLayout(content);
    grid->setContentsMargins(0, 0, 0, 0);
    m_mainView = new VqView(content);
    m_mainView->setObjectName(QStringLiteral("mainView"));
    m_loadingOverlay = new VqView(content);
    m_loadingOverlay->setObjectName(QStringLiteral("loadingOverlay"));
    // Without a filled background, the main view beneath would show through.
    m_loadingOverlay->setAutoFillBackground(true);
    // Both in one cell; the overlay, added last, lies above the content.
    grid->addWidget(m_mainView, 0, 0);
    grid->addWidget(m_loadingOverlay, 0, 0);
    m_window->setCentralWidget(content);
    m_loadingOverlay->setViewController(new VqOverlayViewController(library));
    // Installed last, so that no event of the window reaches eventFilter before the members it
    // uses are set.
    m_window->installEventFilter(this);
}

QKFolvaraWindowController::~QKFolvaraWindowController()
{
    vqLog().info(QStringLiteral("#win #deinit"));
    // The window can already be gone. Otherwise the filter and the back pointer are removed first,
    // because deleting a window can still send events, which would reach a controller that is half
    // destroyed.
    if (m_window) {
        m_window->removeEventFilter(this);
        m_window->setWindowController(nullptr);
        delete m_window.data();
    }
}

QString QKFolvaraWindowController::searchString() const
{
    const std::shared_ptr<QKFolvaraLibrary> lib = library();
    return lib ? lib->searchString() : QString();
}

void QKFolvaraWindowController::setSearchString(const QString &text)
{
    const std::shared_ptr<QKFolvaraLibrary> lib = library();
    if (!lib)
        return;
    lib->setSearchString(text);
    // While the user types, the field already holds this text; setting it again would move the
    // cursor to the end.
    if (m_searchField && m_searchField->text() != text)
        m_searchField->setText(text);
}

void QKFolvaraWindowController::loadMainViewController(
    const std::shared_ptr<QKFolvaraLibrary> &library)
{
    // With no factory, or one that returns null, the main view stays empty and loading still
    // finishes.
    VqViewControllerBase *content = contentFactory() ? contentFactory()(library) : nullptr;
    if (content)
        m_mainView->setViewController(content);
}

void QKFolvaraWindowController::finishLoading()
{
    const std::shared_ptr<QKFolvaraLibrary> lib = library();
    // Only the first call with a library does the work. A call without a library leaves the flag
    // unset, so a later one can still finish the loading.
    if (m_didFinishLoading || !lib) {
        vqLog().info(
            QStringLiteral("#win finish loading (already loaded: %1)")
                .arg(m_didFinishLoading ? QStringLiteral("true") : QStringLiteral("false")));
        return;
    }
    vqLog().info(QStringLiteral("#startup #win Finished loading"));
    // Set before the content is built, so that a call made from within that work returns at once.
    m_didFinishLoading = true;
    loadMainViewController(lib);
    vqLog().info(QStringLiteral("#startup Remove overlay"));
    if (m_loadingOverlay) {
        // deleteLater() acts only once control is back in the event loop, so the overlay is hidden
        // now to uncover the content right away.
        m_loadingOverlay->hide();
        m_loadingOverlay->setViewController(nullptr);
        m_loadingOverlay->deleteLater();
    }
    if (m_emptyToolbar) {
        m_window->removeToolBar(m_emptyToolbar);
        m_emptyToolbar->deleteLater();
    }
    m_toolbar->show();
}

void QKFolvaraWindowController::prepareClose()
{
    vqLog().info(QStringLiteral("#win prepareClose"));
    if (m_window)
        m_window->prepareClose();
    // The content's view controller is detached here, while the window that holds the main view
    // still exists.
    if (m_mainView)
        m_mainView->setViewController(nullptr);
}

void QKFolvaraWindowController::showSearchUsingClipboard()
{
    // Posted before the clipboard is read, so the selection is asked for even when the clipboard
    // has no text and the search stays as it was.
    platform::NotificationCenter::defaultCenter().post(
        NotificationName::vqShouldSelectTreeNode, nullptr,
        {{QStringLiteral("object"), QStringLiteral("all")}});
    const QString text = QApplication::clipboard()->text();
    if (text.isEmpty())
        return;
    setSearchString(text);
    if (m_searchField)
        m_searchField->setFocus(Qt::ShortcutFocusReason);
}

void QKFolvaraWindowController::showWindow()
{
    if (!m_window)
        return;
    m_window->show();
    // show() changes nothing for a window that is already visible, so raising and activating bring
    // it to the front.
    m_window->raise();
    m_window->activateWindow();
}

void QKFolvaraWindowController::closeWindow()
{
    if (!m_window)
        return;
    // Has to be set before close(), which sends the close event at once; eventFilter would
    // otherwise ask the library again.
    m_closingFromLibrary = true;
    m_window->close();
}

bool QKFolvaraWindowController::handlesCommand(const QString &command) const
{
    return command == doShowSearch || command == doShowSearchUsingClipboard
        || (m_commands && m_commands->handlesCommand(command));
}

bool QKFolvaraWindowController::validateCommand(const QString &command, QAction *item) const
{
    // Commands outside m_commands, the two search commands among them, are always enabled.
    if (m_commands && m_commands->handlesCommand(command))
        return m_commands->validateCommand(command, item);
    return true;
}

void QKFolvaraWindowController::performCommand(const QString &command, QObject *sender)
{
    // The same order as in validateCommand: what m_commands handles never reaches the search
    // commands below.
    if (m_commands && m_commands->handlesCommand(command)) {
        m_commands->performCommand(command, sender);
        return;
    }
    if (command == doShowSearch && m_searchField)
        m_searchField->setFocus(Qt::ShortcutFocusReason);
    else if (command == doShowSearchUsingClipboard)
        showSearchUsingClipboard();
}

bool QKFolvaraWindowController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched == m_searchField) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            // The list answers these; nobody else does, so without a list nothing happens.
            platform::CommandRouter::shared().perform(
                key == Qt::Key_Up ? QStringLiteral("doMoveUp:") : QStringLiteral("doMoveDown:"),
                this, m_window);
            return true;
        }
    }
    // There is no return here: the activation is announced and then goes on to the base class.
    if (event->type() == QEvent::WindowActivate && watched == m_window) {
        platform::NotificationCenter::defaultCenter().post(
            vqWindowDidBecomeKeyNotification, static_cast<platform::WindowController *>(this));
    }
    if (event->type() == QEvent::Close && watched == m_window && !m_closingFromLibrary) {
        // The user closes the window: the library decides, and closes with it.
        event->ignore();
        const std::shared_ptr<QKFolvaraLibrary> lib = library();
        if (!lib) {
            m_closingFromLibrary = true;
            m_window->close();
            return true;
        }
        // On a refusal the event is already ignored, so the window stays open and nothing more is
        // asked.
        if (!lib->windowShouldClose())
            return true;
        // The weak pointer keeps the waiting timer from holding the library alive; if the library
        // is gone by then, nothing happens. Once canClose is called, its callback holds a strong
        // reference until it has answered.
        const std::weak_ptr<QKFolvaraLibrary> weak = lib;
        // A delay of zero runs this after the close event has been dealt with, so a close that
        // follows does not start inside the handling of that event.
        QTimer::singleShot(0, qApp, [weak] {
            if (const auto self = weak.lock())
                self->canClose([self](bool shouldClose) {
                    if (shouldClose)
                        self->close();
                });
        });
        return true;
    }
    return QKWindowController::eventFilter(watched, event);
}
