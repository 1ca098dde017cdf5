/*
 * Exercises the way page images are made smaller. Pictures drawn in memory go through
 * optimizeImage() with a built-in preset, and the tests look at the resolution, encoding, byte
 * count and pixel format that come out. Some results are then built into a PDF page, whose raw
 * bytes are searched for the names of colour space and filter. The remaining tests cover scaling,
 * fitting to a paper size and the picture prepared for text recognition. Image sizes are in
 * points, 72 to the inch, so pixels are points times dpi / 72.
 */
#include "Libs/PDF/smart-image-optimize.h"
#include "Libs/PDF/smart-image.h"
#include "Libs/PDF/smart-pdf-page-rebuild.h"
#include "Platform/PDF/pdf-document.h"

#include <QImage>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <set>

namespace {

// A photo-like picture of `points` at `dpi`: noise that JPEG shrinks far better than PNG.
platform::Image noisyImage(const QSizeF &points, int dpi)
{
    // Fractions of a pixel are cut off: 100 x 50 points at 600 dpi give 833 x 416 pixels.
    QImage bitmap(int(points.width() * dpi / 72), int(points.height() * dpi / 72),
                  QImage::Format_RGB32);
    // A fixed seed gives the same picture on every run, so byte counts can be compared between
    // calls.
    quint32 seed = 12345;
    for (int y = 0; y < bitmap.height(); ++y) {
        for (int x = 0; x < bitmap.width(); ++x) {
            // The unsigned product wraps at 32 bits, which is well defined. Red and green are
            // taken from the upper bits because the low bits of such a generator repeat after a
            // few steps.
            seed = seed * 1103515245 + 12345;
            bitmap.setPixel(x, y, qRgb(int(seed >> 24), int(seed >> 16) & 255, x & 255));
        }
    }
    return {points, {bitmap}};
}

// The bitmap is stored as RGB although it has no colour, so a grey result shows that a conversion
// took place.
platform::Image whiteImage(const QSizeF &points, int dpi)
{
    QImage bitmap(int(points.width() * dpi / 72), int(points.height() * dpi / 72),
                  QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    return {points, {bitmap}};
}

// A page as a 300 dpi scanner gives it: strokes of `ink` on slightly warm paper, their edges
// off the pixel grid of any coarser resolution, and nothing in between the two tones.
QImage scannedPage(QColor ink)
{
    QImage bitmap(750, 500, QImage::Format_RGB888); // 180 x 120 points
    bitmap.fill(QColor(248, 248, 245));
    QPainter painter(&bitmap);
    for (int line = 0; line < 12; ++line) {
        for (int word = 0; word < 9; ++word)
            painter.fillRect(17 + word * 79, 23 + line * 39, 61 - word % 4 * 7, 11 + line % 3, ink);
    }
    // The painter has to let go of the bitmap before it is changed further and returned.
    painter.end();
    // 300 dots per inch / 0.0254 metres = 11811 dots per metre. This value turns 750 pixels into
    // 180 points when a page is made of the image.
    bitmap.setDotsPerMeterX(11811);
    bitmap.setDotsPerMeterY(11811);
    return bitmap;
}

// pixel() answers in RGB for any format, so for a grey image this counts its grey levels.
std::set<QRgb> colours(const QImage &image)
{
    std::set<QRgb> found;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            found.insert(image.pixel(x, y));
    }
    return found;
}

// An unknown id gives null, which optimizeImage() takes for an image as "leave it alone"; a test
// would then see the mode undefined.
SmartPDFSqueezeMode::Ptr builtIn(const char *id)
{
    for (const auto &preset : SmartPDFSqueezeMode::builtInPresets()) {
        if (preset->id() == QLatin1String(id))
            return preset;
    }
    return nullptr;
}

// The PDF of a page rebuilt from the image with the "medium" preset.
QByteArray writtenPage(const platform::Image &image)
{
    // If writing fails the result is empty. A test therefore has to expect some name to be
    // present, since an empty array also passes each check that a name is absent.
    SmartPDFPageMeta meta;
    meta.originalImage = image;
    meta.squeeze = builtIn("medium");
    platform::PDFDocument document;
    document.insertPage(smartPDFPage(meta), 0);
    return document.dataRepresentation().value_or(QByteArray());
}

} // namespace

TEST(OptimizeImage, FineImageIsResampledAndTheSmallerEncodingKept)
{
    const auto image = noisyImage(QSizeF(100, 50), 600);
    const auto result = optimizeImage(image, builtIn("strong"));
    EXPECT_EQ(result.image.size, image.size);
    EXPECT_EQ(smartDPI(result.image), 72);
    EXPECT_EQ(result.mode, SmartImageMetaMode::jpg);
    // Repeats the two candidate encodings by hand: the reported count must be that of the JPEG at
    // quality 0.25, and the PNG of the same 72 dpi picture must be larger.
    const auto working = smartImageTransform(image, 72);
    EXPECT_EQ(result.count, smartDataForJPGRepresentation(working, 0.25)->size());
    EXPECT_LT(result.count, smartDataForPNGRepresentation(working)->size());
}

