/*
 * Takes pages through their whole life: made from images or files, cloned, written by way of a
 * one-page document, read back, rendered and searched for embedded images. Small helpers build a
 * text layer, count words in written PDFs and draw pictures whose compressed size tells how they
 * were stored. The expected page sizes follow from points = pixels * 72 / dpi, so the resolution
 * set on a test image matters as much as its pixels.
 */
#include "Libs/PDF/smart-pdf-bitmap.h"
#include "Libs/PDF/smart-pdf-page.h"
#include "Platform/Image/image-codecs.h"
#include "Platform/Image/image-data.h"
#include "image-pdf-builder.h"
#include "pdf-test-tools.h"
#include "support/log-capture.h"

#include <QBuffer>
#include <gtest/gtest.h>
#include <random>

using platform::PDFDisplayBox;

namespace {

// One item on a layer of 595 x 842 points, the size of an A4 page, so a test can look for a single
// known word.
SmartFoundPage layerOf(const QString &text)
{
    return pdftest::foundPage(QSizeF(595, 842),
                              {pdftest::foundItem(text, QRectF(100, 100, 200, 20))});
}

// Counts the words that equal the given text in full. A longer word that merely contains it does
// not count, so the tests pass a single word without spaces.
int occurrences(const QByteArray &pdf, const QString &word)
{
    int count = 0;
    for (const auto &found : pdftest::popplerWords(pdf))
        count += found.text == word;
    return count;
}

} // namespace

TEST(SmartPDFPage, MakeDocumentHoldsThePage)
{
    const auto page = std::make_shared<SmartPDFPage>();
    const auto document = page->makeDocument();
    ASSERT_EQ(document->pageCount(), 1);
    // This compares pointers: the document holds the very page that made it, not a copy.
    EXPECT_EQ(document->page(0), page);
}

TEST(SmartPDFPage, CloneCopiesTheLayerButNotTheId)
{
    const auto document = pdftest::openFixture(QStringLiteral("text.pdf"));
    ASSERT_TRUE(document);
    const auto page = document->page(0);
    page->setId(QStringLiteral("page-1"));
    page->setTextRotation(90);
    page->setDebug(true);
    page->setFoundPage(layerOf(QStringLiteral("Layer")));
    page->setRotation(180);

    const auto copy = page->clone();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, page);
    // Of the values set above, the id is the one the copy drops, so two pages never answer to the
    // same id.
    EXPECT_FALSE(copy->id());
    EXPECT_EQ(copy->textRotation(), 90);
    EXPECT_TRUE(copy->debug());
    // The layers are compared by their data, so the copy is free to hold a layer object of its
    // own.
    EXPECT_EQ(copy->foundPage()->toData(), page->foundPage()->toData());
    EXPECT_EQ(copy->rotation(), 180);
    EXPECT_EQ(copy->string(), page->string());
    // The copy does not depend on the document it was made from.
    document->removePage(0);
    EXPECT_TRUE(copy->string().startsWith(QStringLiteral("Invoice")));

    // Written, the copy carries its text layer once.
    copy->setTextRotation(0);
    const QByteArray pdf = copy->makeDocument()->dataRepresentation().value_or(QByteArray());
    EXPECT_EQ(occurrences(pdf, QStringLiteral("Layer")), 1);
    const auto again = SmartPDFDocument::fromData(pdf);
    ASSERT_TRUE(again);
    // The page read back already has the layer in its written content. Cloning and writing it
    // again must keep that one and not add another, which would make the count 2.
    const QByteArray rewritten
        = again->page(0)->clone()->makeDocument()->dataRepresentation().value_or(QByteArray());
    EXPECT_EQ(occurrences(rewritten, QStringLiteral("Layer")), 1);
}

