#pragma once

#include "Libs/PDF/smart-pdf-color-space.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <optional>

// Images of a PDF's raw samples. Sizes come from outside, so an image of more pixels than
// this is refused rather than allocated.
inline constexpr qint64 largestImagePixels = qint64(1) << 26;

// Bits per pixel and bytes per row of raw samples; none when they would overflow
// or bitsPerComponent or components is not positive.
struct RawImageLayout
{
    qint64 bitsPerPixel = 0;
    qint64 bytesPerRow = 0;
};
std::optional<RawImageLayout> rawImageLayout(qint64 width, qint64 bitsPerComponent, int components);

// The bitmap of `samples`: rows of width × components × bitsPerComponent bits, each row
// starting on a byte, in `space`, mapped by `decode` (two numbers per component; the PDF's
// default ranges without it). Grey spaces give 8-bit grey, all others 8-bit RGB; an ICC
// profile that the bitmap type understands is attached. Samples missing at the end read as 0.
// Throws RawDecodingError (cannotConstructImage): a size of no pixels or of more than
// largestImagePixels, bits per component other than 1, 2, 4, 8 and 16, a decode array of
// fewer than two finite numbers per component.
QImage imageFromSamples(const QByteArray &samples, qint64 width, qint64 height,
                        qint64 bitsPerComponent, const PDFImageColorSpace &space,
                        const std::optional<QList<double>> &decode);
