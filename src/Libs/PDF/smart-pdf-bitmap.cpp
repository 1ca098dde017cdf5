/*
 * Draws a PDF page onto a new white bitmap. bitmapImage turns a resolution into pixel counts,
 * renderBitmap allocates through makeBitmapImageRep and maps the shown media box onto the full
 * bitmap. Sizes that cannot be allocated and failures of drawing both leave as SmartPDFPageError,
 * told apart by its code.
 */
#include "Libs/PDF/smart-pdf-bitmap.h"

#include "Platform/PDF/pdf-error.h"
#include "Platform/PDF/pdf-page.h"

#include <QColorSpace>
#include <cmath>

namespace {

// Beyond these a page bitmap is refused rather than allocated: 32767 pixels a side, as far as
// painting on images goes, and 1 GiB of pixels.
constexpr int maxSide = 0x7FFF;
// Needed besides the side limit: a square of 32767 pixels a side at 4 bytes each would take almost
// 4 GiB, while 16384 × 16384 takes exactly 1 GiB and passes.
constexpr qint64 maxBytes = qint64(1) << 30;

// The integer part of a pixel count, 0 for what is no count of a bitmap side.
int pixelCount(double pixels)
{
    // The range is tested before the cast, since converting a double that does not fit an int is
    // undefined. The 0 makes makeBitmapImageRep throw.
    return std::isfinite(pixels) && pixels >= 1 && pixels <= maxSide ? int(pixels) : 0;
}

} // namespace

QSizeF shownSize(const platform::PDFPage &page)
{
    const QSizeF media = page.bounds(platform::PDFDisplayBox::mediaBox).size();
    return page.rotation() % 180 == 0 ? media : media.transposed();
}

SmartPDFBitmapImage bitmapImage(const platform::PDFPage &page, int dpi)
{
    const QSizeF size = shownSize(page);
    // A page of 595 × 842 points at 150 dpi comes to 1239.58 × 1754.17, so a bitmap of 1239 × 1754
    // pixels.
    const double factor = dpi / 72.0;
    QImage bitmap
        = renderBitmap(page, pixelCount(factor * size.width()), pixelCount(factor * size.height()));
    return {size, std::move(bitmap)};
}

QImage makeBitmapImageRep(int pixelsWide, int pixelsHigh)
{
    // Widening to qint64 before multiplying keeps the byte count from overflowing an int.
    if (pixelsWide <= 0 || pixelsHigh <= 0 || pixelsWide > maxSide || pixelsHigh > maxSide
        || qint64(pixelsWide) * pixelsHigh * 4 > maxBytes)
        throw SmartPDFPageError(SmartPDFPageError::Code::cannotCreateBitmap,
                                QStringLiteral("Cannot create a bitmap of %1 x %2 pixels")
                                    .arg(pixelsWide)
                                    .arg(pixelsHigh));
    QImage bitmap(pixelsWide, pixelsHigh, QImage::Format_RGBA8888_Premultiplied);
    if (bitmap.isNull())
        throw SmartPDFPageError(SmartPDFPageError::Code::cannotCreateBitmap,
                                QStringLiteral("No memory for a bitmap of %1 x %2 pixels")
                                    .arg(pixelsWide)
                                    .arg(pixelsHigh));
    bitmap.setColorSpace(QColorSpace::SRgb);
    return bitmap;
}

QImage renderBitmap(const platform::PDFPage &page, int pixelsWide, int pixelsHigh)
{
    const QSizeF drawn = shownSize(page);
    QImage bitmap = makeBitmapImageRep(pixelsWide, pixelsHigh);
    bitmap.fill(Qt::white);
    // Must come before the scale below, which divides by both sides.
    if (drawn.isEmpty())
        throw SmartPDFPageError(SmartPDFPageError::Code::cannotGetPageAndContext,
                                QStringLiteral("The page's media box is empty"));
    // Qt applies the left matrix first: page to points as shown, then points to pixels. Each axis
    // has its own factor, so the page reaches the bitmap's edges although the pixel counts were
    // cut to integers.
    const QTransform pageToBitmap = page.transform(platform::PDFDisplayBox::mediaBox)
        * QTransform::fromScale(pixelsWide / drawn.width(), pixelsHigh / drawn.height());
    try {
        page.drawContent(bitmap, pageToBitmap, {.antialias = false});
    } catch (const platform::PDFError &error) {
        throw SmartPDFPageError(SmartPDFPageError::Code::cannotGetPageAndContext, error.message());
    }
    return bitmap;
}
