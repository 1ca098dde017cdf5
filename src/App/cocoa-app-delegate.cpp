/*
 * Takes the application from its construction to the first library and answers later requests to
 * open one. The constructor registers the defaults and makes the library controller,
 * applicationWillFinishLaunching() sets up the observers, and applicationDidFinishLaunching() does
 * the start-up work, within which setupApplication() opens the library. Libraries are opened
 * through the controller. The widgets and the chooser are optional: what needs them is left out
 * when none is set.
 */
#include "App/cocoa-app-delegate.h"

#include "App/app-user-interface.h"
#include "App/desktop-registration.h"
#include "App/qeb-manager.h"
#include "App/qk-install-helpers.h"
#include "App/qk-library-chooser.h"
#include "App/updater.h"
#include "Library/library-interface.h"
#include "Library/qk-folvara-library.h"
#include "Libs/App/app-mover.h"
#include "Libs/Extensions/app-info.h"
#include "Libs/Extensions/launch-modifiers.h"
#include "Libs/Extensions/uid.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Foundation/user-defaults.h"
#include "Platform/Notify/user-notification-center.h"
#include "Settings/UserDefaults/app-defaults-registrar.h"
#include "Settings/UserDefaults/user-defaults-shared.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>

namespace {

// Not an owner: the first delegate made enters itself here and its destructor takes it out again.
CocoaAppDelegate *sharedDelegate = nullptr;

const QString firstLaunchCheckKey = QStringLiteral("FirstLaunchCheck");

// Used when the constructor is given no factory. Address and type are ignored, since every
// document is a library.
platform::DocumentController::DocumentFactory libraryFactory()
{
    return [](const QUrl &, const QString &) -> std::shared_ptr<platform::Document> {
        return std::make_shared<QKFolvaraLibrary>();
    };
}

} // namespace

CocoaAppDelegate::CocoaAppDelegate(platform::UserDefaults *defaults,
                                   platform::DocumentController::DocumentFactory factory)
    : QebAppDelegate(defaults)
{
    // Comes before the first read of the defaults. The parameter hides the method of the same
    // name, hence the this-> in these lines.
    AppDefaultsRegistrar::registerDefaults(vqIsBeta(), this->defaults());
    // Made once, when no identifier is stored, and written out at once so that the next start
    // finds the same one.
    if (!this->defaults().string(DefaultsKey::cid)) {
        this->defaults().set(DefaultsKey::cid, vqUUID());
        this->defaults().synchronize();
    }
    m_libraryController = std::make_unique<QKLibraryController>(
        factory ? std::move(factory) : libraryFactory(), defaults);
    // A further delegate made while the first exists does not take its place.
    if (!sharedDelegate)
        sharedDelegate = this;
}

CocoaAppDelegate::~CocoaAppDelegate()
{
    if (m_keyObserver)
        platform::NotificationCenter::defaultCenter().removeObserver(m_keyObserver);
    // A delegate that never became the shared one must leave the pointer alone.
    if (sharedDelegate == this)
        sharedDelegate = nullptr;
}

CocoaAppDelegate *CocoaAppDelegate::shared()
{
    return sharedDelegate;
}

void CocoaAppDelegate::setChooser(std::shared_ptr<QKLibraryChooser> chooser)
{
    // The delegate and the controller use the same chooser. The copy has to come first, because
    // the move in the next line empties the parameter.
    m_chooser = chooser;
    m_libraryController->setChooser(std::move(chooser));
}

Qt::KeyboardModifiers CocoaAppDelegate::keyboardModifiers() const
{
    // A function set for the purpose takes precedence over the real keyboard, so the keys can be
    // given without a window system.
    if (m_modifiers)
        return m_modifiers();
    // Asked of the window system; Wayland tells no application, so nothing is held there.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QGuiApplication::queryKeyboardModifiers();
    return Qt::NoModifier;
}

void CocoaAppDelegate::applicationWillFinishLaunching()
{
    // Both handlers below may be called after the delegate is gone. The destructor removes the
    // observer but does not take back the response handler, so a late response relies on this
    // pointer having turned null.
    const QPointer<CocoaAppDelegate> self(this);
    m_keyObserver = platform::NotificationCenter::defaultCenter().addObserver(
        vqWindowDidBecomeKeyNotification, nullptr, {}, [self](const platform::Notification &note) {
            if (!self || !note.object)
                return;
            // The object comes as an untyped pointer: whoever posts this notification has to pass
            // a platform::WindowController, or the cast is wrong.
            const auto *window = static_cast<const platform::WindowController *>(note.object);
            // Held weakly, so remembering a library does not keep it alive once closed. A window
            // without a document leaves the earlier one remembered.
            if (platform::Document *document = window->document())
                self->m_lastActiveDocument = document->weak_from_this();
        });
    platform::UserNotificationCenter::current().setResponseHandler(
        [self](const platform::NotificationResponse &response) {
            if (self)
                self->handleNotificationResponse(response);
        });
}

