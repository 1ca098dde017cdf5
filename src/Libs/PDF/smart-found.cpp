#include "Libs/PDF/smart-found.h"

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
