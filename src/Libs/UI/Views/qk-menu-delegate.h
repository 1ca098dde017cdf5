#pragma once

class QMenu;
class QWidget;
class QContextMenuEvent;

// What views and tables ask their controller about context menus. Every operation is
// optional: the defaults answer no menu and do nothing. Holders keep the delegate weakly
// (as a QObject) and ask it on the main thread.
class QKMenuDelegate
{
public:
    virtual ~QKMenuDelegate() = default;
    // The menu to show for `view` and `event`, or none.
    virtual QMenu *menuForView(QWidget *view, QContextMenuEvent *event);
    // A menu of the view has closed.
    virtual void didCloseMenu(QMenu *menu);
    // Lets the delegate show, hide or enable items just before the menu shows.
    virtual void updateMenuVisibility(QMenu *menu);
};