TEST(OptimizeImage, CoarseImageIsEncodedAsItIs)
{
    const auto image = whiteImage(QSizeF(100, 50), 72);
    const auto result = optimizeImage(image, builtIn("low"));
    EXPECT_EQ(smartDPI(result.image), 72);
    EXPECT_EQ(result.image.representations.first().size(), QSize(100, 50));
    // A flat white page is smaller as PNG, and as it has no colour, a grey one.
    EXPECT_EQ(result.mode, SmartImageMetaMode::png);
    // The expected size comes from a grey bitmap made independently, so an equal count means that
    // the grey form was the one encoded.
    QImage grey(100, 50, QImage::Format_Grayscale8);
    grey.fill(255);
    EXPECT_EQ(result.count, smartDataForPNGRepresentation({image.size, {grey}})->size());
    EXPECT_EQ(result.image.representations.first().format(), QImage::Format_Grayscale8);
}

TEST(OptimizeImage, ScannedPageIsAveragedIntoFewGreyLevelsAndStoredAsGrey)
{
    // Neither tone is neutral: blue lies 3 below red and green in ink and paper alike. So slight a
    // tint must not keep the page in colour.
    const auto scan = SmartPDFPage::fromImage(scannedPage(QColor(9, 9, 6)));
    const auto result = optimizeImage(*scan, builtIn("medium"));
    ASSERT_TRUE(result);
    EXPECT_EQ(smartDPI(result->image), 144);
    EXPECT_EQ(result->image.size, QSizeF(180, 120));
    ASSERT_EQ(result->mode, SmartImageMetaMode::png);
    const QImage pixels = result->image.representations.first();
    EXPECT_EQ(pixels.format(), QImage::Format_Grayscale8);
    // Ink and paper and the few shares of one in the other along the edges: a smooth render
    // at 144 dpi gives well over a hundred levels here.
    EXPECT_LE(colours(pixels).size(), 20u);

    // The page made of it embeds a grey picture.
    const auto written = writtenPage(result->image);
    // The names stand in the written bytes as plain text. Finding the grey one also shows that a
    // search for the RGB one could succeed.
    EXPECT_TRUE(written.contains("/DeviceGray"));
    EXPECT_FALSE(written.contains("/DeviceRGB"));
}

TEST(OptimizeImage, GreyPhotoIsStoredAsGreyJPEG)
{
    const auto noisy = noisyImage(QSizeF(100, 50), 300);
    const platform::Image photo {
        noisy.size, {noisy.representations.first().convertToFormat(QImage::Format_Grayscale8)}};
    const auto result = optimizeImage(photo, builtIn("medium"));
    ASSERT_EQ(result.mode, SmartImageMetaMode::jpg);
    EXPECT_EQ(result.image.representations.first().format(), QImage::Format_Grayscale8);
    const auto written = writtenPage(result.image);
    // DCTDecode is the PDF filter for JPEG data, so the picture is embedded as JPEG.
    EXPECT_TRUE(written.contains("/DCTDecode"));
    EXPECT_TRUE(written.contains("/DeviceGray"));
    EXPECT_FALSE(written.contains("/DeviceRGB"));
}

TEST(OptimizeImage, ColouredScanStaysColour)
{
    const auto scan = SmartPDFPage::fromImage(scannedPage(QColor(190, 20, 30)));
    const auto result = optimizeImage(*scan, builtIn("medium"));
    ASSERT_TRUE(result);
    const QImage pixels = result->image.representations.first();
    EXPECT_NE(pixels.format(), QImage::Format_Grayscale8);
    const auto found = colours(pixels);
    // The ink has 190 - 20 = 170 more red than green. A limit of 100 leaves room for edges mixed
    // with paper and for loss in encoding.
    EXPECT_TRUE(std::any_of(found.begin(), found.end(),
                            [](QRgb colour) { return qRed(colour) - qGreen(colour) > 100; }));
}

TEST(OptimizeImage, WithoutPresetTheImageComesBackUntouched)
{
    const auto image = whiteImage(QSizeF(10, 10), 72);
    const auto result = optimizeImage(image, nullptr);
    EXPECT_EQ(result.mode, SmartImageMetaMode::undefined);
    // No encoding was made, so the count stays at the largest possible value and not at 0, which
    // would look like the smallest file.
    EXPECT_EQ(result.count, std::numeric_limits<qint64>::max());
    EXPECT_EQ(result.image.representations.first(), image.representations.first());
}

