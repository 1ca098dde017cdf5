/*
 * Tests the helpers for single images: finding their resolution, encoding them, turning them and
 * reporting on them. Most tests start from the fixture's small picture, which is transparent apart
 * from a red stroke, and decode or compare what the helper returns. Warnings and report lines are
 * read from the fixture's LogCapture; each test has its own, and clears it where one call must be
 * counted apart from the one before.
 */
#include "Libs/LoggingCommon/log-hub.h"
#include "Libs/PDF/smart-image.h"
#include "support/log-capture.h"

#include <QImage>
#include <QMutex>
#include <gtest/gtest.h>
#include <memory>

namespace {

class SmartImage : public testing::Test
{
protected:
    // One pixel per point, with red only in the left half of the top row. The picture has no
    // symmetry, so each quarter turn gives a different result.
    static platform::Image picture(int width = 40, int height = 20)
    {
        QImage bitmap(width, height, QImage::Format_ARGB32);
        // A new QImage has undefined contents, so it is filled before the stroke is drawn.
        bitmap.fill(Qt::transparent);
        for (int x = 0; x < width / 2; ++x)
            bitmap.setPixelColor(x, 0, Qt::red);
        return {QSizeF(width, height), {bitmap}};
    }

    LogCapture m_log;
};

} // namespace

TEST_F(SmartImage, ResolutionComesFromTheFirstRepresentation)
{
    // 2480 / 595 * 72 = 300.1, which gives 300. With no bitmap to measure, the answer below is 72.
    const platform::Image a4 {QSizeF(595, 842), {QImage(2480, 3508, QImage::Format_RGB32)}};
    EXPECT_EQ(smartDPI(a4), 300);
    EXPECT_EQ(smartDPI(platform::Image {QSizeF(595, 842), {}}), 72);
}

TEST_F(SmartImage, EncodersGiveDecodableDataOfTheirFormat)
{
    const auto image = picture();
    for (const auto &data : {smartDataForPNGRepresentation(image), smartCIDataForPNG(image),
                             smartDataForJPGRepresentation(image, 0.5),
                             smartCIDataForJPG(image, 0.5), smartCGDataForJPG(image, 0.5)}) {
        ASSERT_TRUE(data);
        const QImage decoded = QImage::fromData(*data);
        EXPECT_EQ(decoded.size(), QSize(40, 20));
    }
    // JPEG has no alpha: transparent parts come out white.
    const QImage jpeg = QImage::fromData(*smartCGDataForJPG(image, 1));
    // This pixel was transparent. On black it would be near 0; 240 instead of 255 leaves room for
    // JPEG loss.
    EXPECT_GT(qGray(jpeg.pixel(30, 10)), 240);

    const auto jp2 = smartDataForJPG2000(image, 0.5);
    ASSERT_TRUE(jp2);
    // A JP2 file starts with a four-byte length, followed by these eight bytes. The length 8 is
    // given explicitly because the data is binary.
    EXPECT_EQ(jp2->mid(4, 8), QByteArray("jP  \r\n\x87\n", 8));

    // A size alone is not enough: without a bitmap there is nothing to encode, and the result is
    // empty.
    const platform::Image empty {QSizeF(10, 10), {}};
    EXPECT_FALSE(smartDataForPNGRepresentation(empty));
    EXPECT_FALSE(smartCGDataForJPG(empty, 0.5));
    EXPECT_FALSE(smartDataForJPG2000(empty, 0.5));
}

TEST_F(SmartImage, OutOfRangeQualityWarnsAndStillEncodes)
{
    const auto image = picture();
    for (double quality : {0.0, -0.5, 1.5}) {
        // Drops the warnings of the round before, so that exactly one can be expected.
        m_log.clear();
        EXPECT_TRUE(smartDataForJPGRepresentation(image, quality)) << quality;
        const auto warnings = m_log.messages(VqLogLevel_warning);
        ASSERT_EQ(warnings.size(), 1) << quality;
        EXPECT_TRUE(warnings.first().startsWith(
            QStringLiteral("Only values between >0 and <=1 allowed, received ")));
    }
    m_log.clear();
    smartDataForJPGRepresentation(image, 1);
    EXPECT_TRUE(m_log.messages(VqLogLevel_warning).isEmpty());
    smartDataForJPG2000(image, 0);
    EXPECT_EQ(m_log.messages(VqLogLevel_warning).size(), 1);
}

TEST_F(SmartImage, RotationTurnsByWholeQuarterTurns)
{
    const auto image = picture();
    const QImage &source = image.representations.first();
    struct Case
    {
        int degrees;
        int expected; // clockwise quarter turns
    };
    // Degrees are cut down to whole quarter turns, so 45 gives none and 135 gives one. Negative
    // angles count the other way round: -270 ends where 90 does.
    for (const Case c :
         {Case {0, 0}, Case {360, 0}, Case {45, 0}, Case {90, 1}, Case {-270, 1}, Case {135, 1},
          Case {180, 2}, Case {-180, 2}, Case {270, 3}, Case {-90, 3}}) {
        const auto turned = smartImageWithRotation(image, c.degrees);
        const QImage &bitmap = turned.representations.first();
        QTransform transform;
        transform.rotate(90 * c.expected);
        EXPECT_EQ(bitmap, source.transformed(transform)) << c.degrees;
        // An odd number of quarter turns swaps width and height, in points as well as in pixels.
        EXPECT_EQ(turned.size, c.expected % 2 ? image.size.transposed() : image.size) << c.degrees;
    }
}

TEST_F(SmartImage, ReportListsEncodingsAndRepresentations)
{
    auto image = picture();
    image.representations.append(QImage(80, 40, QImage::Format_RGB32));
    dumpImageInfo(image, 0.5);
    const auto lines = m_log.messages(VqLogLevel_info);
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[0], QStringLiteral("\n\nImage visual size=(40, 20)"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("  NSBitmap  PNG=")));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("  CGImage   JPG/0.5=")));
    EXPECT_EQ(lines[5],
              QStringLiteral("  Representation visual size=(40, 20), pixels=(80, 40); dpi=144"));
    EXPECT_EQ(lines[6], QStringLiteral("\n\n"));

    m_log.clear();
    dumpImageInfo(std::nullopt, 0.5);
    // Without an image nothing is logged at any level, not even the heading.
    EXPECT_TRUE(m_log.lines().isEmpty());
}
