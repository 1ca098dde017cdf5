#pragma once

#include "App/qeb-app-delegate.h"
#include "App/qk-library-controller.h"
#include "Platform/Foundation/notification-center.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <Qt>
#include <functional>
#include <memory>

class QKAppUserInterface;
class QKLibraryChooser;

namespace platform {
class UserDefaults;
struct NotificationResponse;
} // namespace platform

// The launch and the library policy of the application: the one document controller, the
// default library (the most recent one, else the one last asked to open, else the chooser),
// the open panel, the chooser window and the window-became-key bookkeeping. QKAppDelegate
// adds opening files and URLs and quitting.
//
// The widgets it drives come in through QKAppUserInterface and QKLibraryChooser; without them
// it runs headless. The keyboard's modifiers at launch come from a source tests replace.
// Main thread only.
class CocoaAppDelegate : public QebAppDelegate
{
    Q_OBJECT
public:
    using ModifierSource = std::function<Qt::KeyboardModifiers()>;

    // The scanner window as the delegate drives it. The scanner import's window controller
    // (ScannerWindowController) comes in through the factory that its area installs; without
    // one the scanner actions only log.
    class ScannerWindow
    {
    public:
        virtual ~ScannerWindow() = default;
        virtual void showWindow() = 0; // to the front, key
        virtual void closeWindow() = 0;
    };
    // Makes the window, offering the choice of file type or not; the delegate is its delegate
    // (its scans reach handleScanData()).
    using ScannerWindowFactory
        = std::function<std::unique_ptr<ScannerWindow>(CocoaAppDelegate &, bool showFileType)>;
    static void setScannerWindowFactory(ScannerWindowFactory factory);
    static inline const QString scannerShowFileTypeKey = QStringLiteral("ScannerShowFileType");

    // Registers the defaults, keeps (or makes) the client id "cid" and makes the document
    // controller, whose documents the factory makes (libraries by default).
    explicit CocoaAppDelegate(platform::UserDefaults *defaults = nullptr,
                              platform::DocumentController::DocumentFactory factory = {});
    ~CocoaAppDelegate() override;

    // The delegate of the process, or null before one is made.
    static CocoaAppDelegate *shared();

    QKLibraryController &documentController() { return *m_libraryController; }
    void setUserInterface(std::shared_ptr<QKAppUserInterface> ui) { m_ui = std::move(ui); }
    QKAppUserInterface *userInterface() const { return m_ui.get(); }
    void setChooser(std::shared_ptr<QKLibraryChooser> chooser);
    void setModifierSource(ModifierSource source) { m_modifiers = std::move(source); }

    // The launch: the window-became-key registration, then the set-up and the first library
    // (the open panel when Alt is held, else the default library).
    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();
    bool setupDone() const { return m_setupDone; }
    bool isShiftKeyMode() const { return m_shiftKeyMode; }

    // The reopen of a running application (a second start without files): the default
    // library, or the chooser. Answers setupDone().
    bool applicationShouldOpenUntitledFile();

    void openDefaultDocument() { openDefaultDocumentAndDisplay(true); }
    void openDefaultDocumentAndDisplay(bool display, const std::function<void()> &block = {});
    // Opens the library and presents a failure.
    void openDocumentAtUrl(const QUrl &url);
    // The open panel.
    void doOpenDocument();
    void openFLEWindow();
    void closeChooseLibraryWindow();
    // One map a recent library: "title", "path", "url".
    QVariantList recentDocuments() const { return m_libraryController->recentDocuments(); }

    // The library whose window last became key, while it is open.
    std::shared_ptr<platform::Document> lastActiveDocument() const
    {
        return m_lastActiveDocument.lock();
    }

    // --- menus and system callbacks (app-menu-actions.cpp)
    // The scanner window offering the choice of file type, or not; switching recreates it,
    // repeating shows the one there is.
    void doImportFromScannerWithFileMode();
    void doImportFromScanner();
    ScannerWindow *scannerWindowController() const { return m_scannerWindow.get(); }
    // A finished scan (PNG bytes): imported into the current library, else the one whose
    // window was last active; without a library it is dropped.
    void handleScanData(const QByteArray &data);
    // The user clicked a notification: the default library opens (when none is), then its
    // document or the recent documents are selected.
    void handleNotificationResponse(const platform::NotificationResponse &response);
    void applicationWillResignActive();
    void menuWillOpen();
    void checkForUpdates();
    void checkForBetaUpdates();

protected:
    using QebAppDelegate::defaults;
    // The first library of the launch: the open panel when Alt is held, else the default.
    virtual void openFirstLibrary(bool altHeld);

private:
    void setupApplication();
    void showScannerWindow(bool showFileType);
    Qt::KeyboardModifiers keyboardModifiers() const;

    std::unique_ptr<QKLibraryController> m_libraryController;
    std::shared_ptr<QKAppUserInterface> m_ui;
    std::shared_ptr<QKLibraryChooser> m_chooser;
    ModifierSource m_modifiers;
    bool m_setupDone = false;
    bool m_shiftKeyMode = false;
    std::weak_ptr<platform::Document> m_lastActiveDocument;
    std::unique_ptr<ScannerWindow> m_scannerWindow;

protected:
    platform::NotificationCenter::ObserverToken m_keyObserver;
};
