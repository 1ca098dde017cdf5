/*
 * Draws a faint ring with a quarter arc on top, and turns the arc by a timer that the show and
 * hide events start and stop.
 */
#include "Library/Views/vq-spinner.h"

#include <QPainter>

VqSpinner::VqSpinner(int diameter, QWidget *parent) : QWidget(parent), m_diameter(diameter)
{
    setFixedSize(diameter, diameter);
    m_timer.setInterval(50);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // 30 degrees every 50 ms makes 12 steps, a full turn in 600 ms.
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void VqSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal pen = qMax(2.0, m_diameter / 10.0);
    // A stroke is centred on its outline, so the inset keeps the ring inside the widget. At a
    // diameter of 48 the pen is 4.8; at 20 it is the minimum, 2.
    const QRectF box = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    QColor track = palette().color(QPalette::WindowText);
    track.setAlphaF(0.15);
    painter.setPen(QPen(track, pen));
    painter.drawEllipse(box);
    painter.setPen(QPen(palette().color(QPalette::WindowText), pen, Qt::SolidLine, Qt::RoundCap));
    // Angles are in sixteenths of a degree and grow anticlockwise, so the minus sign makes the arc
    // turn clockwise: 30 degrees becomes -480.
    painter.drawArc(box, -m_angle * 16, 90 * 16);
}

void VqSpinner::showEvent(QShowEvent *event)
{
    m_timer.start();
    QWidget::showEvent(event);
}

void VqSpinner::hideEvent(QHideEvent *event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}
