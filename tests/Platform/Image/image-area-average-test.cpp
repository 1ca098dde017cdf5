/*
 * Checks platform::areaAveraged, which shrinks a bitmap by giving each result pixel the mean of a
 * block of source pixels. Patterns with known tones go in, and the tests compare block means, the
 * number of distinct grey levels and the overall mean of what comes out. The level counts matter
 * as much as the means: weighting source pixels by fractions would bring in many more tones than
 * whole-pixel blocks can.
 */
#include "Platform/Image/image-area-average.h"

#include <QPainter>
#include <gtest/gtest.h>
#include <set>

namespace {

constexpr int paper = 246;
constexpr int ink = 9;

// Text-like strokes of ink on paper whose edges fall anywhere on the pixel grid.
QImage twoTone(QImage::Format format)
{
    QImage bitmap(300, 210, QImage::Format_Grayscale8);
    bitmap.fill(paper);
    for (int y = 0; y < bitmap.height(); ++y) {
        uchar *line = bitmap.scanLine(y);
        for (int x = 0; x < bitmap.width(); ++x) {
            // Neither period, 23 or 17, is a multiple of 3, so the strokes cross the 3 x 3 blocks
            // at shifting offsets and the blocks hold differing amounts of ink.
            const bool stroke = (x * 7 + y * 3) % 23 < 5 || (x + 2 * y) % 17 == 0;
            line[x] = uchar(stroke ? ink : paper);
        }
    }
    return bitmap.convertToFormat(format);
}

std::set<int> greyLevels(const QImage &image)
{
    std::set<int> levels;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            levels.insert(qGray(image.pixel(x, y)));
    }
    return levels;
}

} // namespace

TEST(AreaAverage, WholeRatioAveragesBlocksIntoFewLevels)
{
    for (const auto format : {QImage::Format_Grayscale8, QImage::Format_RGB32}) {
        const QImage source = twoTone(format);
        const QImage reduced = platform::areaAveraged(source, 100, 70);
        ASSERT_EQ(reduced.size(), QSize(100, 70));
        EXPECT_EQ(reduced.format(),
                  format == QImage::Format_Grayscale8 ? QImage::Format_Grayscale8
                                                      : QImage::Format_RGB888);
        // A 3 x 3 block holds 0 to 9 pixels of ink: ten levels at most.
        EXPECT_LE(greyLevels(reduced).size(), 10u);
        for (const auto &[x, y] : {std::pair {0, 0}, std::pair {37, 12}, std::pair {99, 69}}) {
            int inked = 0;
            for (int dy = 0; dy < 3; ++dy) {
                for (int dx = 0; dx < 3; ++dx)
                    inked += qGray(source.pixel(x * 3 + dx, y * 3 + dy)) == ink;
            }
            // The block at 0,0 has ink at (0,0) and (0,1): (2 * 9 + 7 * 246) / 9 = 193.3, so 193
            // is expected.
            const int expected = int(std::lround((inked * ink + (9 - inked) * paper) / 9.0));
            EXPECT_EQ(qGray(reduced.pixel(x, y)), expected) << x << "," << y;
        }
    }
}

TEST(AreaAverage, FractionalRatioKeepsFlatAreasTheMeanAndFewLevels)
{
    // 300 to 144 dpi: blocks of two and three pixels a side, so an edge of two tones takes the
    // shares k/4, k/6 and k/9 of ink only, not one level for every fraction of a pixel.
    EXPECT_LE(
        greyLevels(platform::areaAveraged(twoTone(QImage::Format_Grayscale8), 144, 100)).size(),
        15u);

    QImage flat(300, 200, QImage::Format_RGB32);
    flat.fill(QColor(10, 200, 30));
    const QImage reduced = platform::areaAveraged(flat, 144, 96);
    for (int y = 0; y < reduced.height(); ++y) {
        for (int x = 0; x < reduced.width(); ++x)
            ASSERT_EQ(reduced.pixelColor(x, y), QColor(10, 200, 30)) << x << "," << y;
    }

    QImage checker(300, 200, QImage::Format_Grayscale8);
    for (int y = 0; y < checker.height(); ++y) {
        for (int x = 0; x < checker.width(); ++x)
            checker.scanLine(y)[x] = uchar((x + y) % 2 ? 255 : 0);
    }
    const QImage grey = platform::areaAveraged(checker, 144, 96);
    double sum = 0;
    for (int y = 0; y < grey.height(); ++y) {
        for (int x = 0; x < grey.width(); ++x)
            sum += grey.constScanLine(y)[x];
    }
    // A block with an even side is half white, but a 3 x 3 block has 4 or 5 white pixels (113 or
    // 142), so the mean is taken over the whole result. The tolerance leaves room for 127.5 being
    // rounded in each pixel.
    EXPECT_NEAR(sum / (144 * 96), 127.5, 1.0);
}

TEST(AreaAverage, TransparencyIsLaidOverWhiteAndOnlyReductionsAreMade)
{
    QImage clear(4, 4, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    EXPECT_EQ(platform::areaAveraged(clear, 2, 2).pixelColor(1, 1), QColor(Qt::white));
    QImage halfBlack(4, 4, QImage::Format_ARGB32);
    halfBlack.fill(QColor(0, 0, 0, 128));
    // Black at alpha 128 lets 127/255 of the white through, hence 127.
    EXPECT_NEAR(qGray(platform::areaAveraged(halfBlack, 1, 1).pixel(0, 0)), 127, 1);

    // One growing side is enough for a null result, even while the other shrinks.
    EXPECT_TRUE(platform::areaAveraged(clear, 5, 2).isNull());
    EXPECT_TRUE(platform::areaAveraged(clear, 0, 2).isNull());
    EXPECT_TRUE(platform::areaAveraged(QImage(), 1, 1).isNull());
}
