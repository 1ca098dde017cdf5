#include "Libs/PDF/smart-image-optimize.h"

#include "Libs/LoggingCommon/logger.h"
#include "Libs/PDF/smart-image.h"
#include "Libs/PDF/smart-pdf-bitmap.h"
#include "Platform/Image/image-area-average.h"
#include "Platform/Image/image-grey.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

// Bitmaps beyond this many pixels on a side are refused rather than allocated.
constexpr double maxPixelsPerSide = 32767;

// A scan of black on white paper is not exactly neutral: the paper's tint and the sensor's
// noise leave a few levels between the channels. Within this it is stored as grey.
constexpr int neutralTolerance = 16;

// The finest page render the reduction starts from, in dpi: past it the renderer's own
// reduction of the page's pictures does the first step.
constexpr double finestReductionSource = 600;

// The image in the pixel format in which it is reduced and encoded: grey when it has no
// colour, so that both encodings code one channel and the page embeds a grey image.
platform::Image greyWhereNeutral(const platform::Image &image)
{
    const auto bitmap = smartCGImage(image);
    if (!bitmap)
        return image;
    const auto grey = platform::greyIfNeutral(*bitmap, neutralTolerance);
    return grey ? platform::Image {image.size, {*grey}} : image;
}

// The page for reduction to `dpi`: a page that draws pictures finer than that is rendered at
// the finest picture's own resolution (up to a limit), pixel for pixel, and then averaged
// down. Rendering a scan straight at `dpi`, or at any other scale than its own, smooth-scales
// it and spreads each edge of its text into hundreds of grey levels, which neither PNG nor
// JPEG keeps small.
SmartPDFBitmapImage pageBitmapForReduction(const SmartPDFPage &page, qint64 dpi)
{
    const std::optional<double> finest = page.finestImageResolution();
    if (!finest || *finest <= double(dpi))
        return bitmapImage(page, int(dpi));
    const double resolution = std::min(*finest, std::max(finestReductionSource, double(dpi)));
    const QSizeF size = shownSize(page);
    const auto pixels = [&](double points) {
        const double count = std::round(points * resolution / 72);
        return std::isfinite(count) && count >= 1 && count <= maxPixelsPerSide ? int(count) : 0;
    };
    return {size, renderBitmap(page, pixels(size.width()), pixels(size.height()))};
}

} // namespace

QString smartImageMetaModeName(SmartImageMetaMode mode)
{
    switch (mode) {
    case SmartImageMetaMode::undefined:
        return QStringLiteral("undefined");
    case SmartImageMetaMode::png:
        return QStringLiteral("png");
    case SmartImageMetaMode::jpg:
        return QStringLiteral("jpg");
    case SmartImageMetaMode::jpg2000:
        return QStringLiteral("jpg2000");
    case SmartImageMetaMode::tiff:
        return QStringLiteral("tiff");
    }
    return {};
}

platform::Image smartImageTransform(const platform::Image &image, qint64 dpi)
{
    const double scale = double(dpi) / 72;
    const double width = std::trunc(image.size.width() * scale);
    const double height = std::trunc(image.size.height() * scale);
    if (!platform::hasFiniteArea(QSizeF(width, height)) || width > maxPixelsPerSide
        || height > maxPixelsPerSide) {
        vqLog().warning(QStringLiteral("Refused to resample an image to %1 x %2 pixels")
                            .arg(width)
                            .arg(height));
        return image;
    }
    const auto bitmap = smartCGImage(image);
    if (!bitmap) {
        vqLog().info(QStringLiteral("Error getting the image"));
        return image;
    }
    // A reduction averages the pixels each new one covers; only an enlargement interpolates.
    if (int(width) <= bitmap->width() && int(height) <= bitmap->height()) {
        const QImage reduced = platform::areaAveraged(*bitmap, int(width), int(height));
        if (!reduced.isNull())
            return platform::Image {image.size, {reduced}};
    }
    QImage target(int(width), int(height), QImage::Format_RGB32);
    if (target.isNull()) {
        vqLog().info(QStringLiteral("Error getting the image Plan B"));
        return image;
    }
    target.fill(Qt::white);
    {
        QPainter painter(&target);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target.rect(), *bitmap);
    }
    return platform::Image {image.size, {target}};
}

