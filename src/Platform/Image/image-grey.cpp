/*
 * Turns a bitmap without colour into 8-bit grey in a single pass: each pixel is tested and written
 * together, and the first one that fails drops the whole result.
 */
#include "Platform/Image/image-grey.h"

#include <algorithm>

namespace platform {

std::optional<QImage> greyIfNeutral(const QImage &image, int tolerance)
{
    if (image.isNull())
        return std::nullopt;
    if (image.format() == QImage::Format_Grayscale8)
        return image;
    // Where every pixel is opaque, premultiplied samples are the plain ones: a page render
    // needs no copy.
    const bool direct = image.format() == QImage::Format_RGBA8888
        || image.format() == QImage::Format_RGBA8888_Premultiplied;
    const QImage rgba = direct ? image : image.convertToFormat(QImage::Format_RGBA8888);
    QImage grey(rgba.size(), QImage::Format_Grayscale8);
    if (rgba.isNull() || grey.isNull())
        return std::nullopt;
    for (int y = 0; y < rgba.height(); ++y) {
        const uchar *pixel = rgba.constScanLine(y);
        uchar *out = grey.scanLine(y);
        for (int x = 0; x < rgba.width(); ++x, pixel += 4) {
            const int r = pixel[0], g = pixel[1], b = pixel[2];
            // With a tolerance of 8, (100, 104, 108) passes and (100, 104, 109) does not.
            if (pixel[3] != 255 || std::max({r, g, b}) - std::min({r, g, b}) > tolerance)
                return std::nullopt;
            // (100, 104, 108) gives 103.
            out[x] = uchar(qGray(r, g, b));
        }
    }
    // The new bitmap does not inherit the resolution, from which the size in points is worked out.
    grey.setDotsPerMeterX(image.dotsPerMeterX());
    grey.setDotsPerMeterY(image.dotsPerMeterY());
    return grey;
}

} // namespace platform
