/*
 * Encodes bitmaps as PNG or JPEG in memory through Qt's image writer, and turns bitmaps upright by
 * an orientation number. Both encoders prepare the pixels for their format and then share one
 * helper, which gives no value for a null image or a failed write.
 */
#include "Platform/Image/image-codecs.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace platform {

namespace {

std::optional<QByteArray> write(const QImage &image, const char *format, int quality)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image) || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

} // namespace

std::optional<QByteArray> encodePNG(const QImage &image, bool sixteenBit)
{
    if (!sixteenBit)
        return write(image, "png", -1);
    // A null image stays null through the conversion, so the helper still refuses it.
    return write(image.convertToFormat(QImage::Format_RGBA64), "png", -1);
}

std::optional<QByteArray> encodeJPEG(const QImage &image, double quality)
{
    if (image.isNull())
        return std::nullopt;
    // Out-of-range fractions are the caller's to report; the writer takes 0...100.
    const double percent = std::isfinite(quality) ? std::clamp(quality * 100, 0.0, 100.0) : 100;
    // Grey stays one channel: a third of the samples to code.
    if (image.format() == QImage::Format_Grayscale8)
        return write(image, "jpeg", int(std::lround(percent)));
    // JPEG has no alpha, so transparent parts are laid over white first.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
    }
    return write(flat, "jpeg", int(std::lround(percent)));
}

QImage orientedImage(const QImage &image, int orientation)
{
    int degrees = 0;
    switch (orientation) {
    case 3:
        degrees = 180;
        break;
    case 6:
        degrees = 90;
        break;
    case 8:
        degrees = 270;
        break;
    // Only the three pure rotations are handled, clockwise; 6 and 8 swap width and height. Other
    // values return the image unchanged.
    default:
        return image;
    }
    return image.transformed(QTransform().rotate(degrees));
}

} // namespace platform