TEST(SmartPDFPage, PageOfAnImage)
{
    QImage image(60, 30, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    image.setDotsPerMeterX(2835); // 72 dpi: a point a pixel
    image.setDotsPerMeterY(2835);
    const auto page = SmartPDFPage::fromImage(image);
    ASSERT_TRUE(page);
    // 2835 dots per metre are 2835 * 0.0254 = 72.009 dpi, which taken as they are would give a box
    // about 59.99 points wide. The exact 60 x 30 therefore depends on rounding.
    EXPECT_EQ(page->bounds(PDFDisplayBox::mediaBox), QRectF(0, 0, 60, 30));
    EXPECT_FALSE(SmartPDFPage::fromImage(QImage()));

    // An image with a size in points keeps it, whatever resolution its pixels claim: here 150
    // dpi across and 300 dpi down.
    const auto sized = SmartPDFPage::fromImage(platform::Image {QSizeF(28.8, 7.2), {image}});
    ASSERT_TRUE(sized);
    const QRectF box = sized->bounds(PDFDisplayBox::mediaBox);
    // 60 pixels over 28.8 points make 60 * 72 / 28.8 = 150 dpi, and 30 pixels over 7.2 points make
    // 300. Had the bitmap's own 72 dpi been used, the box would be 60 x 30 again.
    EXPECT_NEAR(box.width(), 28.8, 0.01);
    EXPECT_NEAR(box.height(), 7.2, 0.01);
    // A size alone is not enough: with no bitmap to draw there is no page.
    EXPECT_FALSE(SmartPDFPage::fromImage(platform::Image {QSizeF(10, 10), {}}));
}

TEST(SmartPDFPage, AJPEGImageStaysJPEG)
{
    // Noise, so that the decoded pixels stored without loss take several times the JPEG.
    QImage noise(300, 200, QImage::Format_RGB32);
    // The fixed seed repeats the same noise on each run, so the file sizes compared below stay the
    // same too.
    std::mt19937 random(19);
    for (int y = 0; y < noise.height(); ++y) {
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgb(int(random() % 256), int(random() % 256), 128));
    }
    noise.setDotsPerMeterX(5906); // 150 dpi
    noise.setDotsPerMeterY(5906);
    const QByteArray jpeg = platform::encodeJPEG(noise, 0.5).value();
    const std::optional<platform::Image> image = platform::imageFromData(jpeg);
    ASSERT_TRUE(image);
    // The image keeps the bytes it was decoded from, which is what allows a page to embed them
    // unchanged.
    EXPECT_EQ(image->encodedData, jpeg);

    const auto page = SmartPDFPage::fromImage(*image);
    ASSERT_TRUE(page);
    // 300 pixels at 150 dpi come to about 144 points.
    EXPECT_NEAR(page->bounds(PDFDisplayBox::mediaBox).width(), image->size.width(), 0.01);
    const QByteArray pdf = page->makeDocument()->dataRepresentation().value_or(QByteArray());
    // The JPEG has to appear byte for byte, so encoding it again or wrapping it in a further
    // compression would fail here. The 4000 bytes allowed below are for the PDF structure around
    // it.
    EXPECT_TRUE(pdf.contains(jpeg));
    EXPECT_LT(pdf.size(), jpeg.size() + 4000);

    // Pixels that are no longer the JPEG's are stored as pixels.
    const auto changed = SmartPDFPage::fromImage(platform::Image {image->size, {noise}});
    // This image is given a size and a bitmap but no encoded data, so the page has only pixels to
    // store.
    ASSERT_TRUE(changed);
    EXPECT_FALSE(
        changed->makeDocument()->dataRepresentation().value_or(QByteArray()).contains(jpeg));
}

// A photographed page as a PNG: smooth shading that never repeats a row, which PNG's row
// filters compress far better than a plain compression of the pixels does.
QImage shadedPicture(QImage::Format format)
{
    QImage picture(300, 200, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            // The values stay within a byte: red between 28 and 228, blue between 38 and 218, and
            // green rises from 0 to 299 * 255 / 300 = 254 at the right edge.
            const double wave = std::sin(x / 23.0) * std::cos(y / 17.0);
            picture.setPixel(x, y,
                             qRgb(int(128 + 100 * wave), int(x * 255 / 300),
                                  int(128 + 90 * std::sin((x + 2 * y) / 31.0))));
        }
    }
    picture.setDotsPerMeterX(11811); // 300 dpi
    picture.setDotsPerMeterY(11811);
    // Converting comes last, so each format starts from the same drawing.
    return picture.convertToFormat(format);
}

QByteArray encoded(const QImage &picture, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    return bytes;
}

