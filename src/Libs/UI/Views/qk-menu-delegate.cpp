/*
 * Gives the delegate's do-nothing defaults, so an implementer overrides just what it needs.
 */
#include "Libs/UI/Views/qk-menu-delegate.h"

QMenu *QKMenuDelegate::menuForView(QWidget *, QContextMenuEvent *)
{
    return nullptr;
}

void QKMenuDelegate::didCloseMenu(QMenu *) { }

void QKMenuDelegate::updateMenuVisibility(QMenu *) { }
