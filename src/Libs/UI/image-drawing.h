#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <optional>

// Drawing images into rectangles as views need it, and tinted copies with a process-wide
// cache. Main thread (drawing code) only.

// Where an image of `imageSize` lands when drawn proportionally into `target`: as large as
// fits with its aspect ratio, centred, on whole pixels; without `scale` never larger than the
// image. None when the image or the target has no area (nothing is drawn).
std::optional<QRectF> vqProportionalRect(QSizeF imageSize, const QRectF &target, bool scale);
void vqDrawProportional(QPainter &painter, const QImage &image, const QRectF &target,
                        bool scale = false,
                        QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver);

// A three-part image stretched horizontally: the left and right caps of width `cap` drawn
// as they are, the middle strip repeated, and the rest filled with a cut strip. Empty when
// the middle strip has no width or either height is zero (nothing is drawn).
struct TiledParts
{
    struct Part
    {
        QRectF source;
        QRectF target;
    };
    QList<Part> parts; // left cap, whole tiles, remainder (if any), right cap
    int wholeTiles = 0;
};
TiledParts vqTiledParts(QSizeF imageSize, const QRectF &target, double cap = 12);
void vqDrawTiled(QPainter &painter, const QImage &image, const QRectF &target, double cap = 12);

// "#rrggbbaa" of the colour in sRGB, each component × 255 truncated (0.5 gives 7f).
QString vqColorKey(const QColor &color);
// The image in one colour where it is opaque. A named image's tints are cached by name,
// colour key and size; an unnamed one is tinted anew each time.
QImage vqImageWithColor(const QImage &image, const QColor &color, const QString &name = {});
// The image at `alpha`.
QImage vqImageWithAlpha(const QImage &image, qreal alpha);

// The tints made so far: image name → ("colourkey-{w, h}" → image).
class SFColorImageCache
{
public:
    static SFColorImageCache &sharedCache();
    QHash<QString, QHash<QString, QImage>> cache;
};
