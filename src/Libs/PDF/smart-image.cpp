/*
 * Finds the resolution and bitmap of an image, encodes it as PNG, JPEG or JPEG 2000, and turns it
 * by quarter turns. The encoders and the rotation take their pixels through smartCGImage, so they
 * work on the first representation alone; without a usable one the encoders give no data and the
 * rotation gives the image back. Quality is handed to the encoder unchanged, and where it is
 * checked the check merely logs. dumpImageInfo runs the encoders one after another to log their
 * sizes.
 */
#include "Libs/PDF/smart-image.h"

#include "Libs/LoggingCommon/logger.h"
#include "Platform/Image/image-codecs.h"

#include <QLocale>
#include <cmath>

namespace {

void checkQuality(double quality)
{
    // The condition is negated as a whole so that NaN, for which both comparisons are false, is
    // reported too.
    if (!(quality > 0 && quality <= 1))
        vqLog().warning(QStringLiteral("Only values between >0 and <=1 allowed, received ")
                        + QString::number(quality));
}

QString byteCount(const std::optional<QByteArray> &data)
{
    // An encoding that could not be made is shown as a size of 0.
    return smartByteCountText(data ? data->size() : 0);
}

QString number(double value)
{
    return QString::number(value);
}

} // namespace

QString smartByteCountText(qint64 bytes)
{
    return QLocale::system().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

qint64 smartDPI(const platform::Image &image)
{
    // The negated comparison also turns away a NaN width, so the division below has a positive
    // divisor.
    if (image.representations.isEmpty() || !(image.size.width() > 0))
        return 72;
    // For example, 1240 pixels across 595 points give 1240 × 72 / 595 = 150.05, so 150.
    return qint64(std::llround(image.representations.first().width() * 72.0 / image.size.width()));
}

std::optional<QImage> smartCGImage(const platform::Image &image)
{
    if (image.representations.isEmpty() || image.representations.first().isNull())
        return std::nullopt;
    return image.representations.first();
}

std::optional<QByteArray> smartDataForPNGRepresentation(const platform::Image &image)
{
    const auto bitmap = smartCGImage(image);
    return bitmap ? platform::encodePNG(*bitmap) : std::nullopt;
}

std::optional<QByteArray> smartDataForJPGRepresentation(const platform::Image &image,
                                                        double quality)
{
    checkQuality(quality);
    return smartCGDataForJPG(image, quality);
}

std::optional<QByteArray> smartCIDataForPNG(const platform::Image &image)
{
    const auto bitmap = smartCGImage(image);
    return bitmap ? platform::encodePNG(*bitmap, true) : std::nullopt;
}

std::optional<QByteArray> smartCIDataForJPG(const platform::Image &image, double quality)
{
    return smartCGDataForJPG(image, quality);
}

std::optional<QByteArray> smartCGDataForJPG(const platform::Image &image, double quality)
{
    const auto bitmap = smartCGImage(image);
    return bitmap ? platform::encodeJPEG(*bitmap, quality) : std::nullopt;
}

platform::Image smartImageWithRotation(const platform::Image &image, int degrees)
{
    // The remainder keeps the sign of degrees, so level runs from -3 to 3: 450 gives 1, -90 gives
    // -1. Angles short of a quarter turn are cut towards zero, so 45 gives level 0 and no turn.
    const int level = (degrees % 360) / 90;
    vqLog().debug(QStringLiteral("level ") + QString::number(level));
    int orientation = 0;
    if (level == 0)
        return image;
    // 270 degrees clockwise and 90 degrees anticlockwise end in the same position, hence the pairs
    // 3 and -1 here, 1 and -3 below; 2 and -2 are left for the last branch.
    if (level == 3 || level == -1) {
        vqLog().debug(QStringLiteral("left"));
        orientation = 8;
    } else if (level == 1 || level == -3) {
        vqLog().debug(QStringLiteral("right"));
        orientation = 6;
    } else {
        vqLog().debug(QStringLiteral("down"));
        orientation = 3;
    }
    vqLog().debug(QStringLiteral("orientation ") + QString::number(orientation));
    const auto bitmap = smartCGImage(image);
    if (!bitmap)
        return image;
    const QImage turned = platform::orientedImage(*bitmap, orientation);
    // A quarter turn swaps the sides of the bitmap, so the size in points has to swap with them or
    // the resolution would change. The result holds the turned bitmap as its one representation.
    const QSizeF size = orientation == 3 ? image.size : image.size.transposed();
    return platform::Image {size, {turned}};
}

// Costly for a log, as the image is encoded five times; a quality out of range also logs the
// warning of smartDataForJPGRepresentation.
void dumpImageInfo(const std::optional<platform::Image> &image, double quality)
{
    if (!image)
        return;
    const QString q = number(quality);
    vqLog().info(QStringLiteral("\n\nImage visual size=(") + number(image->size.width())
                 + QStringLiteral(", ") + number(image->size.height()) + QStringLiteral(")"));
    vqLog().info(QStringLiteral("  NSBitmap  PNG=")
                 + byteCount(smartDataForPNGRepresentation(*image)) + QStringLiteral(", JPG/") + q
                 + QStringLiteral("=") + byteCount(smartDataForJPGRepresentation(*image, quality)));
    vqLog().info(QStringLiteral("  CoreImage PNG=") + byteCount(smartCIDataForPNG(*image))
                 + QStringLiteral(", JPG/") + q + QStringLiteral("=")
                 + byteCount(smartCIDataForJPG(*image, quality)));
    vqLog().info(QStringLiteral("  CGImage   JPG/") + q + QStringLiteral("=")
                 + byteCount(smartCGDataForJPG(*image, quality)));
    for (const QImage &representation : image->representations) {
        // Worked out for each representation, because smartDPI looks at the first one only.
        const qint64 dpi = image->size.width() > 0
            ? qint64(std::llround(representation.width() * 72.0 / image->size.width()))
            : 72;
        vqLog().info(QStringLiteral("  Representation visual size=(") + number(image->size.width())
                     + QStringLiteral(", ") + number(image->size.height())
                     + QStringLiteral("), pixels=(") + QString::number(representation.width())
                     + QStringLiteral(", ") + QString::number(representation.height())
                     + QStringLiteral("); dpi=") + QString::number(dpi));
    }
    vqLog().info(QStringLiteral("\n\n"));
}

std::optional<QByteArray> smartDataForJPG2000(const platform::Image &image, double quality)
{
    checkQuality(quality);
    const auto bitmap = smartCGImage(image);
    return bitmap ? platform::encodeJPEG2000(*bitmap, quality) : std::nullopt;
}
