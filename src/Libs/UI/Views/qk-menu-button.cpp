/*
 * Runs a button that opens a menu on press. The press calls menuWillOpen(), holds the button down
 * and pops the menu up; the menu's aboutToHide lifts the button and calls menuDidClose().
 */
#include "Libs/UI/Views/qk-menu-button.h"

#include <QMenu>
#include <QMouseEvent>

QKMenuBaseButton::QKMenuBaseButton(QWidget *parent) : QPushButton(parent) { }

void QKMenuBaseButton::setButtonMenu(QMenu *menu)
{
    // Otherwise the former menu's closing would still lift this button.
    if (m_menu)
        disconnect(m_menu, nullptr, this, nullptr);
    m_menu = menu;
    if (!menu)
        return;
    connect(menu, &QMenu::aboutToHide, this, [this] {
        setDown(false);
        menuDidClose();
    });
}

void QKMenuBaseButton::setWindowAllowsContinuity(bool allow)
{
    QWidget *top = window();
    // Checked first because setProperty() would add the property to a window that lacks it.
    if (top && top->property("allowContinuity").isValid())
        top->setProperty("allowContinuity", allow);
}

void QKMenuBaseButton::mousePressEvent(QMouseEvent *event)
{
    if (!isEnabled() || !m_menu || event->button() != Qt::LeftButton) {
        QPushButton::mousePressEvent(event);
        return;
    }
    menuWillOpen();
    setDown(true);
    m_menu->popup(mapToGlobal(QPoint(0, height() + 6)));
}

void QKMenuBaseButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (isEnabled() && m_menu)
        return; // the menu has the press; only its closing lifts the button
    QPushButton::mouseReleaseEvent(event);
}
