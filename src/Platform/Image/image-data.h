#pragma once

#include "Platform/Image/image.h"

#include <QByteArray>
#include <optional>

namespace platform {

// The points one pixel covers at a bitmap's resolution (QImage::dotsPerMeterX/Y), taken as whole
// dots per inch; 1 when it declares none.
double pointsPerPixel(int dotsPerMeter);

// The image of encoded bytes (PNG, JPEG, JPEG 2000, TIFF, ...), turned upright as its EXIF
// orientation says, with its size in points from its resolution (72 dpi when it declares none);
// none when the bytes hold no image that can be read. JPEG and PNG bytes shown as they are stored
// (no turn) are kept in the image's encodedData. JPEG 2000 (JP2 files and bare codestreams,
// told by their signature) goes through decodeJPEG2000 with at most 2^26 pixels.
std::optional<Image> imageFromData(const QByteArray &data);

} // namespace platform
