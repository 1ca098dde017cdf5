#include "Library/Views/qk-library-menu-items.h"

#include "Libs/Extensions/localization.h"
#include "Platform/AppKit/command-router.h"

#include <QMenu>
#include <QMenuBar>

namespace {

struct Item
{
    const char *title;
    const char *fallback;
    const char *command;
    QKeySequence shortcut;
};

QMenu *menuTitled(QMenuBar *bar, const QString &title)
{
    for (QAction *action : bar->actions()) {
        if (action->menu() && action->text() == title)
            return action->menu();
    }
    QMenu *menu = bar->addMenu(title);
    platform::CommandRouter::shared().install(menu);
    return menu;
}

void addItems(QMenu *menu, std::initializer_list<Item> items)
{
    menu->addSeparator();
    for (const Item &item : items) {
        auto *action = new platform::RoutedAction(
            vqLocalized(QString::fromLatin1(item.title), QString::fromUtf8(item.fallback)),
            QString::fromLatin1(item.command), menu);
        action->setShortcut(item.shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
        menu->addAction(action);
    }
}

} // namespace

void vqAddLibraryMenuItems(QMenuBar *menuBar)
{
    if (!menuBar)
        return;
    addItems(
        menuTitled(menuBar, vqLocalized(QStringLiteral("menu.file"))),
        {{"menu.import", "Import…", "doImport:", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I)},
         {"menu.newEntry", "New Entry",
          "doNewEntry:", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E)},
         {"menu.emptyTrash", "Empty Trash…",
          "doTrashDeletePermanentlyAll:", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete)}});
    addItems(menuTitled(menuBar, vqLocalized(QStringLiteral("menu.edit"))),
             {{"menu.undo", "Undo", "undo:", QKeySequence::Undo},
              {"menu.redo", "Redo", "redo:", QKeySequence::Redo},
              {"menu.paste", "Paste", "paste:", QKeySequence::Paste}});
    addItems(menuTitled(menuBar, vqLocalized(QStringLiteral("menu.view"), QStringLiteral("View"))),
             {{"menu.toggleToolbar", "Show Toolbar", "toggleToolbarShown:", {}}});
}
