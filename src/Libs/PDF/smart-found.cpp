/*
 * Converts found sizes and boxes to Qt types once every field is set, and tests rectangles.
 */
#include "Libs/PDF/smart-found.h"

#include <cmath>

bool isUsableFoundRect(const QRectF &rect)
{
    // Infinity would pass the comparisons with 0 alone.
    return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width())
        && std::isfinite(rect.height()) && rect.width() > 0 && rect.height() > 0;
}

std::optional<QSizeF> SmartFoundSize::toSize() const
{
    if (!w || !h)
        return std::nullopt;
    return QSizeF(*w, *h);
}

std::optional<QRectF> SmartFoundBox::toRect() const
{
    if (!x || !y || !w || !h)
        return std::nullopt;
    return QRectF(*x, *y, *w, *h);
}
