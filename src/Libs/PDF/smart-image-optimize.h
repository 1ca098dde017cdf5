#pragma once

#include "Libs/PDF/smart-pdf-page-meta.h"
#include "Libs/PDF/smart-pdf-squeeze-mode.h"
#include "Platform/Image/image.h"

#include <QByteArray>
#include <QString>
#include <limits>

// The image that goes into a page rebuilt from a picture: lowered to the preset's resolution
// and kept as the smaller of its PNG and JPEG encodings.

enum class SmartImageMetaMode { undefined, png, jpg, jpg2000, tiff };

QString smartImageMetaModeName(SmartImageMetaMode mode);

struct SmartImageMeta
{
    platform::Image image;
    // Bytes of the chosen encoding; the largest value when none was made.
    qint64 count = std::numeric_limits<qint64>::max();
    // The encoding that image was decoded from.
    SmartImageMetaMode mode = SmartImageMetaMode::undefined;
    // The bytes of that encoding (empty for undefined), so that a page made of the image
    // stores them as they are and costs what count says.
    QByteArray data {};
};

// Without a preset the image as it is; otherwise resampled down to the preset's dpi when it is
// finer, made 8-bit grey when it has no colour, then the smaller of PNG and JPEG (PNG on a
// tie) at the preset's quality.
SmartImageMeta optimizeImage(const platform::Image &image, const SmartPDFSqueezeMode::Ptr &squeeze);

// The page rendered at the preset's dpi, then optimised; none (with a warning) when it cannot
// be rendered. A page with finer pictures is rendered at a whole multiple of that dpi and
// averaged down to it.
std::optional<SmartImageMeta> optimizeImage(const SmartPDFPage &page,
                                            const SmartPDFSqueezeMode::Ptr &squeeze);

// The image text recognition runs on for a page's record: its original image turned by the
// record's rotation, else its original page rendered with that rotation added; none without
// either.
std::optional<platform::Image> smartOCRImage(const SmartPDFPageMeta &meta);
// The page rendered for recognition, as shown (turned by its rotation), with the page's size in
// points: a page that draws pictures (a scan) at its finest picture's resolution (up to 600
// dpi), any other with its longer edge max(1024, width, height) × 300 / 72 pixels.
platform::Image smartOCRImage(const SmartPDFPage &page);

// A copy with the same size in points whose pixels are resampled to `dpi`: each new pixel the
// mean of the old ones whose centres it covers when that is fewer pixels, interpolated when
// more. A target of no pixels, or of a size that is not finite or does not fit a bitmap, is
// refused with a warning and the image comes back unchanged.
platform::Image smartImageTransform(const platform::Image &image, qint64 dpi);

// The first representation's pixels, unchanged, shown at `size` points (so its resolution
// changes). Without a representation, or for a size that is not finite or not positive, logs a
// warning and gives the image back.
platform::Image smartImageToSize(const platform::Image &image, const QSizeF &size);

// Shrinks the image to fit a page of the given millimetres (turned for wide images); never
// enlarges it.
platform::Image smartImageFitting(const platform::Image &image, double widthMM, double heightMM);
