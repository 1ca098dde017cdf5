/*
 * Paints one image into the widget's rectangle. Both setters only store their value and ask for a
 * repaint; paintEvent() then decides whether to draw the stored image or a white copy made on the
 * spot.
 */
#include "Libs/UI/Views/qk-image-view.h"

#include "Libs/UI/image-drawing.h"

#include <QPainter>

QKImageView::QKImageView(QWidget *parent) : QWidget(parent)
{
    setAcceptDrops(false);
}

void QKImageView::setImage(const QImage &image, const QString &name)
{
    m_image = image;
    m_name = name;
    update();
}

void QKImageView::setBackgroundStyle(BackgroundStyle style)
{
    m_style = style;
    update();
}

void QKImageView::paintEvent(QPaintEvent *)
{
    // With no image set the widget draws nothing.
    if (m_image.isNull())
        return;
    QPainter painter(this);
    const QImage shown = m_style == BackgroundStyle::normal
        ? m_image
        : vqImageWithColor(m_image, Qt::white, m_name);
    vqDrawProportional(painter, shown, QRectF(rect()), false);
}
