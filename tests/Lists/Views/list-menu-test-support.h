#pragma once

#include "Libs/UI/Views/qk-table-view.h"
#include "Platform/AppKit/command-router.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QTest>

namespace listtest {

// A right-click at `at` in the table's viewport; the context menu once it shows, or none.
inline QMenu *rightClickTable(QKTableView *table, const QPoint &at)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, table->viewport()->mapToGlobal(at));
    QApplication::sendEvent(table->viewport(), &event);
    QMenu *menu = table->contextMenu();
    if (menu && !QTest::qWaitFor([menu] { return menu->isVisible(); }, 5000))
        return nullptr;
    return menu;
}

// The menu's item (or its submenus') that sends `command`.
inline platform::RoutedAction *routedItem(QMenu *menu, const QString &command)
{
    for (QAction *action : menu->actions()) {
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
    for (QWidget *widget : QApplication::allWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}

} // namespace listtest
