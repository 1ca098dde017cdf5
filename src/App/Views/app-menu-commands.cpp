/*
 * Maps menu command names to the calls that carry them out. The constructor fills one hash with
 * the delegate's actions, the library's save commands and the web pages; handlesCommand and
 * performCommand both read that hash, so a command is answered exactly when it has an entry.
 * validateCommand adds the one condition on state. The actions hold a plain pointer to the
 * delegate, which must therefore outlive this object.
 */
#include "App/Views/app-menu-commands.h"

#include "App/Views/qk-about-window.h"
#include "App/Views/qk-main-menu.h"
#include "App/Views/qk-settings-window-controller.h"
#include "App/qeb-manager.h"
#include "App/qk-app-delegate.h"
#include "App/updater.h"
#include "Database/Create/sample-library.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/url-open.h"
#include "Settings/UserDefaults/Views/general-screen.h"

#include <QApplication>

namespace {

struct Page
{
    // A reference, not a copy: the name it is bound to must live as long as the table.
    const QString &command;
    const char *address;
};

using namespace MainMenuCommand;

const Page pages[] = {
    {showHelp, "https://www.folvara.com/help/?ref=folvara-app"},
    {showRevisionHelp, "https://www.folvara.com/help/?ref=folvara-app"},
    {showVideos, "https://www.folvara.com/videos/"},
    {showNewsletter, "https://www.folvara.com/newsletter/"},
    {showTwitter, "https://bsky.app/profile/folvara.com"},
    {showMastodon, "https://mastodon.social/@folvara"},
    {showFacebook, "https://www.facebook.com/folvara"},
};

// The commands that act on the current library: the library window's own targets come first
// in the chain and may answer them there.
bool needsLibrary(const QString &command)
{
    return command == saveCopy || command == saveCopyToFolder;
}

} // namespace

QString AppMenuCommands::pageFor(const QString &command)
{
    // The settings' own button checks through the same updater.
    GeneralScreen::setUpdateCheck([](bool beta) {
        if (Updater *updater = Updater::shared())
            updater->check(beta);
    });
    // A plain scan, first match wins; a command that has no page ends in a null string.
    for (const Page &page : pages) {
        if (page.command == command)
            return QString::fromLatin1(page.address);
    }
    return QString();
}

AppMenuCommands::AppMenuCommands(QKAppDelegate &delegate, QObject *parent)
    : QObject(parent), m_delegate(delegate)
{
    QKAppDelegate *d = &delegate;
    m_actions = {
        {showSettings, [this](QObject *) { doShowAppSettings(); }},
        {showAbout, [this](QObject *) { doShowAboutWindow(); }},
        {importFromScanner, [d](QObject *) { d->doImportFromScanner(); }},
        {importFromScannerWithFileMode, [d](QObject *) { d->doImportFromScannerWithFileMode(); }},
        {saveCopy,
         [](QObject *) {
             // The current library is looked up when the command runs, not when the table is
             // built, and checked again because it may have closed since the menu item was
             // validated.
             if (const auto library = QKFolvaraLibrary::currentLibrary())
                 library->doSaveCopyTo();
         }},
        {saveCopyToFolder,
         [](QObject *) {
             if (const auto library = QKFolvaraLibrary::currentLibrary())
                 library->doSaveCopyToFolder();
         }},
        {generateSampleLibrary, [](QObject *) { vqGenerateSampleLibrary(false); }},
        {generateSampleLibraryFolder, [](QObject *) { vqGenerateSampleLibrary(true); }},
        {showSupportForm,
         [d](QObject *sender) {
             // A view that asks for the form with attachments names them on itself (the log
             // tab: {"attachLogs": true}).
             if (const QVariant context = sender ? sender->property("supportContext") : QVariant();
                 context.isValid())
                 d->setSupportContext(context.toMap());
             // The context has to be set before the form is shown. A sender without the property
             // leaves the delegate's context as it was.
             d->doShowSupportForm(sender);
         }},
        {openBugReport, [d](QObject *) { d->doOpenBugReport(); }},
        {openFeatureRequest, [d](QObject *) { d->doOpenFeatureRequest(); }},
        {openLogFile, [d](QObject *) { d->doOpenLogFile(); }},
        {checkForUpdates, [d](QObject *) { d->checkForUpdates(); }},
        {checkForBetaUpdates, [d](QObject *) { d->checkForBetaUpdates(); }},
        {testError, [d](QObject *) { d->doError(); }},
        {testCrash, [](QObject *) { QebManager::crash(); }},
    };
    // The settings' own button checks through the same updater.
    GeneralScreen::setUpdateCheck([](bool beta) {
        // Looked up at each press, so the button does nothing while there is no shared updater.
        if (Updater *updater = Updater::shared())
            updater->check(beta);
    });
    for (const Page &page : pages)
        m_actions.insert(page.command, [address = QString::fromLatin1(page.address)](QObject *) {
            // The address was captured as its own string, so the action does not depend on the
            // loop variable.
            vqOpenURLString(address);
        });
}

AppMenuCommands::~AppMenuCommands()
{
    GeneralScreen::setUpdateCheck({});
    // Both windows are made without a parent, so they are deleted here. The QPointer is null if
    // the About window is already gone, and deleting null does nothing.
    delete m_aboutWindow.data();
    delete m_settingsWindowController;
}

bool AppMenuCommands::handlesCommand(const QString &command) const
{
    return m_actions.contains(command);
}

bool AppMenuCommands::validateCommand(const QString &command, QAction *) const
{
    // Only the two save commands can be refused. Any other name gets true, even an unknown one, so
    // callers ask handlesCommand first, as AppShell does.
    if (needsLibrary(command))
        return QKFolvaraLibrary::currentLibrary() != nullptr;
    return true;
}

void AppMenuCommands::performCommand(const QString &command, QObject *sender)
{
    if (const auto action = m_actions.constFind(command); action != m_actions.cend())
        (*action)(sender);
}

void AppMenuCommands::doShowAboutWindow()
{
    // Closing only hides the window, so the pointer stays set and the same window comes back; a
    // new one is made only if it was destroyed.
    if (!m_aboutWindow)
        m_aboutWindow = new QKAboutWindow(QebBundleInfo::main());
    m_aboutWindow->showCentered();
}

QKSettingsWindowController *AppMenuCommands::settingsWindowController()
{
    // A plain pointer, deleted in the destructor: nothing else may delete the controller.
    if (!m_settingsWindowController)
        m_settingsWindowController = new QKSettingsWindowController;
    return m_settingsWindowController;
}

void AppMenuCommands::doShowAppSettings()
{
    settingsWindowController()->showWindow();
}
