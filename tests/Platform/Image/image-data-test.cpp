/*
 * Checks platform::imageFromData from encoded bytes to pixels and size in points, for JPEG 2000
 * and TIFF. Pictures are encoded in memory, some are then altered at byte level to declare a
 * resolution, lose their end or claim huge dimensions, and the result is compared with the source
 * picture or must be empty. The byte helpers rely on the box functions of jp2test and on the fixed
 * layout at the start of a codestream.
 */
#include "Platform/Image/image-codecs.h"
#include "Platform/Image/image-data.h"
#include "jp2-test-boxes.h"

#include <QBuffer>
#include <QImageWriter>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// Every channel runs another way, so that a decoder that mixes up rows, columns or channels
// shows; smooth, so that lossy coding stays close.
QImage colourPicture()
{
    QImage picture(16, 8, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        // With x up to 15 and y up to 7 the channels reach 240, 224 and down to 70, so none wraps
        // round.
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 16, y * 32, 250 - x * 12));
    }
    return picture;
}

// Compares through pixel(), so the two formats may differ; alpha is left out. A failed ASSERT ends
// this function only, and the calling test goes on.
void expectClose(const QImage &found, const QImage &expected, int tolerance)
{
    ASSERT_EQ(found.size(), expected.size());
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            const QRgb a = found.pixel(x, y);
            const QRgb b = expected.pixel(x, y);
            ASSERT_LE(std::abs(qRed(a) - qRed(b)), tolerance) << x << "," << y;
            ASSERT_LE(std::abs(qGreen(a) - qGreen(b)), tolerance) << x << "," << y;
            ASSERT_LE(std::abs(qBlue(a) - qBlue(b)), tolerance) << x << "," << y;
        }
    }
}

using jp2test::box;

// The bare codestream of one of our JP2 files.
QByteArray codestream(const QByteArray &jp2)
{
    const auto [content, end] = box(jp2, "jp2c");
    return content < 0 ? QByteArray() : jp2.mid(content, end - content);
}

// The JP2 file with a display resolution box in its header, in dots per metre (as N / 1 * 10^0).
QByteArray withResolution(const QByteArray &jp2, quint16 horizontal, quint16 vertical)
{
    // The vertical fraction comes first, then the horizontal one, each as two 16-bit numbers. The
    // last two bytes are the exponents, and their zeros mean 10^0.
    QByteArray display(10, '\0');
    qToBigEndian<quint16>(vertical, display.data());
    qToBigEndian<quint16>(1, display.data() + 2);
    qToBigEndian<quint16>(horizontal, display.data() + 4);
    qToBigEndian<quint16>(1, display.data() + 6);
    return jp2test::withHeaderBoxes(jp2,
                                    jp2test::makeBox("res ", jp2test::makeBox("resd", display)));
}

// The codestream's image and tile sizes (SIZ marker at its start) set to `width` x `height`.
QByteArray withCodestreamSize(QByteArray j2k, quint32 width, quint32 height)
{
    // Width and height follow the start marker, the SIZ marker, its length and the capabilities,
    // two bytes each. The tile size comes after the 8 bytes of image offset; keeping it equal to
    // the image leaves a single tile.
    qToBigEndian<quint32>(width, j2k.data() + 8);
    qToBigEndian<quint32>(height, j2k.data() + 12);
    qToBigEndian<quint32>(width, j2k.data() + 24);
    qToBigEndian<quint32>(height, j2k.data() + 28);
    return j2k;
}

} // namespace

