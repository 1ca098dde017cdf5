#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <cmath>

namespace platform {

// An image with a size in points that holds one or more pixel representations of it, the
// first being the one that is drawn and encoded.
struct Image
{
    QSizeF size;
    QList<QImage> representations;
    // The JPEG or PNG bytes that the first representation was decoded from, pixel for pixel
    // (empty when there are none), so that a page made of the image keeps them rather than
    // storing the decoded pixels. Whoever changes the pixels makes a new image without them.
    QByteArray encodedData {};
};

// Whether a size can be drawn and measured in: finite and above 0 both ways.
inline bool hasFiniteArea(const QSizeF &size)
{
    return std::isfinite(size.width()) && std::isfinite(size.height()) && size.width() > 0
        && size.height() > 0;
}

} // namespace platform
