#include "Libs/PDF/smart-pdf-page.h"
#include "pdf-test-tools.h"

#include <gtest/gtest.h>

using platform::PDFDisplayBox;

namespace {

SmartFoundPage layerOf(const QString &text)
{
    return pdftest::foundPage(QSizeF(595, 842),
                              {pdftest::foundItem(text, QRectF(100, 100, 200, 20))});
}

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
    EXPECT_FALSE(copy->id());
    EXPECT_EQ(copy->textRotation(), 90);
    EXPECT_TRUE(copy->debug());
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
    EXPECT_EQ(page->bounds(PDFDisplayBox::mediaBox), QRectF(0, 0, 60, 30));
    EXPECT_FALSE(SmartPDFPage::fromImage(QImage()));

    // An image with a size in points keeps it, whatever resolution its pixels claim: here 150
    // dpi across and 300 dpi down.
    const auto sized = SmartPDFPage::fromImage(platform::Image {QSizeF(28.8, 7.2), {image}});
    ASSERT_TRUE(sized);
    const QRectF box = sized->bounds(PDFDisplayBox::mediaBox);
    EXPECT_NEAR(box.width(), 28.8, 0.01);
    EXPECT_NEAR(box.height(), 7.2, 0.01);
    EXPECT_FALSE(SmartPDFPage::fromImage(platform::Image {QSizeF(10, 10), {}}));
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
