#include "Platform/Image/image-data.h"

#include <QBuffer>
#include <QImageReader>
#include <cmath>

namespace platform {

double pointsPerPixel(int dotsPerMeter)
{
    // 72 dpi reads back as 2835 dots per metre.
    const double dpi = std::round(dotsPerMeter * 0.0254);
    return dpi > 0 ? 72.0 / dpi : 1.0;
}

std::optional<Image> imageFromData(const QByteArray &data)
{
    QBuffer buffer;
    buffer.setData(data);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QImage bitmap = reader.read();
    if (bitmap.isNull())
        return std::nullopt;
    const QSizeF size(bitmap.width() * pointsPerPixel(bitmap.dotsPerMeterX()),
                      bitmap.height() * pointsPerPixel(bitmap.dotsPerMeterY()));
    return Image {size, {bitmap}};
}

} // namespace platform