// The page of a grey or colour PNG keeps the PNG's compressed rows, so it is no larger than
// the picture, and shows the same pixels; a PNG that a PDF cannot hold as it is (here one with
// transparency) is still a page.
TEST(SmartPDFPage, APlainPNGIsStoredAsItsOwnCompressedRows)
{
    const struct
    {
        const char *name;
        QImage::Format format;
        bool keptAsIs;
    } cases[] = {
        {"RGB", QImage::Format_RGB888, true},
        {"grey", QImage::Format_Grayscale8, true},
        {"16-bit grey", QImage::Format_Grayscale16, true},
        {"with transparency", QImage::Format_ARGB32, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Even the ARGB32 picture is opaque. It adds an alpha channel but no see-through pixels,
        // so its rendering can be compared by colour like the others.
        const QImage picture = shadedPicture(c.format);
        const QByteArray png = encoded(picture, "PNG");
        const std::optional<platform::Image> image = platform::imageFromData(png);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->encodedData, png);
        const auto page = SmartPDFPage::fromImage(*image);
        ASSERT_TRUE(page);
        EXPECT_NEAR(page->bounds(PDFDisplayBox::mediaBox).width(), 300 * 72 / 300.0, 0.01);
        const QByteArray pdf = page->makeDocument()->dataRepresentation().value_or(QByteArray());
        if (c.keptAsIs) {
            // The margin covers the PDF objects around the rows. Pixels compressed without the
            // PNG's row filters would take far more than that.
            EXPECT_LT(pdf.size(), png.size() + 1500);
        }
        // Rendering at the picture's own pixel size puts one page pixel on one picture pixel, so
        // no scaling blurs the comparison.
        const QImage shown = renderBitmap(*page, picture.width(), picture.height())
                                 .convertToFormat(QImage::Format_RGB32);
        const QImage expected = picture.convertToFormat(QImage::Format_RGB32);
        // A grid of 11 rows and 13 columns, 143 samples in all, covers the picture without
        // comparing all 60000 pixels.
        for (int y = 5; y < picture.height(); y += 19) {
            for (int x = 5; x < picture.width(); x += 23) {
                const QRgb want = expected.pixel(x, y);
                const QRgb got = shown.pixel(x, y);
                // The three channel differences are added up, so a total of 6 leaves room for
                // rounding, about 2 per channel, but not for wrong colours.
                EXPECT_LE(std::abs(qRed(got) - qRed(want)) + std::abs(qGreen(got) - qGreen(want))
                              + std::abs(qBlue(got) - qBlue(want)),
                          6)
                    << x << "," << y;
            }
        }
    }
}

TEST(SmartPDFPage, ThumbnailHasThePixelsOfItsPointSize)
{
    const auto document = pdftest::openFixture(QStringLiteral("no-text.pdf"));
    ASSERT_TRUE(document);
    const auto page = document->page(0);
    const QImage thumbnail = page->thumbnail72DPI(QSizeF(200, 300));
    ASSERT_EQ(thumbnail.size(), QSize(200, 300));
    EXPECT_EQ(thumbnail.devicePixelRatio(), 1);
    // A4 fitted into 200 x 300: 200 x 283 in the middle, transparent above and below.
    EXPECT_EQ(thumbnail.pixelColor(100, 3).alpha(), 0);
    EXPECT_EQ(thumbnail.pixelColor(5, 20), QColor(Qt::white));
    // The blue rectangle (100, 100, 200, 300) of the page, scaled by 200 / 595.
    EXPECT_EQ(thumbnail.pixelColor(60, 291 - 200 * 200 / 595), QColor(Qt::blue));
    EXPECT_TRUE(page->thumbnail72DPI(QSizeF(0, 10)).isNull());
}