TEST(ImageFromData, JPEG2000RoundTrips)
{
    const QImage colours = colourPicture();
    const QImage grey = colours.convertToFormat(QImage::Format_Grayscale8);
    const QByteArray lossless = *platform::encodeJPEG2000(colours, 1);
    struct Case
    {
        const char *what;
        QByteArray data;
        QImage expected;
        // Largest difference allowed per channel; 0 demands exact pixels, which quality 1 has to
        // deliver.
        int tolerance;
    } cases[] = {
        {"lossless RGB", lossless, colours, 0},
        {"lossy RGB", *platform::encodeJPEG2000(colours, 0.9), colours, 32},
        {"grey", *platform::encodeJPEG2000(grey, 1), grey, 0},
        {"a bare codestream", codestream(lossless), colours, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<platform::Image> image = platform::imageFromData(c.data);
        ASSERT_TRUE(image);
        // No resolution declared: 72 dpi, a point a pixel.
        EXPECT_EQ(image->size, QSizeF(16, 8));
        ASSERT_EQ(image->representations.size(), 1);
        expectClose(image->representations[0], c.expected, c.tolerance);
    }
}

TEST(ImageFromData, JPEG2000SizeFromTheResolutionBox)
{
    const QByteArray jp2 = *platform::encodeJPEG2000(colourPicture(), 1);
    // 150 dpi across, 300 dpi down.
    const std::optional<platform::Image> image
        = platform::imageFromData(withResolution(jp2, 5906, 11811));
    ASSERT_TRUE(image);
    // 5906 dots per metre is 150.012 dpi and 11811 is 299.9994, so these exact sizes, 7.68 x 1.92
    // points, hold only when the resolution is rounded to whole dpi.
    EXPECT_DOUBLE_EQ(image->size.width(), 16 * 72.0 / 150);
    EXPECT_DOUBLE_EQ(image->size.height(), 8 * 72.0 / 300);
    expectClose(image->representations[0], colourPicture(), 0);
}

TEST(ImageFromData, BrokenJPEG2000GivesNone)
{
    QImage big(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < big.height(); ++y) {
        for (int x = 0; x < big.width(); ++x)
            big.setPixel(x, y, qRgb(x * 4, y * 5, (x * y) % 256));
    }
    const QByteArray jp2 = *platform::encodeJPEG2000(big, 1);
    const QByteArray j2k = codestream(jp2);
    // Both forms must decode whole first; otherwise the refusals below would prove nothing about
    // the cuts.
    ASSERT_TRUE(platform::imageFromData(jp2));
    ASSERT_TRUE(platform::imageFromData(j2k));
    for (const QByteArray &whole : {jp2, j2k}) {
        // The cuts run from within the first bytes to the last two, which in a bare codestream are
        // the end marker: a partial picture is not accepted either. The casts give the list one
        // element type, without which it would not compile.
        for (const qsizetype kept : {qsizetype(4), qsizetype(12), qsizetype(60), whole.size() / 3,
                                     whole.size() / 2, whole.size() - 40, whole.size() - 2}) {
            SCOPED_TRACE(kept);
            EXPECT_FALSE(platform::imageFromData(whole.left(kept)));
        }
    }

    // Headers claiming far more pixels than are allowed, with or without the file boxes.
    for (const auto &[width, height] :
         {std::pair {quint32(8193), quint32(8192)}, std::pair {quint32(65535), quint32(65535)},
          std::pair {quint32(0xfffffff0), quint32(0xfffffff0)}}) {
        SCOPED_TRACE(width);
        const QByteArray bomb = withCodestreamSize(j2k, width, height);
        EXPECT_FALSE(platform::imageFromData(bomb));
        QByteArray jp2Bomb = jp2;
        // The replacement has the same length, so box lengths and later offsets stay valid.
        jp2Bomb.replace(box(jp2, "jp2c").first, j2k.size(), bomb);
        // ihdr lies inside jp2h, and box() walks siblings without descending, so the search has to
        // start at the content of jp2h.
        const qsizetype header = box(jp2Bomb, "ihdr", box(jp2Bomb, "jp2h").first).first;
        ASSERT_GT(header, 0);
        // The header box stores height before width. It is changed along with the codestream so
        // that the two agree and the size itself is what gets refused.
        qToBigEndian<quint32>(height, jp2Bomb.data() + header);
        qToBigEndian<quint32>(width, jp2Bomb.data() + header + 4);
        EXPECT_FALSE(platform::imageFromData(jp2Bomb));
    }
}

TEST(ImageFromData, TIFF)
{
    QImage picture = colourPicture();
    picture.setDotsPerMeterX(5906); // 150 dpi
    picture.setDotsPerMeterY(5906);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    // Writing needs Qt's TIFF image plugin; without it the test stops here with the writer's
    // message.
    ASSERT_TRUE(writer.write(picture)) << writer.errorString().toStdString();

    const std::optional<platform::Image> image = platform::imageFromData(buffer.data());
    ASSERT_TRUE(image);
    EXPECT_DOUBLE_EQ(image->size.width(), 16 * 72.0 / 150);
    EXPECT_DOUBLE_EQ(image->size.height(), 8 * 72.0 / 150);
    expectClose(image->representations[0], picture, 0);
}
