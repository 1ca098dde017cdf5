/*
 * Checks how PDF pages are drawn into bitmaps. Pages from fixture documents go through
 * bitmapImage() at a given resolution, and the tests look at the size and at single pixels of the
 * result. PDF coordinates start at the bottom left and image rows at the top, so a height y on an
 * upright page is found in row height - y. What cannot be drawn is thrown as a SmartPDFPageError,
 * and errorOf() turns that into a code to compare.
 */
#include "Libs/PDF/smart-pdf-bitmap.h"
#include "Libs/PDF/smart-pdf-page.h"
#include "pdf-test-tools.h"

#include <gtest/gtest.h>

namespace {

// Other exceptions pass through to the test framework. If nothing is thrown, the test is marked as
// failed here, so the code returned then cannot make it pass even if it is the expected one.
SmartPDFPageError::Code errorOf(const std::function<void()> &work)
{
    try {
        work();
    } catch (const SmartPDFPageError &error) {
        return error.code();
    }
    ADD_FAILURE() << "no error";
    return SmartPDFPageError::Code::cannotCreateBitmap;
}

} // namespace

TEST(SmartPDFBitmap, SizeFollowsResolutionAndRotation)
{
    const auto document = pdftest::openFixture(QStringLiteral("no-text.pdf"));
    ASSERT_TRUE(document);
    const auto page = document->page(0);
    struct Case
    {
        int rotation, dpi;
        QSizeF size;
        QSize pixels;
    };
    // The size stays in points and only swaps its sides, while pixels follow the resolution: 842 *
    // 100 / 72 = 1169.4 gives 1169, and 595 * 100 / 72 = 826.4 gives 826.
    const Case cases[] = {{0, 144, {595, 842}, {1190, 1684}},
                          {90, 144, {842, 595}, {1684, 1190}},
                          {0, 72, {595, 842}, {595, 842}},
                          {270, 100, {842, 595}, {1169, 826}}};
    for (const Case &c : cases) {
        // Sets the angle instead of adding to it, so the order of the cases does not matter.
        page->setRotation(c.rotation);
        const SmartPDFBitmapImage image = bitmapImage(*page, c.dpi);
        EXPECT_EQ(image.size, c.size) << c.rotation << " " << c.dpi;
        EXPECT_EQ(image.bitmap.size(), c.pixels) << c.rotation << " " << c.dpi;
    }
}

TEST(SmartPDFBitmap, DrawsThePageTurnedOnWhite)
{
    const auto document = pdftest::openFixture(QStringLiteral("no-text.pdf"));
    ASSERT_TRUE(document);
    const auto page = document->page(0);
    // The page holds a blue rectangle from (100, 100) to (300, 400).
    const QImage upright = bitmapImage(*page, 72).bitmap;
    // Height 250 on the page is row 592 of the image, inside the rectangle. Height 450, tested
    // below, is above its upper edge at 400.
    EXPECT_EQ(upright.pixelColor(200, 842 - 250), QColor(Qt::blue));
    EXPECT_EQ(upright.pixelColor(50, 50), QColor(Qt::white));
    EXPECT_EQ(upright.pixelColor(200, 842 - 450), QColor(Qt::white));

    // Turned clockwise: the page's bottom left corner is the image's top left one.
    page->setRotation(90);
    const QImage turned = bitmapImage(*page, 72).bitmap;
    // After the turn the column is the old height and the row the old x, so the page point (200,
    // 250) is found at (250, 200).
    EXPECT_EQ(turned.pixelColor(250, 200), QColor(Qt::blue));
    // Row 395 stands for x = 395, right of the rectangle. An image mirrored from top to bottom
    // would be blue here.
    EXPECT_EQ(turned.pixelColor(250, 595 - 200), QColor(Qt::white));
    EXPECT_EQ(turned.pixelColor(5, 5), QColor(Qt::white));
}

TEST(SmartPDFBitmap, TheCropBoxDoesNotCutTheMediaBox)
{
    const auto document = pdftest::openFixture(QStringLiteral("cropped.pdf"));
    ASSERT_TRUE(document);
    const QImage image = bitmapImage(*document->page(0), 72).bitmap;
    EXPECT_EQ(image.size(), QSize(612, 792));
    // "Outside crop" at (20, 50) is drawn although it lies outside the crop box.
    bool dark = false;
    // Rows 732 to 743 cover the letters above the baseline at 50. One dark pixel is enough, and
    // both loops stop there.
    for (int x = 20; x < 60 && !dark; ++x) {
        for (int y = 792 - 60; y < 792 - 48 && !dark; ++y)
            dark = qGray(image.pixel(x, y)) < 128;
    }
    EXPECT_TRUE(dark);
}

TEST(SmartPDFBitmap, BitmapsThatCannotBeMadeOrDrawn)
{
    const auto document = pdftest::openFixture(QStringLiteral("no-text.pdf"));
    ASSERT_TRUE(document);
    const auto page = document->page(0);
    using Code = SmartPDFPageError::Code;
    EXPECT_EQ(errorOf([&] { bitmapImage(*page, 0); }), Code::cannotCreateBitmap);
    EXPECT_EQ(errorOf([&] { renderBitmap(*page, 0, 10); }), Code::cannotCreateBitmap);
    EXPECT_EQ(errorOf([&] { makeBitmapImageRep(40000, 10); }), Code::cannotCreateBitmap);
    // 900 million pixels, or 3.6 GB at four bytes each.
    EXPECT_EQ(errorOf([&] { makeBitmapImageRep(30000, 30000); }), Code::cannotCreateBitmap);

    const auto huge = pdftest::openFixture(QStringLiteral("huge-mediabox.pdf"));
    ASSERT_TRUE(huge);
    EXPECT_EQ(errorOf([&] { bitmapImage(*huge->page(0), 72); }), Code::cannotCreateBitmap);

    // Drawing would take more memory than the engine may have.
    const auto bomb = pdftest::openFixture(QStringLiteral("inline-image-bomb.pdf"));
    ASSERT_TRUE(bomb);
    EXPECT_EQ(errorOf([&] { bitmapImage(*bomb->page(0), 72); }), Code::cannotGetPageAndContext);

    // A page behind a loop in the page tree is still drawn.
    const auto looped = pdftest::openFixture(QStringLiteral("cyclic-pages.pdf"));
    ASSERT_TRUE(looped);
    ASSERT_EQ(looped->pageCount(), 1);
    EXPECT_EQ(bitmapImage(*looped->page(0), 72).bitmap.size(), QSize(200, 200));
}

TEST(SmartPDFBitmap, LeavesOutWhatThePageDrawsOverItself)
{
    const auto page = std::make_shared<SmartPDFPage>();
    page->setFoundPage(pdftest::foundPage(
        QSizeF(612, 792), {pdftest::foundItem(QStringLiteral("text"), QRectF(0, 0, 612, 792))}));
    page->setDebug(true);
    // At 18 dpi the page is 153 x 198 pixels, so the pixel checked below lies well inside the
    // found text, which covers the whole page.
    const QImage image = bitmapImage(*page, 18).bitmap;
    EXPECT_EQ(image.pixelColor(70, 90), QColor(Qt::white));
}
