#pragma once

#include <QByteArray>
#include <QImage>
#include <optional>

// Encoders for bitmaps. Each answers none when the bitmap is empty or the encoder gives no
// data; none of them throws. Quality is a fraction, 1 for the best.

namespace platform {

// PNG without extra properties; `sixteenBit` writes RGBA with 16 bits per component.
std::optional<QByteArray> encodePNG(const QImage &image, bool sixteenBit = false);
// Baseline JPEG, one channel for an 8-bit grey bitmap; transparent parts are laid over white
// first, as JPEG has no alpha.
std::optional<QByteArray> encodeJPEG(const QImage &image, double quality);

// The bitmap turned as an EXIF orientation value says (3 down, 6 right, 8 left); any other
// value gives the bitmap as it is.
QImage orientedImage(const QImage &image, int orientation);

} // namespace platform

namespace platform {

// JPEG 2000 (JP2 file format), irreversible at qualities below 1, laid over white like JPEG.
std::optional<QByteArray> encodeJPEG2000(const QImage &image, double quality);

// True when the bytes start as a JP2 file or as a bare J2K codestream.
bool hasJPEG2000Signature(const QByteArray &bytes);

// The bitmap of a JP2 file or J2K codestream: grey, RGB (sYCC converted), RGB with alpha, or
// CMYK turned into RGB, each component scaled from its precision (1 to 16 bits, signed or not)
// to 8 bits. Its resolution comes from the JP2 resolution box (display before capture), else
// 72 dpi. None when the bytes cannot be decoded in full, claim more than `maxPixels` pixels,
// or hold components of differing sizes (subsampled chroma is refused, not upsampled) or
// another component layout. The decoder's messages go to the log at debug level.
std::optional<QImage> decodeJPEG2000(const QByteArray &bytes, qint64 maxPixels);

} // namespace platform

namespace platform {

// The samples of a JPEG as its components hold them (grey 1, YCbCr decoded to RGB 3, CMYK 4),
// 8 bits each, rows packed without padding. CMYK that Adobe software stores inverted comes
// back in the usual sense (0 is no ink).
struct JPEGSamples
{
    int width = 0;
    int height = 0;
    int components = 0;
    QByteArray samples;
};

// None when the bytes are no JPEG that can be decoded, or claim more than `maxPixels` pixels.
std::optional<JPEGSamples> decodeJPEGSamples(const QByteArray &bytes, qint64 maxPixels);

} // namespace platform
