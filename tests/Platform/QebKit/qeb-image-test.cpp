/*
 * Lays a small ARGB image over white and checks the result pixel by pixel: same size, no alpha
 * channel, clear pixels white, opaque red unchanged. A null image must come back as null.
 */
#include "Platform/QebKit/qeb-image.h"

#include <gtest/gtest.h>

TEST(QebImage, TransparentImageOnWhiteBecomesOpaque)
{
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    image.setPixelColor(1, 1, QColor(255, 0, 0));
    image.setPixelColor(2, 1, QColor(0, 0, 255, 128));

    const QImage result = platform::imageOnColor(image, Qt::white);
    ASSERT_EQ(result.size(), image.size());
    EXPECT_FALSE(result.hasAlphaChannel());
    EXPECT_EQ(result.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(result.pixelColor(1, 1), QColor(255, 0, 0));
    const QColor blended = result.pixelColor(2, 1);
    // Alpha 128 leaves 127 of 255 parts of the white, so red is about 127; the tolerance of 2
    // allows for rounding in the blend.
    EXPECT_NEAR(blended.red(), 127, 2);
    EXPECT_EQ(blended.blue(), 255);
    EXPECT_TRUE(platform::imageOnColor(QImage(), Qt::white).isNull());
}