TEST(ImageTransform, RefusesSizesWithoutPixels)
{
    const auto image = whiteImage(QSizeF(10, 10), 72);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Zero, NaN, infinite and negative sides give no usable pixel count, and 1e12 points at 72 dpi
    // would mean 1e12 pixels in a row. In each case the old bitmap must come back.
    for (const QSizeF points :
         {QSizeF(0, 10), QSizeF(nan, 10), QSizeF(10, inf), QSizeF(-5, 10), QSizeF(1e12, 10)}) {
        const platform::Image damaged {points, image.representations};
        const auto result = smartImageTransform(damaged, 72);
        EXPECT_EQ(result.representations.first(), image.representations.first());
        // Lets the widths 0, 10 and -5 through. NaN compares false with everything, so it is
        // skipped here just as 1e12 is.
        if (points.width() < 1e6) {
            EXPECT_EQ(smartImageToSize(image, points).size, image.size);
        }
    }
    EXPECT_EQ(smartImageTransform(image, 0).representations.first(), image.representations.first());
}

TEST(ImageFitting, ShrinksToTheTurnedPageAndNeverEnlarges)
{
    // The paper size is in millimetres: 210 x 297 is about 595 x 842 points, so 300 x 400 fits
    // already and keeps its size.
    const auto small = whiteImage(QSizeF(300, 400), 72);
    EXPECT_EQ(smartImageFitting(small, 210, 297).size, small.size);

    const auto wide = whiteImage(QSizeF(1000, 800), 72);
    const auto fitted = smartImageFitting(wide, 210, 297);
    // The picture is wider than high, so the paper is taken as landscape: 841.9 / 1000 = 0.842 for
    // the width and 595.3 / 800 = 0.744 for the height. The smaller factor lets both sides fit.
    const double factor = std::min(297 * 72 / 25.4 / 1000, 210 * 72 / 25.4 / 800);
    EXPECT_NEAR(factor, 0.744, 0.001);
    EXPECT_NEAR(fitted.size.width(), 1000 * factor, 1e-9);
    // Only the size in points shrinks; the pixels stay, which raises the resolution.
    EXPECT_EQ(fitted.representations.first().size(), QSize(1000, 800));
}

TEST(OCRImage, OriginalImageWinsAndIsTurned)
{
    SmartPDFPageMeta meta;
    meta.originalImage = noisyImage(QSizeF(40, 20), 72);
    // Differs in size from the original image, so using the page by mistake would show in the
    // comparison.
    meta.originalPage = SmartPDFPage::fromImage(QImage(10, 10, QImage::Format_RGB32));
    meta.rotation = 90;
    const auto image = smartOCRImage(meta);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->representations.first(),
              meta.originalImage->representations.first().transformed(QTransform().rotate(90)));

    EXPECT_FALSE(smartOCRImage(SmartPDFPageMeta()));
}

TEST(OCRImage, PageIsRenderedForRecognitionAndKeepsItsRotation)
{
    SmartPDFPageMeta meta;
    QImage scan(1240, 1754, QImage::Format_RGB32); // A4 at 150 dpi
    scan.fill(Qt::white);
    // 150 / 0.0254 = 5905.5, rounded up.
    scan.setDotsPerMeterX(5906);
    scan.setDotsPerMeterY(5906);
    meta.originalPage = SmartPDFPage::fromImage(scan);
    meta.rotation = 90;
    // The record's rotation must affect only the picture drawn, not the page object, which others
    // may still show.
    const int before = meta.originalPage->rotation();
    const auto image = smartOCRImage(meta);
    ASSERT_TRUE(image);
    EXPECT_EQ(meta.originalPage->rotation(), before);
    // The page as shown, turned to landscape, in points, drawn at the scan's own 150 dpi, so
    // that the recognition is told the resolution it reads.
    EXPECT_NEAR(image->size.width(), 842, 1.0);
    EXPECT_NEAR(image->size.height(), 595, 1.0);
    EXPECT_EQ(image->representations.first().size(), QSize(1754, 1240));

    // A page without pictures: its longer edge 1024 × 300 / 72 pixels.
    SmartPDFPage blank;
    const auto drawn = smartOCRImage(blank);
    EXPECT_NEAR(drawn.size.height(), 792, 1.0);
    // 4266.67 has to become a whole number of pixels, hence the tolerance.
    EXPECT_NEAR(drawn.representations.first().height(), 1024 * 300 / 72.0, 1.0);

    // The same 150 dpi scan, given as a page, is also brought down to the 72 dpi of this preset.
    const auto optimized = optimizeImage(*meta.originalPage, builtIn("strong"));
    ASSERT_TRUE(optimized);
    EXPECT_EQ(smartDPI(optimized->image), 72);
}
