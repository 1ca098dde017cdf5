/*
 * Paints a rounded box over a found value and passes pointer entry, exit and clicks on to the
 * delegate, which is called only when both it and an element are set. clicked() carries no
 * modifier keys, so the release handlers note them before the base class emits it.
 */
#include "PDF/Views/qk-pdf-button.h"

#include "PDF/Views/qk-pdf-controller.h"
#include "PDF/Views/qk-pdf-detail-view-controller.h"
#include "PDF/Views/qk-pdf-view.h"

#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

QKPDFButton::QKPDFButton(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::clicked, this,
            [this] { sendClickToDelegate(m_clickModifiers); });
}

void QKPDFButton::setLook(const FoundOverlayLook &look)
{
    m_look = look;
    update();
}

void QKPDFButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A stroke lies half on each side of its path: a border of 2 moves the box in by 1, so that
    // the outer half is not cut off at the widget's edge.
    const double inset = m_look.borderWidth / 2;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    path.addRoundedRect(box, m_look.cornerRadius, m_look.cornerRadius);
    painter.fillPath(path, m_look.background);
    // A pen of width 0 would still draw a hairline, so no border means no stroke at all.
    if (m_look.borderWidth > 0)
        painter.strokePath(path, QPen(m_look.border, m_look.borderWidth));
}

void QKPDFButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_entered = true;
    // An enter event may come without the keys; then the keys of the last input event count.
    const Qt::KeyboardModifiers modifiers = event->modifiers() != Qt::NoModifier
        ? event->modifiers()
        : QGuiApplication::keyboardModifiers();
    if (m_delegate && m_element)
        m_delegate->didMouseEnter(m_element, modifiers);
}

void QKPDFButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    // Only a button that was entered is left, so the pane's count stays true.
    if (!m_entered)
        return;
    m_entered = false;
    if (m_delegate && m_element)
        m_delegate->didMouseExit(m_element);
}

void QKPDFButton::mouseReleaseEvent(QMouseEvent *event)
{
    // Must come before the base call, which emits clicked() and thereby runs the constructor's
    // lambda at once.
    m_clickModifiers = event->modifiers();
    QAbstractButton::mouseReleaseEvent(event);
}

void QKPDFButton::keyReleaseEvent(QKeyEvent *event)
{
    m_clickModifiers = event->modifiers();
    QAbstractButton::keyReleaseEvent(event);
}

void QKPDFButton::sendClickToDelegate(Qt::KeyboardModifiers modifiers)
{
    if (m_delegate && m_element)
        m_delegate->didClick(m_element, modifiers);
}

void QKPDFButton::contextMenuEvent(QContextMenuEvent *event)
{
    QKPDFController *controller = m_delegate ? m_delegate->pdfController() : nullptr;
    QKPDFView *view = controller ? controller->pdfView() : nullptr;
    QMenu *menu = view ? view->menuForEvent(event) : nullptr;
    if (!menu)
        return;
    // popup() returns while the menu is still open, so the menu deletes itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
