#include "App/Views/qk-main-menu.h"

#include "Libs/Extensions/localization.h"
#include "Platform/AppKit/command-router.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace {

struct Item
{
    const char *title; // a localisation key; empty for a separator
    const QString &command;
    QKeySequence shortcut;
};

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
        action->setShortcutContext(Qt::WindowShortcut);
        menu->addAction(action);
    }
    platform::CommandRouter::shared().install(menu);
}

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

const QString none;

} // namespace

QMenuBar *vqInstallMainMenu(QMainWindow *window)
{
    auto *bar = new QMenuBar(window);
    using namespace MainMenuCommand;
    addMenu(bar, QStringLiteral("menu.file"),
            {{"menu.newLibrary", newLibrary, QKeySequence::New},
             {"menu.newLibraryFolder", newLibraryFolder,
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N)},
             {"menu.openLibrary", openDocument, QKeySequence::Open},
             {"", none, {}},
             {"menu.close", closeWindow, QKeySequence::Close},
             {"menu.quit", terminate, QKeySequence::Quit}});
    addMenu(bar, QStringLiteral("menu.edit"),
            {{"menu.find", showSearch, QKeySequence::Find},
             {"menu.findClipboard", showSearchUsingClipboard,
              QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F)}});
    addMenu(bar, QStringLiteral("menu.help"), {{"menu.writeReview", writeReview, {}}});
    window->setMenuBar(bar);
    return bar;
}

bool vqHideFirstMenuItem(QMenuBar *menuBar, const QString &command)
{
    return menuBar && hideIn(menuBar->actions(), command);
}
