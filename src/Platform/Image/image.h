#pragma once

#include <QImage>
#include <QList>
#include <QSizeF>

namespace platform {

// An image with a size in points that holds one or more pixel representations of it, the
// first being the one that is drawn and encoded.
struct Image
{
    QSizeF size;
    QList<QImage> representations;
};

} // namespace platform