TEST(SmartPDFPage, EmbeddedImagesInTheOrderReported)
{
    QImage picture(8, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    picture.setDotsPerMeterX(5906); // 150 dpi
    picture.setDotsPerMeterY(5906);
    const QByteArray jpeg = *platform::encodeJPEG(picture, 0.9);
    const QByteArray grey = "/Type /XObject /Subtype /Image /Width 50 /Height 25 "
                            "/BitsPerComponent 8 /ColorSpace /DeviceGray";
    // Without a colour space the JPEG stays encoded; bytes that are no image are left out.
    const QByteArray encoded = "/Type /XObject /Subtype /Image /Width 8 /Height 4 "
                               "/BitsPerComponent 8 /Filter /DCTDecode";
    // The resources refer to the streams as objects 4, 5 and 6 in the order they are passed, so a
    // stream added in front would shift these numbers.
    const QByteArray pdf = pdftest::onePagePDF(
        {pdftest::streamObject(grey, QByteArray(50 * 25, char(0x40))),
         pdftest::streamObject(encoded, jpeg), pdftest::streamObject(encoded, "no JPEG")},
        "/XObject << /Im0 4 0 R /Im1 5 0 R /Im2 6 0 R >>");
    const auto page = pdftest::firstPage(pdf);
    ASSERT_TRUE(page);

    const QList<platform::Image> images = page->extractEmbeddedImages();
    // The third stream has the same dictionary as the second, but its bytes do not decode, so two
    // images remain.
    ASSERT_EQ(images.size(), 2);
    // A bitmap counts as 300 dpi, and a page made of it keeps that size.
    EXPECT_EQ(images[0].size, QSizeF(12, 6));
    ASSERT_EQ(images[0].representations.size(), 1);
    EXPECT_EQ(images[0].representations[0].size(), QSize(50, 25));
    // Only the bare bitmap is passed on, so the 12 x 6 points have to come from the resolution
    // stored in it.
    const auto imagePage = SmartPDFPage::fromImage(images[0].representations[0]);
    ASSERT_TRUE(imagePage);
    EXPECT_EQ(imagePage->bounds(PDFDisplayBox::mediaBox).size(), QSizeF(12, 6));
    // Encoded data takes the size its file declares.
    EXPECT_EQ(images[1].size, platform::imageFromData(jpeg)->size);
    // A bitmap at 300 dpi takes 72 / 300 = 0.24 points a pixel, which would make this picture 1.92
    // x 0.96. The JPEG declares 150 dpi, so it is about twice that, 3.84 x 1.92.
    EXPECT_NE(images[1].size, QSizeF(8 * 0.24, 4 * 0.24));
}

TEST(SmartPDFPage, EmbeddedJPEG2000Images)
{
    QImage picture(8, 4, QImage::Format_RGB32);
    picture.fill(qRgb(200, 30, 30));
    const QByteArray jpx = "/Type /XObject /Subtype /Image /Width 8 /Height 4 "
                           "/BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /JPXDecode";
    const auto page = pdftest::firstPage(
        pdftest::onePagePDF({pdftest::streamObject(jpx, *platform::encodeJPEG2000(picture, 1))},
                            "/XObject << /Im0 4 0 R >>"));
    ASSERT_TRUE(page);

    const QList<platform::Image> images = page->extractEmbeddedImages();
    ASSERT_EQ(images.size(), 1);
    // Here a pixel counts as a point, unlike the bitmaps above that count as 300 dpi.
    EXPECT_EQ(images[0].size, QSizeF(8, 4));
    EXPECT_EQ(images[0].representations[0].pixel(3, 2), qRgb(200, 30, 30));
}

TEST(SmartPDFPage, EmbeddedImagesOfPagesWithoutOrWithBrokenResources)
{
    LogCapture log;
    EXPECT_TRUE(pdftest::firstPage(pdftest::onePagePDF({}, "/Font << >>"))
                    ->extractEmbeddedImages()
                    .isEmpty());
    // Resources that list no images are ordinary and log nothing. This is checked before the
    // failing cases, while the log must still be empty.
    EXPECT_TRUE(log.messages(VqLogLevel_warning).isEmpty());

    EXPECT_TRUE(pdftest::firstPage(pdftest::onePagePDF({}, QByteArray()))
                    ->extractEmbeddedImages()
                    .isEmpty());
    EXPECT_TRUE(SmartPDFPage().extractEmbeddedImages().isEmpty());
    // Both failures return an empty list, so the log is what tells them apart. The whole list is
    // compared, so the order of the two calls matters and an extra warning fails the test.
    EXPECT_EQ(log.messages(VqLogLevel_warning),
              QStringList({QStringLiteral("Error couldNotReadResources"),
                           QStringLiteral("Error couldNotGetPageReference")}));
}