SmartImageMeta optimizeImage(const platform::Image &image, const SmartPDFSqueezeMode::Ptr &squeeze)
{
    if (!squeeze)
        return SmartImageMeta {image};
    const qint64 dpi = smartDPI(image);
    vqLog().info(QStringLiteral("DPI %1 > %2").arg(dpi).arg(squeeze->dpi()));
    // Grey is found before the reduction, which then averages one channel instead of four.
    const platform::Image neutral = greyWhereNeutral(image);
    const platform::Image working
        = dpi > squeeze->dpi() ? smartImageTransform(neutral, squeeze->dpi()) : neutral;
    const auto png = smartDataForPNGRepresentation(working);
    if (!png)
        return SmartImageMeta {working};
    const auto jpg = smartDataForJPGRepresentation(working, double(squeeze->quality()) / 100);
    if (!jpg)
        return SmartImageMeta {working};

    SmartImageMeta result {working};
    const QByteArray *chosen = nullptr;
    for (const auto &[mode, data] :
         {std::pair {SmartImageMetaMode::png, &*png}, std::pair {SmartImageMetaMode::jpg, &*jpg}}) {
        vqLog().debug(
            QStringLiteral("Size %1 = %2").arg(smartImageMetaModeName(mode)).arg(data->size()));
        if (data->size() < result.count) {
            result.count = data->size();
            result.mode = mode;
            chosen = data;
        }
    }
    result.data = *chosen;
    const QImage decoded = QImage::fromData(*chosen);
    if (!decoded.isNull())
        result.image = platform::Image {working.size, {decoded}};
    vqLog().debug(QStringLiteral("Result mode=%1 count=%2 size=(%3, %4)")
                      .arg(smartImageMetaModeName(result.mode))
                      .arg(result.count)
                      .arg(result.image.size.width())
                      .arg(result.image.size.height()));
    return result;
}

platform::Image smartImageToSize(const platform::Image &image, const QSizeF &size)
{
    if (image.representations.isEmpty()) {
        vqLog().warning(QStringLiteral("No representation found"));
        return image;
    }
    if (!platform::hasFiniteArea(size)) {
        vqLog().warning(QStringLiteral("Refused an image size of (%1, %2)")
                            .arg(size.width())
                            .arg(size.height()));
        return image;
    }
    // The same pixels: their JPEG bytes stay valid.
    return platform::Image {size, {image.representations.first()}, image.encodedData};
}

platform::Image smartImageFitting(const platform::Image &image, double widthMM, double heightMM)
{
    const double pageWidth = widthMM * 72 / 25.4;
    const double pageHeight = heightMM * 72 / 25.4;
    const QSizeF size = image.size;
    const bool tall = size.height() > size.width();
    const double horizontal = (tall ? pageWidth : pageHeight) / size.width();
    const double vertical = (tall ? pageHeight : pageWidth) / size.height();
    const double factor = std::min(horizontal, vertical);
    if (!std::isfinite(factor) || std::lround(factor * 100) >= 100)
        return image;
    return smartImageToSize(image, size * factor);
}

std::optional<SmartImageMeta> optimizeImage(const SmartPDFPage &page,
                                            const SmartPDFSqueezeMode::Ptr &squeeze)
{
    if (!squeeze)
        return std::nullopt;
    try {
        const SmartPDFBitmapImage bitmap = pageBitmapForReduction(page, squeeze->dpi());
        return optimizeImage(platform::Image {bitmap.size, {bitmap.bitmap}}, squeeze);
    } catch (const SmartPDFPageError &error) {
        vqLog().warning(QStringLiteral("Error ") + error.message());
        return std::nullopt;
    }
}

platform::Image smartOCRImage(const SmartPDFPage &page)
{
    // The image has the page's shape: recognised boxes are scaled onto the whole page, so
    // margins around the page would shift and squeeze the text layer.
    const QSizeF shown = shownSize(page);
    QSizeF pixels;
    if (const std::optional<double> finest = page.finestImageResolution();
        finest && !shown.isEmpty()) {
        // A scan is read at its picture's own resolution, pixel for pixel: drawn at any other
        // scale it is smoothed, and the engine reads less of it.
        const double dpi = std::min(*finest, finestReductionSource);
        pixels
            = QSizeF(std::round(shown.width() * dpi / 72), std::round(shown.height() * dpi / 72));
    } else {
        const QRectF box = page.bounds(platform::PDFDisplayBox::mediaBox);
        const double edge = std::max({1024.0, box.width(), box.height()}) * 300 / 72;
        const double scale = shown.isEmpty() ? 0 : edge / std::max(shown.width(), shown.height());
        pixels = shown.isEmpty() ? QSizeF(edge, edge)
                                 : QSizeF(shown.width() * scale, shown.height() * scale);
    }
    const QImage thumbnail = page.thumbnail72DPI(pixels);
    // The size in points tells the recognition the resolution it reads at.
    const QSizeF size = shown.isEmpty() ? QSizeF(thumbnail.size()) : shown;
    const platform::Image image {size, {thumbnail}};
    const auto png = smartDataForPNGRepresentation(image);
    if (!png)
        return image;
    const QImage decoded = QImage::fromData(*png);
    return decoded.isNull() ? image : platform::Image {size, {decoded}};
}

std::optional<platform::Image> smartOCRImage(const SmartPDFPageMeta &meta)
{
    if (meta.originalImage) {
        vqLog().debug(QStringLiteral("Use original image with dpi=")
                      + QString::number(smartDPI(*meta.originalImage)));
        return smartImageWithRotation(*meta.originalImage, int(meta.rotation));
    }
    if (meta.originalPage) {
        vqLog().debug(QStringLiteral("Use original page"));
        SmartPDFPage &page = *meta.originalPage;
        const int rotation = page.rotation();
        page.setRotation(rotation + int(meta.rotation));
        auto image = smartOCRImage(page);
        page.setRotation(rotation);
        return image;
    }
    vqLog().warning(QStringLiteral("No matching original found"));
    return std::nullopt;
}
