/*
 * Checks that platform::greyIfNeutral turns a nearly colourless, opaque bitmap into an 8-bit grey
 * one and gives nothing for others, and that the JPEG and PNG encoders then store a single
 * channel.
 */
#include "Platform/Image/image-codecs.h"
#include "Platform/Image/image-grey.h"

#include <gtest/gtest.h>

TEST(GreyIfNeutral, TintsWithinTheToleranceAreGreyColoursAreNot)
{
    struct Case
    {
        QColor pixel;
        // Whether a grey bitmap is expected. At tolerance 16, channels 128 and 144 pass, while 128
        // and 145 do not.
        bool grey;
    };
    const Case cases[] = {
        {QColor(248, 248, 245), true}, // warm paper
        {QColor(9, 9, 6), true}, // scanned black
        {QColor(128, 128, 144), true}, // at the tolerance
        {QColor(128, 128, 145), false}, {QColor(200, 30, 30), false}, // a red stamp
        {QColor(0, 0, 0, 254), false}, // not opaque
    };
    for (const Case &c : cases) {
        QImage bitmap(8, 4, QImage::Format_ARGB32);
        bitmap.fill(QColor(250, 250, 250));
        // The rest of the bitmap is neutral, so this one pixel decides for the whole.
        bitmap.setPixelColor(5, 2, c.pixel);
        const auto grey = platform::greyIfNeutral(bitmap, 16);
        ASSERT_EQ(grey.has_value(), c.grey) << c.pixel.name(QColor::HexArgb).toStdString();
        if (!grey)
            continue;
        EXPECT_EQ(grey->format(), QImage::Format_Grayscale8);
        // Grey is the weighted qGray value, not one of the channels: (128, 128, 144) gives 4176 /
        // 32 = 130.
        EXPECT_EQ(grey->constScanLine(2)[5], qGray(c.pixel.rgb()));
        EXPECT_EQ(grey->constScanLine(0)[0], 250);
    }
    EXPECT_FALSE(platform::greyIfNeutral(QImage(), 16));
}

TEST(GreyIfNeutral, GreyBitmapsEncodeWithOneChannel)
{
    QImage grey(40, 30, QImage::Format_Grayscale8);
    grey.fill(90);
    // Compares addresses, not contents: a bitmap that is grey already comes back sharing its
    // pixels, without a copy.
    EXPECT_EQ(platform::greyIfNeutral(grey, 0)->constBits(), grey.constBits());

    const auto jpeg = platform::encodeJPEG(grey, 0.5);
    ASSERT_TRUE(jpeg);
    const auto samples = platform::decodeJPEGSamples(*jpeg, 10000);
    ASSERT_TRUE(samples);
    EXPECT_EQ(samples->components, 1);

    const auto png = platform::encodePNG(grey);
    ASSERT_TRUE(png);
    EXPECT_EQ(QImage::fromData(*png).format(), QImage::Format_Grayscale8);
}
