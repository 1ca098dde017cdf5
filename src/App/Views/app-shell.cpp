/*
 * Wires the widgets to the application at startup and unwires them at the end. The constructor
 * fills process-wide slots (presenters, factories, the command target) and gives the delegate its
 * chooser and user interface; the destructor empties those slots, because they outlive the shell.
 * Commands are tried against the shell's own names first and then against AppMenuCommands. Closing
 * the chooser or the last library is judged one event loop turn later, by whether the controller
 * has documents or is opening any, and leads to quitting or to the chooser.
 */
#include "App/Views/app-shell.h"

#include "App/Views/app-menu-commands.h"
#include "App/Views/app-scanner-window.h"
#include "App/Views/qk-app-widgets.h"
#include "App/Views/qk-chooser-window.h"
#include "App/Views/qk-library-user-interface.h"
#include "App/Views/qk-main-menu.h"
#include "App/Views/widget-alert-presenter.h"
#include "App/Views/widget-update-announcer.h"
#include "App/qk-app-delegate.h"
#include "Database/Create/Views/library-create-new-document.h"
#include "Database/Create/Views/library-location-chooser-dialog.h"
#include "Database/Create/Views/migration-user-interface.h"
#include "Export/Views/export-widgets-interface.h"
#include "Export/Views/print-kit-widgets-interface.h"
#include "Export/export-user-interface.h"
#include "Import/library-opener.h"
#include "Library/Views/qk-folvara-window-controller.h"
#include "Library/Views/qk-library-menu-items.h"
#include "Library/qk-folvara-library.h"
#include "Libs/UI/Views/qk-window.h"
#include "Platform/Outside/Views/support-form-window.h"
#include "Settings/UserDefaults/vq-defaults.h"
#include "Tree/Views/qk-main-view-controller.h"
#include "TreeLiquidGlass/Views/qk-main-split-view-controller.h"
#include "Web/Vue/App/Views/vue-app-window-controller.h"

#include <QApplication>
#include <QTimer>

namespace {

// Held through shared ownership by the opener slot, so it may outlive the delegate; the QPointer
// turns a late request into nothing.
class DelegateOpener final : public LibraryOpener
{
public:
    explicit DelegateOpener(QKAppDelegate &delegate) : m_delegate(&delegate) { }
    void openDocumentAtUrl(const QUrl &url) override
    {
        if (m_delegate)
            m_delegate->openDocumentAtUrl(url);
    }

private:
    QPointer<QKAppDelegate> m_delegate;
};

std::unique_ptr<platform::WindowController> makeWindowController(platform::Document &document,
                                                                 const QString &kind)
{
    auto *library = dynamic_cast<QKFolvaraLibrary *>(&document);
    // A null result means no window: the document is not a library, or the kind is neither of the
    // two known here.
    if (!library || (kind != QLatin1String("library") && kind != QLatin1String("vue")))
        return nullptr;
    std::unique_ptr<QKFolvaraWindowController> controller;
    if (kind == QLatin1String("vue"))
        controller = std::make_unique<VueAppWindowController>(library->sharedLibrary());
    else
        controller = std::make_unique<QKFolvaraWindowController>(library->sharedLibrary());
    // The main menu must exist first, since the library's items are added to the menu that the
    // installation returns.
    vqAddLibraryMenuItems(vqInstallMainMenu(controller->window()));
    return controller;
}

} // namespace

AppShell::AppShell(QKAppDelegate &delegate, QObject *parent)
    : QObject(parent), m_delegate(delegate),
      m_libraryInterface(std::make_shared<QKLibraryUserInterface>())
{
    platform::setAlertPresenter(std::make_shared<WidgetAlertPresenter>());
    platform::SupportKit::setFormPresenter(
        std::make_shared<platform::SupportFormWindowPresenter>());
    platform::SoftwareUpdater::setAnnouncer(std::make_shared<WidgetUpdateAnnouncer>());
    // Made before the shell becomes the command target below, because handlesCommand and the other
    // command methods use it without a null check.
    m_menuCommands = new AppMenuCommands(delegate, this);
    CocoaAppDelegate::setScannerWindowFactory(makeAppScannerWindow);
    libraryUserInterface().set(m_libraryInterface);
    libraryOpener().set(std::make_shared<DelegateOpener>(delegate));
    migrationUserInterface().set(std::make_shared<VqMigrationUserInterface>());
    libraryLocationChooser().set(std::make_shared<VqLibraryLocationChooserDialog>());
    installExportUserInterface();
    installPrintKitUserInterface();
    platform::setWindowControllerFactory(makeWindowController);
    QKFolvaraWindowController::setMainContentFactory(
        [](std::shared_ptr<QKFolvaraLibrary> library) -> VqViewControllerBase * {
            // Asked on each call of the factory, so a changed setting applies to the next content
            // built and not to views that exist already.
            if (vqLiquidGlassEnabled())
                return new QKMainSplitViewController(std::move(library));
            return new QKMainViewController(std::move(library));
        });
    platform::CommandRouter::shared().setApplicationTarget(this);

    // The callbacks below can run after the shell is destroyed; they hold this weak pointer and
    // check it instead of capturing the shell itself.
    const QPointer<AppShell> self(this);
    QKChooserWindow::Actions actions;
    actions.recentDocuments = [&delegate] { return delegate.recentDocuments(); };
    actions.openLibrary = [&delegate](const QUrl &url) { delegate.openDocumentAtUrl(url); };
    actions.newLibrary = [](bool isFolder) { vqLibraryCreateNewDocument(isFolder); };
    actions.openPanel = [&delegate] { delegate.doOpenDocument(); };
    actions.closedByUser = [self] {
        if (!self)
            return;
        // The chooser is the last window while nothing opens: closing it quits.
        QTimer::singleShot(0, self, [self] {
            // Counting a turn later also sees an opening that began in the same turn as the close.
            // With no documents but one library still opening, currentlyOpening() is 1 and the
            // application goes on.
            if (self && self->m_delegate.documentController().documents().empty()
                && self->m_delegate.documentController().currentlyOpening() == 0)
                self->quit();
        });
    };
    m_chooser = new QKChooserWindow(std::move(actions));
    delegate.setChooser(std::make_shared<QKChooserAdapter>(m_chooser));
    delegate.setUserInterface(std::make_shared<QKAppWidgets>(
        [&delegate](const QUrl &url) { delegate.openDocumentAtUrl(url); }));

    // The shell is the context object, so the connection ends with it. Only the inactive state is
    // passed on, not hidden or suspended.
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [&delegate](Qt::ApplicationState state) {
                if (state == Qt::ApplicationInactive)
                    delegate.applicationWillResignActive();
            });

    // Delivery is tied to the shell's thread, since the handler starts a timer on the shell. The
    // token is kept because the destructor needs it to remove the observer.
    m_stateObserver = platform::NotificationCenter::defaultCenter().addObserver(
        QKFolvaraLibrary::stateDidChangeNotification, nullptr,
        platform::NotificationDelivery::onThreadOf(this), [self](const platform::Notification &) {
            if (self)
                self->libraryStateChanged();
        });
}

