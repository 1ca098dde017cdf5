/*
 * Builds a menu item and sets its responder; the found element stays unset until setElement() is
 * called.
 */
#include "PDF/Views/vq-context-menu-item.h"

VqContextMenuItem::VqContextMenuItem(const QString &title, const QString &command,
                                     QWidget *responder, int pageIndex, QObject *parent)
    : platform::RoutedAction(title, command, parent), m_pageIndex(pageIndex)
{
    setResponder(responder);
}
