/*
 * Fits an image into its cell and places it there.
 */
#include "Export/sf-print-image-view.h"

#include <QPainter>

void SFPrintImageView::drawSelf(QPainter &painter) const
{
    if (image.isNull())
        return;
    // With KeepAspectRatio a 200 x 100 image in a 50 x 50 cell becomes 50 x 25 and, when centred,
    // is drawn at (0, 12.5).
    const QSizeF size = QSizeF(image.size()).scaled(frame.size(), scaling);
    double x = (frame.width() - size.width()) / 2;
    double y = (frame.height() - size.height()) / 2;
    if (alignment & Qt::AlignLeft)
        x = 0;
    else if (alignment & Qt::AlignRight)
        x = frame.width() - size.width();
    if (alignment & Qt::AlignTop)
        y = 0;
    else if (alignment & Qt::AlignBottom)
        y = frame.height() - size.height();
    painter.drawImage(QRectF(QPointF(x, y), size), image);
}
