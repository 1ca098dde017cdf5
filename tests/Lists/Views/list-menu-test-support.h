/*
 * Puts a list controller into a real library window and drives its table with events, as a user
 * would. The window class builds the controller, waits for the window to become active and then
 * sets the node that fills the list. The free functions open a context menu, find an item in it by
 * command and look for a message box. Rows given to the class are positions in the controller's
 * arranged documents.
 */
#pragma once

#include "Database/Schema/document-schema.h"
#include "Library/Views/qk-folvara-window.h"
#include "Libs/UI/Views/qk-table-view.h"
#include "Lists/list-actions-test-support.h"
#include "Lists/qk-document-array-controller.h"
#include "Platform/AppKit/command-router.h"
#include "Platform/Store/predicate.h"
#include "Tree/qk-tree-factory.h"
#include "TreeObjects/qk-tree-object.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <gtest/gtest.h>

namespace listtest {

// A right-click at `at` in the table's viewport; the context menu once it shows, or none.
inline QMenu *rightClickTable(QKTableView *table, const QPoint &at)
{
    // The event needs the point twice: in viewport coordinates to find the row, and in screen
    // coordinates.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, table->viewport()->mapToGlobal(at));
    QApplication::sendEvent(table->viewport(), &event);
    QMenu *menu = table->contextMenu();
    // The menu may show only after the event was handled, so this runs the event loop for up to
    // five seconds.
    if (menu && !QTest::qWaitFor([menu] { return menu->isVisible(); }, 5000))
        return nullptr;
    return menu;
}

// The menu's item (or its submenus') that sends `command`.
inline platform::RoutedAction *routedItem(QMenu *menu, const QString &command)
{
    for (QAction *action : menu->actions()) {
        // Separators and plain actions fail the cast and are passed over, but a submenu below such
        // an action is still searched.
        if (auto *routed = qobject_cast<platform::RoutedAction *>(action);
            routed && routed->command() == command)
            return routed;
        if (action->menu())
            if (auto *inner = routedItem(action->menu(), command))
                return inner;
    }
    return nullptr;
}

// The message box on screen, if any.
inline QMessageBox *visibleMessageBox()
{
    // Hidden boxes are in this list too, hence the check for visibility.
    for (QWidget *widget : QApplication::allWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}

// A list controller of the fixture's library in a library window, listing every active
// document, torn down as the window closes it.
template<class List>
class LibraryListWindow
{
public:
    explicit LibraryListWindow(ListLibrary &fixture, QSize size = QSize(1000, 600))
    {
        window = std::make_unique<QKFolvaraWindow>();
        // Held by a plain pointer; the destructor gives up this reference with release().
        list = new List(fixture.library);
        window->setCentralWidget(list->view());
        window->resize(size);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // Set last, when the view already sits in an active window.
        list->setNode(QKTreeFactory::makeAllNode());
    }
    ~LibraryListWindow()
    {
        // The controller is shut down while the window still exists; the window goes last.
        list->performDeinit();
        list->release();
        window.reset();
    }

    int rowOf(const QString &title) const
    {
        // With equal titles the first row is returned, and -1 when none matches.
        const auto documents = list->arrayController()->arrangedDocuments();
        for (std::size_t row = 0; row < documents.size(); ++row) {
            if (documents[row]->title() == title)
                return int(row);
        }
        return -1;
    }

    QMenu *rightClick(int row)
    {
        QKTableView *table = list->tableView();
        // Clicks in the first column, so the row has to be scrolled into view.
        return rightClickTable(table, table->visualRect(table->model()->index(row, 0)).center());
    }

    static QAction *item(QMenu *menu, const QString &command) { return routedItem(menu, command); }

    QStringList selectedTitles() const
    {
        QStringList titles;
        for (const auto &object : list->arrayController()->selectedObjects())
            titles.append(object->value(u"title").toString());
        return titles;
    }

    std::unique_ptr<QKFolvaraWindow> window;
    List *list = nullptr;
};

} // namespace listtest