// The first library is opened in the middle, by setupApplication(). The reminders, the desktop
// entries and the updater come after it, so a failure in them cannot keep the library from
// opening.
void CocoaAppDelegate::applicationDidFinishLaunching()
{
    vqLog().info(QStringLiteral("#startup Application did finish launching, version ")
                 + QCoreApplication::applicationVersion());
    if (QebManager::sharedManager().didCrashLastTime())
        vqLog().info(QStringLiteral("#startup The previous run crashed"));
    // Stored and written out at once, so that later starts skip this block.
    if (!defaults().boolValue(firstLaunchCheckKey)) {
        defaults().set(firstLaunchCheckKey, true);
        defaults().synchronize();
    }
    AppMover::moveIfNecessary();
    if (m_ui)
        m_ui->hideMenuItems({QStringLiteral("doCrash:"), QStringLiteral("doError:"),
                             QStringLiteral("doWriteAppStoreReview:")});
    setupApplication();
    // Each guarded: none of them may stop the launch.
    vqTryCatching([this] {
        QKInstallHelpers::installReminders(platform::UserNotificationCenter::current(), defaults(),
                                           QDateTime::currentDateTime());
    });
    // Launchers, "Open with" and the URL schemes know the program only by its desktop
    // entries: a start that no package installed registers them for the user. Only the
    // program itself: the entries name it.
    if (QFileInfo(QCoreApplication::applicationFilePath()).fileName() == u"folvara")
        vqTryCatching(
            [] { DesktopRegistration::registerForUser(DesktopRegistration::currentPlaces()); });
    // Made here, it starts its first background check.
    vqTryCatching([] { Updater::shared(); });
    vqLog().info(QStringLiteral("applicationDidFinishLaunching"));
}

void CocoaAppDelegate::setupApplication()
{
    vqLog().info(QStringLiteral("setupApplication"));
    // Set before the library opens: from here on applicationShouldOpenUntitledFile() opens the
    // default library itself.
    m_setupDone = true;
    // Read once, so Shift and Alt are judged at the same moment. The Shift mode is passed on
    // before openFirstLibrary(), so it already holds while the library opens. With both keys held,
    // the mode is on and the open panel appears in place of the default library.
    const Qt::KeyboardModifiers modifiers = keyboardModifiers();
    m_shiftKeyMode = modifiers.testFlag(Qt::ShiftModifier);
    vqSetShiftKeyMode(m_shiftKeyMode);
    openFirstLibrary(modifiers.testFlag(Qt::AltModifier));
}

void CocoaAppDelegate::openFirstLibrary(bool altHeld)
{
    if (altHeld)
        doOpenDocument();
    else
        openDefaultDocument();
}

// Before the setup it does nothing and returns false, because setupApplication() is still going to
// open the first library and a second request would come on top of it.
bool CocoaAppDelegate::applicationShouldOpenUntitledFile()
{
    if (m_setupDone)
        openDefaultDocument();
    return m_setupDone;
}

void CocoaAppDelegate::openDefaultDocumentAndDisplay(bool display,
                                                     const std::function<void()> &block)
{
    m_libraryController->openDefaultDocument(display, block);
}

void CocoaAppDelegate::openDocumentAtUrl(const QUrl &url)
{
    const QPointer<CocoaAppDelegate> self(this);
    // The callback acts only on failure: with a document there is nothing left to do. The delegate
    // may be gone by the time it is called, hence the guarded pointer.
    m_libraryController->openDocument(
        url, true,
        [self](std::shared_ptr<platform::Document> document, bool, std::exception_ptr error) {
            if (!self || document)
                return;
            // The error is shown first and the chooser after it. If two libraries are being opened
            // and one fails while the other still counts as opening, currentlyOpening() is 1 and
            // the chooser stays away.
            self->m_libraryController->presentError(error);
            // Without a library window the chooser is the application's only window.
            if (self->m_libraryController->documents().empty()
                && self->m_libraryController->currentlyOpening() == 0)
                self->openFLEWindow();
        });
}

// Only shows the panel; the library picked there comes back through openDocumentAtUrl(). Without
// an interface the request is logged and dropped.
void CocoaAppDelegate::doOpenDocument()
{
    if (m_ui)
        m_ui->showOpenPanel();
    else
        vqLog().warning(QStringLiteral("#open No interface for the open panel"));
}

// Without a chooser this does nothing, so after a failed open the application can be left with no
// window at all.
void CocoaAppDelegate::openFLEWindow()
{
    if (m_chooser)
        m_chooser->openChooser();
}

void CocoaAppDelegate::closeChooseLibraryWindow()
{
    if (m_chooser)
        m_chooser->closeChooser();
}
