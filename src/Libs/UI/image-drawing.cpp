/*
 * Works out where images land and paints them there, and makes tinted or faded copies. The
 * rectangle functions only calculate; the drawing functions take their results and paint between
 * save() and restore(), so the caller's painter keeps its state. Copies are painted into new
 * premultiplied images and leave the source as it was. Tints of named images stay in one shared
 * hash, which nothing here empties.
 */
#include "Libs/UI/image-drawing.h"

#include <cmath>

std::optional<QRectF> vqProportionalRect(QSizeF imageSize, const QRectF &target, bool scale)
{
    const float iw = float(imageSize.width());
    const float ih = float(imageSize.height());
    const float w = float(target.width());
    const float h = float(target.height());
    if (iw <= 0 || ih <= 0 || w <= 0 || h <= 0)
        return std::nullopt;
    const float a = iw / ih;
    const float b = w / h;
    float dw = 0;
    float dh = 0;
    // An image narrower than the target is bound by the height, a wider one by the width: 200 x
    // 100 into 100 x 100 has a = 2 and b = 1, so it becomes 100 x 50.
    if (a <= b) {
        dh = h;
        dw = h * a;
    } else {
        dw = w;
        dh = w / a;
    }
    if (!scale) {
        dw = std::min(dw, iw);
        dh = std::min(dh, ih);
    }
    const QRectF drawn(target.x() + (w - dw) / 2, target.y() + (h - dh) / 2, dw, dh);
    // The integral rectangle: outward to whole pixels.
    const double left = std::floor(drawn.left());
    // Left and top round down, right and bottom up: a span from 2.5 to 12.5 becomes 2 to 13.
    const double top = std::floor(drawn.top());
    return QRectF(left, top, std::ceil(drawn.right()) - left, std::ceil(drawn.bottom()) - top);
}

void vqDrawProportional(QPainter &painter, const QImage &image, const QRectF &target, bool scale,
                        QPainter::CompositionMode mode)
{
    const std::optional<QRectF> drawn = vqProportionalRect(image.size(), target, scale);
    if (!drawn)
        return;
    painter.save();
    painter.setCompositionMode(mode);
    painter.drawImage(*drawn, image);
    painter.restore();
}

TiledParts vqTiledParts(QSizeF imageSize, const QRectF &target, double cap)
{
    TiledParts result;
    const float iw = float(imageSize.width());
    const float ih = float(imageSize.height());
    const float o = float(cap);
    // The strip between the caps, and below it the width to fill. An image 30 wide with caps of 12
    // has m = 6; a target 100 wide has s = 76, which takes 12 tiles and a rest of 4.
    const float m = iw - 2 * o;
    const float s = float(target.width()) - 2 * o;
    // A tile without width would never fill the middle; a height of zero shows nothing.
    if (m <= 0 || ih <= 0 || target.height() <= 0 || o < 0)
        return result;
    const double x = target.x();
    const double y = target.y();
    const double h = target.height();
    result.parts.append({QRectF(0, 0, o, ih), QRectF(x, y, o, h)});
    const int n = s > 0 ? int(s / m) : 0;
    double at = x + o;
    for (int i = 0; i < n; ++i) {
        result.parts.append({QRectF(o, 0, m, ih), QRectF(at, y, m, h)});
        at += m;
    }
    result.wholeTiles = n;
    const float rest = s - n * m;
    if (rest > 0)
        result.parts.append({QRectF(o, 0, rest, ih), QRectF(at, y, rest, h)});
    // Placed from the target's right edge, not from `at`, so that rounding in the float widths
    // cannot shift it.
    result.parts.append({QRectF(iw - o, 0, o, ih), QRectF(x + target.width() - o, y, o, h)});
    return result;
}

void vqDrawTiled(QPainter &painter, const QImage &image, const QRectF &target, double cap)
{
    const TiledParts tiled = vqTiledParts(image.size(), target, cap);
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (const TiledParts::Part &part : tiled.parts)
        painter.drawImage(part.target, image, part.source);
    painter.restore();
}

QString vqColorKey(const QColor &color)
{
    const QColor rgb = color.toRgb();
    const auto component = [](float value) { return int(value * 255); };
    return QString::asprintf("#%02x%02x%02x%02x", component(rgb.redF()), component(rgb.greenF()),
                             component(rgb.blueF()), component(rgb.alphaF()));
}

namespace {
// DestinationIn multiplies the fill by the image's alpha: a half-opaque pixel keeps half of the
// colour, and the image's own colours play no part.
QImage tinted(const QImage &image, const QColor &color)
{
    QImage result(image.size(), QImage::Format_ARGB32_Premultiplied);
    // Must match the image's ratio before painting starts, or the image drawn at the origin would
    // not cover the result exactly.
    result.setDevicePixelRatio(image.devicePixelRatio());
    result.fill(color);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The colour stays where the image is opaque.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(QPointF(0, 0), image);
    return result;
}
} // namespace

QImage vqImageWithColor(const QImage &image, const QColor &color, const QString &name)
{
    if (name.isEmpty())
        return tinted(image, color);
    const QString key = QStringLiteral("%1-{%2, %3}")
                            .arg(vqColorKey(color))
                            .arg(image.width())
                            .arg(image.height());
    // The pixels are not part of the key, so a name must stand for one picture at each size.
    auto &variants = SFColorImageCache::sharedCache().cache[name];
    if (auto found = variants.constFind(key); found != variants.constEnd())
        return *found;
    QImage result = tinted(image, color);
    variants.insert(key, result);
    return result;
}

QImage vqImageWithAlpha(const QImage &image, qreal alpha)
{
    QImage result(image.size(), QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(image.devicePixelRatio());
    // A new QImage holds uninitialised memory, and the drawing below blends over what is there.
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(alpha);
    painter.drawImage(QPointF(0, 0), image);
    return result;
}

SFColorImageCache &SFColorImageCache::sharedCache()
{
    static SFColorImageCache shared;
    return shared;
}
