#pragma once

#include <QString>
#include <QStringList>

class QMenuBar;
class QMainWindow;

// The application's main menu. Without a global menu bar every window carries its own copy;
// each item travels the command router, so the window in front decides what it does and
// whether it is enabled. Every menu opens with Alt and its letter, and its items are reached
// with the arrow keys; the frequent ones have shortcuts. Main thread.
namespace MainMenuCommand {
inline const QString newLibrary = QStringLiteral("newLibrary:");
inline const QString newLibraryFolder = QStringLiteral("newLibraryFolder:");
inline const QString openDocument = QStringLiteral("doOpenDocument:");
inline const QString closeWindow = QStringLiteral("performClose:");
inline const QString terminate = QStringLiteral("terminate:");
inline const QString showSettings = QStringLiteral("doShowAppSettings:");
inline const QString importFromScanner = QStringLiteral("doImportFromScanner:");
inline const QString importFromScannerWithFileMode
    = QStringLiteral("doImportFromScannerWithFileMode:");
inline const QString saveCopy = QStringLiteral("doSaveCopyTo:");
inline const QString saveCopyToFolder = QStringLiteral("doSaveCopyToFolder:");
inline const QString generateSampleLibrary = QStringLiteral("doGenerateFakeData:");
inline const QString generateSampleLibraryFolder = QStringLiteral("doGenerateFakeDataFolder:");
inline const QString showSearch = QStringLiteral("doShowSearch:");
inline const QString showSearchUsingClipboard = QStringLiteral("doShowSearchUsingClipboard:");
inline const QString showHelp = QStringLiteral("doShowHelp:");
inline const QString showRevisionHelp = QStringLiteral("doShowRevisionHelp:");
inline const QString showVideos = QStringLiteral("doShowVideos:");
inline const QString showNewsletter = QStringLiteral("doShowNewsletter:");
inline const QString showSupportForm = QStringLiteral("doShowSupportForm:");
inline const QString openBugReport = QStringLiteral("doOpenBugReport:");
inline const QString openFeatureRequest = QStringLiteral("doOpenFeatureRequest:");
inline const QString openLogFile = QStringLiteral("doOpenLogFile:");
inline const QString checkForUpdates = QStringLiteral("checkForUpdates:");
inline const QString checkForBetaUpdates = QStringLiteral("checkForBetaUpdates:");
inline const QString showTwitter = QStringLiteral("doShowTwitter:");
inline const QString showMastodon = QStringLiteral("doShowMastodon:");
inline const QString showFacebook = QStringLiteral("doShowFacebook:");
inline const QString writeReview = QStringLiteral("doWriteAppStoreReview:");
inline const QString showAbout = QStringLiteral("doShowAboutWindow:");
inline const QString testError = QStringLiteral("doError:");
inline const QString testCrash = QStringLiteral("doCrash:");
} // namespace MainMenuCommand

// Gives the window its menu bar and installs the router's validation on every menu; the items
// hidden by vqHideMenuItemsInEveryWindow() stay hidden in it.
QMenuBar *vqInstallMainMenu(QMainWindow *window);

// Hides the first item of each command in the menu bar of every window, open now or made
// later (each library window carries its own copy of the menu).
void vqHideMenuItemsInEveryWindow(const QStringList &commands);

// Hides the first item, depth first over the menus in order, routed to `command`; answers
// whether one was found.
bool vqHideFirstMenuItem(QMenuBar *menuBar, const QString &command);
