/*
 * Checks the geometry, tinting and caching behind image drawing, then the pixels that come out.
 * The rectangle and tile calculations are tested as plain values first, and one tiled image is
 * painted to show that they leave no gaps. Tinted copies go into a cache shared by the whole
 * process, so the test that counts entries clears its own name first.
 */
#include "Libs/UI/Views/qk-image-view.h"
#include "Libs/UI/image-drawing.h"

#include <QPainter>
#include <gtest/gtest.h>

TEST(ImageDrawing, ProportionalRectangles)
{
    struct Case
    {
        QSizeF image;
        QRectF target;
        bool scale;
        std::optional<QRectF> drawn;
    };
    // Unscaled, the 10 by 10 image is centred at (100 - 10) / 2 = 45 and (50 - 10) / 2 = 20.
    // Scaled, it grows by the smaller factor, 50 / 10 = 5, to 50 by 50. An image too large for the
    // target shrinks even without scaling: 200 by 100 becomes 100 by 50.
    const Case cases[] = {
        {{10, 10}, {0, 0, 100, 50}, false, QRectF(45, 20, 10, 10)},
        {{10, 10}, {0, 0, 100, 50}, true, QRectF(25, 0, 50, 50)},
        {{200, 100}, {0, 0, 100, 100}, false, QRectF(0, 25, 100, 50)},
        // Nothing to draw: no division by a zero height, no loop.
        {{10, 0}, {0, 0, 100, 50}, true, std::nullopt},
        {{10, 10}, {0, 0, 100, 0}, true, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(vqProportionalRect(c.image, c.target, c.scale), c.drawn)
            << c.image.width() << "x" << c.image.height();
}

TEST(ImageDrawing, ThreePartImageFillsTheMiddleExactly)
{
    // Ends of 12 leave a source middle of 30 - 24 = 6 and a target middle of 100 - 24 = 76. That
    // takes 12 whole tiles, 72 wide, and leaves 4.
    const TiledParts tiled = vqTiledParts({30, 10}, {0, 0, 100, 20}, 12);
    EXPECT_EQ(tiled.wholeTiles, 12);
    // Left end, whole tiles, the cut tile, right end.
    ASSERT_EQ(tiled.parts.size(), 1 + 12 + 1 + 1);
    EXPECT_EQ(tiled.parts.first().target, QRectF(0, 0, 12, 20));
    const TiledParts::Part &rest = tiled.parts.at(13);
    EXPECT_EQ(rest.target, QRectF(12 + 12 * 6, 0, 4, 20));
    // The cut tile takes just 4 of the 6 source columns, so it is cropped and not squeezed. Its
    // height still stretches from 10 to 20.
    EXPECT_EQ(rest.source, QRectF(12, 0, 4, 10));
    EXPECT_EQ(tiled.parts.last().target, QRectF(88, 0, 12, 20));
    EXPECT_EQ(tiled.parts.last().source, QRectF(18, 0, 12, 10));

    // A middle strip of no width, or no height, draws nothing instead of looping forever.
    EXPECT_TRUE(vqTiledParts({24, 10}, {0, 0, 100, 20}, 12).parts.isEmpty());
    // Here the ends overlap: 20 - 24 gives a middle of -4.
    EXPECT_TRUE(vqTiledParts({20, 10}, {0, 0, 100, 20}, 12).parts.isEmpty());
    EXPECT_TRUE(vqTiledParts({30, 0}, {0, 0, 100, 20}, 12).parts.isEmpty());
    EXPECT_TRUE(vqTiledParts({30, 10}, {0, 0, 100, 0}, 12).parts.isEmpty());

    QImage target(100, 20, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so it must be filled before a missed column could show up
    // as transparent.
    target.fill(Qt::transparent);
    QImage source(30, 10, QImage::Format_ARGB32);
    source.fill(Qt::red);
    QPainter painter(&target);
    vqDrawTiled(painter, source, QRectF(0, 0, 100, 20));
    painter.end();
    // The probes are the two edges, the middle and both sides of x = 12 and x = 88, where 12 wide
    // ends meet the tiles.
    for (int x : {0, 11, 12, 50, 87, 88, 99})
        EXPECT_EQ(target.pixelColor(x, 10), QColor(Qt::red)) << x;
}

TEST(ImageDrawing, ColourKeysTruncate)
{
    EXPECT_EQ(vqColorKey(QColor(255, 0, 0)), QStringLiteral("#ff0000ff"));
    // Half of 255 is 127.5, which truncates to 127, or 7f; rounding would give 80.
    EXPECT_EQ(vqColorKey(QColor::fromRgbF(0.5, 0.5, 0.5, 0.5)), QStringLiteral("#7f7f7f7f"));
}

TEST(ImageDrawing, TintsOfNamedImagesAreCached)
{
    QImage mask(16, 16, QImage::Format_ARGB32);
    mask.fill(Qt::transparent);
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 16; ++y)
            mask.setPixelColor(x, y, Qt::black);
    auto &cache = SFColorImageCache::sharedCache().cache;
    // An entry left by earlier code in the same process would spoil the count below.
    cache.remove(QStringLiteral("half"));

    const QImage red = vqImageWithColor(mask, Qt::red, QStringLiteral("half"));
    vqImageWithColor(mask, Qt::blue, QStringLiteral("half"));
    vqImageWithColor(mask, Qt::red, QStringLiteral("half"));
    // Three calls with two colours leave two entries, because the second red has the same colour
    // and size key as the first.
    EXPECT_EQ(cache.value(QStringLiteral("half")).size(), 2);
    EXPECT_TRUE(cache.value(QStringLiteral("half")).contains(QStringLiteral("#ff0000ff-{16, 16}")));
    EXPECT_EQ(red.pixelColor(2, 2), QColor(Qt::red));
    // The tint replaces the colour but keeps the mask's alpha, so the right half stays clear.
    EXPECT_EQ(red.pixelColor(12, 2).alpha(), 0);

    const qsizetype names = cache.size();
    // Without a name there is nothing to file the copy under, so the cache does not grow.
    vqImageWithColor(mask, Qt::green);
    EXPECT_EQ(cache.size(), names);
}

TEST(ImageDrawing, ImageViewTurnsWhiteOnASelectedRowAndFadedCopiesKeepTheirSize)
{
    QImage dark(10, 10, QImage::Format_ARGB32);
    dark.fill(Qt::black);
    QKImageView view;
    view.resize(30, 30);
    view.setImage(dark, QStringLiteral("dark-square"));
    EXPECT_FALSE(view.acceptDrops());
    const auto centre = [&view] { return view.grab().toImage().pixelColor(15, 15); };
    EXPECT_EQ(centre(), QColor(Qt::black));
    view.setBackgroundStyle(QKImageView::BackgroundStyle::emphasized);
    EXPECT_EQ(centre(), QColor(Qt::white));

    const QImage faded = vqImageWithAlpha(dark, 0.5);
    EXPECT_EQ(faded.size(), dark.size());
    // Alpha has 8 bits in this format, so exactly 0.5 cannot be stored; 127 / 255 is about 0.498.
    EXPECT_NEAR(faded.pixelColor(5, 5).alphaF(), 0.5, 0.01);
}
