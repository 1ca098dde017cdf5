#pragma once

#include <QString>
#include <QStringList>

class QMenuBar;
class QMainWindow;

// The application's main menu. Without a global menu bar every window carries its own copy;
// each item travels the command router, so the window in front decides what it does and
// whether it is enabled. Main thread.
namespace MainMenuCommand {
inline const QString newLibrary = QStringLiteral("newLibrary:");
inline const QString newLibraryFolder = QStringLiteral("newLibraryFolder:");
inline const QString openDocument = QStringLiteral("doOpenDocument:");
inline const QString closeWindow = QStringLiteral("performClose:");
inline const QString terminate = QStringLiteral("terminate:");
inline const QString showSearch = QStringLiteral("doShowSearch:");
inline const QString showSearchUsingClipboard = QStringLiteral("doShowSearchUsingClipboard:");
inline const QString writeReview = QStringLiteral("doWriteAppStoreReview:");
} // namespace MainMenuCommand

// Gives the window its menu bar and installs the router's validation on every menu.
QMenuBar *vqInstallMainMenu(QMainWindow *window);

// Hides the first item, depth first over the menus in order, routed to `command`; answers
// whether one was found.
bool vqHideFirstMenuItem(QMenuBar *menuBar, const QString &command);
