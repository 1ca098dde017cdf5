/*
 * Fills the File, Edit, View and Library menus of a menu bar with routed actions, which hold a
 * command name instead of a slot. Each table row gives a title key, a fallback title, a command
 * and a shortcut; menuTitled() finds or makes the menu and addItems() inserts the rows as one
 * section. The place of a section depends on what the menu already holds, so the items used as
 * anchors must be added first. Nothing looks for earlier copies: a second call on the same bar
 * adds every item again.
 */
#include "Library/Views/qk-library-menu-items.h"

#include "Libs/Extensions/localization.h"
#include "Platform/AppKit/command-router.h"

#include <QMenu>
#include <QMenuBar>

namespace {

struct Item
{
    const char *title;
    // Read as UTF-8, while title and command are read as Latin-1: only this text may hold
    // characters such as the ellipsis in "Import…".
    const char *fallback;
    const char *command;
    QKeySequence shortcut;
    int tag = -1; // the value a command reads from its item (view mode), none when negative
};

QMenu *menuTitled(QMenuBar *bar, const QString &title)
{
    // Menus are matched by their displayed text, so the title must be localized just as it was
    // when the menu was made; otherwise a second menu appears.
    for (QAction *action : bar->actions()) {
        if (action->menu() && action->text() == title)
            return action->menu();
    }
    // New menus go before Help, which stays last.
    QAction *help = nullptr;
    for (QAction *action : bar->actions()) {
        if (action->menu() && action->text() == vqLocalized(QStringLiteral("menu.help")))
            help = action;
    }
    auto *menu = new QMenu(title, bar);
    // With no Help menu, help is null and insertMenu() appends the new menu at the end.
    bar->insertMenu(help, menu);
    platform::CommandRouter::shared().install(menu);
    return menu;
}

QAction *itemWithCommand(QMenu *menu, const QString &command)
{
    // Separators and plain actions fail the cast and are skipped; the first match wins.
    for (QAction *action : menu->actions()) {
        if (auto *routed = qobject_cast<platform::RoutedAction *>(action);
            routed && routed->command() == command)
            return routed;
    }
    return nullptr;
}

// Adds the items as a section of their own: before the item with the command `before` when the
// menu has one, at the end otherwise.
void addItems(QMenu *menu, std::initializer_list<Item> items, const QString &before = {})
{
    // next is null both when no anchor was asked for and when the menu lacks it. The separator
    // then goes above the new section; with an anchor it goes below, between the section and the
    // anchor.
    QAction *next = before.isEmpty() ? nullptr : itemWithCommand(menu, before);
    if (!next)
        menu->addSeparator();
    for (const Item &item : items) {
        auto *action = new platform::RoutedAction(
            vqLocalized(QString::fromLatin1(item.title), QString::fromUtf8(item.fallback)),
            QString::fromLatin1(item.command), menu);
        action->setShortcut(item.shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
        // Zero is a real tag: "View as List" has 0 and "View as Table" 1, and only this property
        // tells the two apart, as both send doUpdateViewMode:.
        if (item.tag >= 0)
            action->setProperty("tag", item.tag);
        // Inserting each item before the same anchor keeps the table's order: Import, New Entry
        // and Empty Trash end up in that sequence above the anchor. A null anchor makes
        // insertAction() append.
        menu->insertAction(next, action);
    }
    if (next)
        menu->insertSeparator(next);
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
          "doTrashDeletePermanentlyAll:", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete)}},
        // With the scanner imports, not below Quit.
        QStringLiteral("doImportFromScanner:"));
    addItems(menuTitled(menuBar, vqLocalized(QStringLiteral("menu.edit"))),
             {{"menu.undo", "Undo", "undo:", QKeySequence::Undo},
              {"menu.redo", "Redo", "redo:", QKeySequence::Redo},
              {"menu.paste", "Paste", "paste:", QKeySequence::Paste}},
             // Undo leads the menu, as everywhere.
             QStringLiteral("doShowSearch:"));
    // No anchor is given, so this section goes to the end of the menu.
    // QKFolvaraWindow::validateCommand() refuses the toolbar toggle and hides the first such item
    // it is given.
    addItems(menuTitled(menuBar, vqLocalized(QStringLiteral("menu.view"), QStringLiteral("View"))),
             {{"menu.toggleToolbar", "Show Toolbar", "toggleToolbarShown:", {}},
              {"menu.viewAsList", "View as List",
               "doUpdateViewMode:", QKeySequence(Qt::CTRL | Qt::Key_1), 0},
              {"menu.viewAsTable", "View as Table",
               "doUpdateViewMode:", QKeySequence(Qt::CTRL | Qt::Key_2), 1},
              {"menu.hideArchived", "Hide Archived Records",
               "doToggleArchiveVisibility:", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H)},
              {"menu.showByDocumentDate", "Journal by Document Date", "doShowByDocumentDate:", {}},
              {"menu.showByPaymentDate", "Journal by Payment Date", "doShowByPaymentDate:", {}}});
    // The source list's records and lists.
    addItems(
        menuTitled(menuBar, vqLocalized(QStringLiteral("menu.library"), QStringLiteral("Library"))),
        {{"menu.newContact", "New Contact",
          "doAddSender:", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C)},
         {"menu.newCategory", "New Category",
          "doAddCategory:", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_K)},
         {"menu.newTag", "New Tag", "doAddTag:", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_T)},
         {"menu.archiveEmptyContacts", "Archive Empty Contacts", "doArchiveContacts:", {}},
         {"menu.archiveEmptyCategories", "Archive Empty Categories", "doArchiveCategories:", {}},
         {"menu.archiveEmptyTags", "Archive Empty Tags", "doArchiveTags:", {}},
         {"menu.resetRecentList", "Reset Recent Imports", "doResetRecentList:", {}},
         {"menu.resetRecentList24h", "Recent Imports of 24 Hours", "doResetRecentList24h:", {}},
         {"menu.stopImport", "Stop Import",
          "doStopImport:", QKeySequence(Qt::CTRL | Qt::Key_Period)},
         {"menu.librarySettings", "Library Settings",
          "doShowLibrarySettings:", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Comma)}});
}
