/*
 * Builds a window's File, Edit and Help menus from tables of title key, command and shortcut. Each
 * entry becomes a RoutedAction that carries its command string, and the same string is what the
 * hiding functions search for. The list in hiddenCommands() links bars made at different times:
 * hiding records a command there and applies it to the open windows, and installing a menu bar
 * applies the whole list to the new one.
 */
#include "App/Views/qk-main-menu.h"

#include "Libs/Extensions/localization.h"
#include "Platform/AppKit/command-router.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace {

struct Item
{
    // Tested by its first character, so a separator needs an empty string here; a null pointer
    // would be dereferenced.
    const char *title; // a localisation key; empty for a separator
    // A reference, so the string must outlive the entry; the tables name the constants of
    // MainMenuCommand, which last as long as the program.
    const QString &command;
    QKeySequence shortcut;
};

// Gives the reference in `line` something to bind to; addMenu() never reads it, because the empty
// title is handled first.
const QString separator;
const Item line {"", separator, {}};

void addMenu(QMenuBar *bar, const QString &title, std::initializer_list<Item> items)
{
    QMenu *menu = bar->addMenu(vqLocalized(title));
    for (const Item &item : items) {
        if (!*item.title) {
            menu->addSeparator();
            continue;
        }
        auto *action = new platform::RoutedAction(vqLocalized(QString::fromUtf8(item.title)),
                                                  item.command, menu);
        action->setShortcut(item.shortcut);
        // Each window has its own copy of these actions with the same keys. Limited to its window,
        // a key finds one match; with an application-wide context the copies would make it
        // ambiguous.
        action->setShortcutContext(Qt::WindowShortcut);
        menu->addAction(action);
    }
    platform::CommandRouter::shared().install(menu);
}

// Stops at the first match, so a second item with the same command stays visible. An item already
// hidden still matches: hiding a command twice answers true again and does not move on to the next
// item.
bool hideIn(const QList<QAction *> &actions, const QString &command)
{
    for (QAction *action : actions) {
        if (auto *routed = qobject_cast<platform::RoutedAction *>(action);
            routed && routed->command() == command) {
            routed->setVisible(false);
            return true;
        }
        if (action->menu() && hideIn(action->menu()->actions(), command))
            return true;
    }
    return false;
}

// The commands that vqHideMenuItemsInEveryWindow() hid, for the menu bars made after it.
QStringList &hiddenCommands()
{
    static QStringList commands;
    return commands;
}

using namespace MainMenuCommand;

// Standard keys such as QKeySequence::New follow the platform's bindings, while the combinations
// spelled out with Qt::CTRL are fixed here. Entries with {} have no shortcut.
void addFileMenu(QMenuBar *bar)
{
    addMenu(bar, QStringLiteral("menu.file"),
            {{"menu.newLibrary", newLibrary, QKeySequence::New},
             {"menu.newLibraryFolder", newLibraryFolder,
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N)},
             {"menu.openLibrary", openDocument, QKeySequence::Open},
             line,
             {"menu.importFromScanner", importFromScanner, {}},
             {"menu.importFromScannerWithFileMode", importFromScannerWithFileMode, {}},
             line,
             {"menu.saveCopy", saveCopy, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
             {"menu.saveCopyToFolder", saveCopyToFolder, {}},
             line,
             {"menu.generateSampleLibrary", generateSampleLibrary, {}},
             {"menu.generateSampleLibraryFolder", generateSampleLibraryFolder, {}},
             line,
             {"menu.settings", showSettings, QKeySequence(Qt::CTRL | Qt::Key_Comma)},
             line,
             {"menu.close", closeWindow, QKeySequence::Close},
             {"menu.quit", terminate, QKeySequence::Quit}});
}

void addEditMenu(QMenuBar *bar)
{
    addMenu(bar, QStringLiteral("menu.edit"),
            {{"menu.find", showSearch, QKeySequence::Find},
             {"menu.findClipboard", showSearchUsingClipboard,
              QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F)}});
}

void addHelpMenu(QMenuBar *bar)
{
    addMenu(bar, QStringLiteral("menu.help"),
            {{"menu.showHelp", showHelp, QKeySequence::HelpContents},
             {"menu.showRevisionHelp", showRevisionHelp, {}},
             {"menu.showVideos", showVideos, {}},
             {"menu.showNewsletter", showNewsletter, {}},
             line,
             {"menu.showSupportForm", showSupportForm, {}},
             {"menu.openBugReport", openBugReport, {}},
             {"menu.openFeatureRequest", openFeatureRequest, {}},
             {"menu.openLogFile", openLogFile, {}},
             line,
             {"menu.checkForUpdates", checkForUpdates, {}},
             {"menu.checkForBetaUpdates", checkForBetaUpdates, {}},
             line,
             {"menu.showTwitter", showTwitter, {}},
             {"menu.showMastodon", showMastodon, {}},
             {"menu.showFacebook", showFacebook, {}},
             {"menu.writeReview", writeReview, {}},
             line,
             {"menu.testError", testError, {}},
             {"menu.testCrash", testCrash, {}},
             {"menu.about", showAbout, {}}});
}

} // namespace

QMenuBar *vqInstallMainMenu(QMainWindow *window)
{
    auto *bar = new QMenuBar(window);
    addFileMenu(bar);
    addEditMenu(bar);
    addHelpMenu(bar);
    // Runs after the three menus are filled, since the search can find only items that are already
    // in the bar.
    for (const QString &command : std::as_const(hiddenCommands()))
        vqHideFirstMenuItem(bar, command);
    window->setMenuBar(bar);
    return bar;
}

void vqHideMenuItemsInEveryWindow(const QStringList &commands)
{
    // Recorded once each, even when no open window has such an item, so that a bar made later is
    // treated alike.
    for (const QString &command : commands) {
        if (!hiddenCommands().contains(command))
            hiddenCommands().append(command);
    }
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *window = qobject_cast<QMainWindow *>(widget);
        if (!window)
            continue;
        // menuWidget() gives null for a window without a menu bar, which vqHideFirstMenuItem()
        // answers with false; menuBar() would create an empty bar there.
        for (const QString &command : commands)
            vqHideFirstMenuItem(qobject_cast<QMenuBar *>(window->menuWidget()), command);
    }
}

bool vqHideFirstMenuItem(QMenuBar *menuBar, const QString &command)
{
    return menuBar && hideIn(menuBar->actions(), command);
}