AppShell::~AppShell()
{
    // The observer and the command target go first: both lead into this object, and the menu
    // commands, a child, are deleted only after this body ends.
    platform::NotificationCenter::defaultCenter().removeObserver(m_stateObserver);
    platform::CommandRouter::shared().setApplicationTarget(nullptr);
    QKFolvaraWindowController::setMainContentFactory({});
    platform::setWindowControllerFactory({});
    exportUserInterface().set(nullptr);
    libraryLocationChooser().set(nullptr);
    migrationUserInterface().set(nullptr);
    libraryOpener().set(nullptr);
    libraryUserInterface().set(nullptr);
    CocoaAppDelegate::setScannerWindowFactory({});
    platform::SoftwareUpdater::setAnnouncer(nullptr);
    platform::SupportKit::setFormPresenter(nullptr);
    platform::setAlertPresenter(nullptr);
    m_delegate.setUserInterface(nullptr);
    m_delegate.setChooser(nullptr);
    // Deleted after the delegate has let go of the adapter that was given this window. The pointer
    // is null if the chooser is already gone.
    delete m_chooser.data();
}

void AppShell::libraryStateChanged()
{
    // A later turn: the closing library leaves the controller's list after its last state.
    const QPointer<AppShell> self(this);
    QTimer::singleShot(0, this, [self] {
        // Quitting closes libraries too, and the chooser must not come up for those. Both flags
        // are read when the timer fires, so a quit begun in between also counts.
        if (!self || self->m_quitting || self->m_delegate.isTerminating())
            return;
        const QKLibraryController &controller = self->m_delegate.documentController();
        // With two libraries open, closing one leaves one document and nothing happens; the
        // chooser returns when the list is empty and nothing is being opened.
        if (controller.documents().empty() && controller.currentlyOpening() == 0)
            self->m_delegate.openFLEWindow();
    });
}

void AppShell::quit()
{
    if (m_quitting)
        return;
    // Set before the termination runs, so that a second quit from inside it returns at once and
    // library state changes no longer bring up the chooser.
    m_quitting = true;
    m_delegate.handleApplicationShouldTerminate();
    QCoreApplication::quit();
}

bool AppShell::handlesCommand(const QString &command) const
{
    using namespace MainMenuCommand;
    // A name added here also needs a branch in performCommand, or the command is claimed and then
    // does nothing.
    return command == newLibrary || command == newLibraryFolder || command == openDocument
        || command == terminate || command == closeWindow
        || m_menuCommands->handlesCommand(command);
}

bool AppShell::validateCommand(const QString &command, QAction *item) const
{
    // Close depends on an active window. The menu commands judge their own names, and New, Open
    // and Quit are always available.
    if (command == MainMenuCommand::closeWindow)
        return QApplication::activeWindow() != nullptr;
    if (m_menuCommands->handlesCommand(command))
        return m_menuCommands->validateCommand(command, item);
    return true;
}

void AppShell::performCommand(const QString &command, QObject *sender)
{
    using namespace MainMenuCommand;
    // One call serves both commands: the comparison gives the folder flag, true for New Library
    // Folder.
    if (command == newLibrary || command == newLibraryFolder)
        vqLibraryCreateNewDocument(command == newLibraryFolder);
    else if (command == openDocument)
        m_delegate.doOpenDocument();
    else if (command == terminate)
        quit();
    else if (command == closeWindow && QApplication::activeWindow())
        QApplication::activeWindow()->close();
    else if (m_menuCommands->handlesCommand(command))
        m_menuCommands->performCommand(command, sender);
}
