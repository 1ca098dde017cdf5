/*
 * Flattens an image onto a solid colour by painting it over a filled canvas of the same pixel
 * size.
 */
#include "Platform/QebKit/qeb-image.h"

#include <QPainter>

namespace platform {

QImage imageOnColor(const QImage &image, const QColor &color)
{
    if (image.isNull())
        return QImage();
    QImage result(image.size(),
                  color.alpha() == 255 ? QImage::Format_RGB32
                                       : QImage::Format_ARGB32_Premultiplied);
    // Set before painting, so that an image drawn at the origin covers the canvas pixel for pixel
    // at a ratio of 2 as well as 1.
    result.setDevicePixelRatio(image.devicePixelRatio());
    result.fill(color);
    QPainter painter(&result);
    painter.drawImage(QPoint(0, 0), image);
    painter.end();
    return result;
}

} // namespace platform
