#include "Libs/PDF/smart-image-optimize.h"

#include "Libs/LoggingCommon/logger.h"
#include "Libs/PDF/smart-image.h"
#include "Libs/PDF/smart-pdf-bitmap.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

// Bitmaps beyond this many pixels on a side are refused rather than allocated.
constexpr double maxPixelsPerSide = 32767;

bool usableSize(double width, double height)
{
    return std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0;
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
    if (!usableSize(width, height) || width > maxPixelsPerSide || height > maxPixelsPerSide) {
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
    const platform::Image working
        = dpi > squeeze->dpi() ? smartImageTransform(image, squeeze->dpi()) : image;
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
    if (!usableSize(size.width(), size.height())) {
        vqLog().warning(QStringLiteral("Refused an image size of (%1, %2)")
                            .arg(size.width())
                            .arg(size.height()));
        return image;
    }
    return platform::Image {size, {image.representations.first()}};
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
        const SmartPDFBitmapImage bitmap = bitmapImage(page, int(squeeze->dpi()));
        return optimizeImage(platform::Image {bitmap.size, {bitmap.bitmap}}, squeeze);
    } catch (const SmartPDFPageError &error) {
        vqLog().warning(QStringLiteral("Error ") + error.message());
        return std::nullopt;
    }
}

platform::Image smartOCRImage(const SmartPDFPage &page)
{
    const QRectF box = page.bounds(platform::PDFDisplayBox::mediaBox);
    const double edge = std::max({1024.0, box.width(), box.height()}) * 300 / 72;
    // The image has the page's shape: recognised boxes are scaled onto the whole page, so
    // margins around the page would shift and squeeze the text layer.
    const QSizeF shown = shownSize(page);
    const double scale = shown.isEmpty() ? 0 : edge / std::max(shown.width(), shown.height());
    const QImage thumbnail = page.thumbnail72DPI(
        shown.isEmpty() ? QSizeF(edge, edge)
                        : QSizeF(shown.width() * scale, shown.height() * scale));
    const platform::Image image {thumbnail.size(), {thumbnail}};
    const auto png = smartDataForPNGRepresentation(image);
    if (!png)
        return image;
    const QImage decoded = QImage::fromData(*png);
    return decoded.isNull() ? image : platform::Image {decoded.size(), {decoded}};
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
