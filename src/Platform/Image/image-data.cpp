#include "Platform/Image/image-data.h"

#include "Platform/Image/image-codecs.h"

#include <QBuffer>
#include <QImageReader>
#include <cmath>

namespace platform {

namespace {

// Bytes from outside may claim any size; a bitmap beyond this is refused before decoding.
constexpr qint64 largestDecodedPixels = qint64(1) << 26;

// The bitmap of the bytes; JPEG 2000 through our own decoder, as Qt may have no reader for it.
// `asStored` tells whether the bitmap shows the encoded pixels unturned.
QImage decodedBitmap(const QByteArray &data, bool &asStored, QByteArray &format)
{
    asStored = true;
    if (hasJPEG2000Signature(data)) {
        format = "jp2";
        return decodeJPEG2000(data, largestDecodedPixels).value_or(QImage());
    }
    QBuffer buffer;
    buffer.setData(data);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    format = reader.format();
    QImage bitmap = reader.read();
    asStored = reader.transformation() == QImageIOHandler::TransformationNone;
    return bitmap;
}

} // namespace

double pointsPerPixel(int dotsPerMeter)
{
    // 72 dpi reads back as 2835 dots per metre.
    const double dpi = std::round(dotsPerMeter * 0.0254);
    return dpi > 0 ? 72.0 / dpi : 1.0;
}

std::optional<Image> imageFromData(const QByteArray &data)
{
    bool asStored = true;
    QByteArray format;
    const QImage bitmap = decodedBitmap(data, asStored, format);
    if (bitmap.isNull())
        return std::nullopt;
    const QSizeF size(bitmap.width() * pointsPerPixel(bitmap.dotsPerMeterX()),
                      bitmap.height() * pointsPerPixel(bitmap.dotsPerMeterY()));
    const bool keepsBytes = asStored && (format == "jpeg" || format == "png");
    return Image {size, {bitmap}, keepsBytes ? data : QByteArray()};
}

} // namespace platform
