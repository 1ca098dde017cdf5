#pragma once

#include <QImage>
#include <optional>

namespace platform {

// The bitmap as 8-bit grey (luminance) when it has no colour: every pixel opaque and its
// three channels at most `tolerance` levels apart. None when it is empty, has a pixel that is
// not opaque, or has a coloured one. A grey bitmap comes back as it is.
std::optional<QImage> greyIfNeutral(const QImage &image, int tolerance);

} // namespace platform
