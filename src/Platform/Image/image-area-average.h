#pragma once

#include <QImage>

namespace platform {

// The bitmap reduced to `width` × `height` pixels by a box filter: each pixel the mean of the
// block of source pixels whose centres it covers (whole blocks for a whole ratio, blocks of two
// neighbouring sizes otherwise), so an edge between two tones gains only a few levels.
// Grey bitmaps stay 8-bit grey; any other comes back as 8-bit RGB laid over white. A null image
// when the bitmap is empty or the target is empty or larger in either direction.
QImage areaAveraged(const QImage &image, int width, int height);

} // namespace platform
