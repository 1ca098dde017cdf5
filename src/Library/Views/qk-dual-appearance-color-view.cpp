/*
 * Fills the widget with a single colour that is worked out anew at each paint. The setters store
 * their value and ask for a repaint; paintEvent then takes the answer of currentColor, which
 * depends only on the flag and the palette.
 */
#include "Library/Views/qk-dual-appearance-color-view.h"

#include <QEvent>
#include <QPainter>

QKDualAppearanceColorView::QKDualAppearanceColorView(QWidget *parent) : QWidget(parent) { }

void QKDualAppearanceColorView::setLightColor(const QColor &color)
{
    m_lightColor = color;
    // update() only schedules a paint, so several setters called in a row lead to one repaint.
    update();
}

void QKDualAppearanceColorView::setDarkColor(const QColor &color)
{
    m_darkColor = color;
    update();
}

void QKDualAppearanceColorView::setAppliesBackgroundColor(bool applies)
{
    m_appliesBackgroundColor = applies;
    update();
}

std::optional<QColor> QKDualAppearanceColorView::currentColor() const
{
    if (!m_appliesBackgroundColor)
        return std::nullopt;
    return palette().color(QPalette::Window);
}

void QKDualAppearanceColorView::paintEvent(QPaintEvent *)
{
    if (const std::optional<QColor> color = currentColor())
        QPainter(this).fillRect(rect(), *color);
}

void QKDualAppearanceColorView::changeEvent(QEvent *event)
{
    // A new palette (the appearance switched) repaints with its window colour.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        update();
    // QWidget does its own work on these changes, so the event is passed on in every case.
    QWidget::changeEvent(event);
}
