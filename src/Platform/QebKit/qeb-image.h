#pragma once

#include <QColor>
#include <QImage>

namespace platform {

// `image` drawn over a background of `color`, at the image's size (a transparent image on an
// opaque colour becomes opaque). A null image gives a null image.
QImage imageOnColor(const QImage &image, const QColor &color);

} // namespace platform
