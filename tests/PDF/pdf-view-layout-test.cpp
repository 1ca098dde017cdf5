/*
 * Checks the geometry of PDFViewLayout and the mapping from a page to the view. The layout tests
 * need page sizes alone: they build a layout from sizes, mode, scale, view width and shown page,
 * then compare rectangles, document size and hit tests with fixed numbers. The transform test
 * loads a real page instead, turns it through four rotations and follows its crop box and one
 * corner into the view.
 */
#include "Libs/PDF/smart-pdf-document.h"
#include "Libs/PDF/smart-pdf-page.h"
#include "PDF/pdf-view-layout.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

const QSizeF a4(595, 842);
const QSizeF landscape(842, 595);

// A file that does not open is recorded with EXPECT, as the fatal ASSERT form needs a void
// function; the caller checks the pointer before using it.
std::unique_ptr<SmartPDFDocument> fixture(const char *name)
{
    QFile file(QStringLiteral(FOLVARA_FIXTURES_DIR "/pdf/") + QString::fromLatin1(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return SmartPDFDocument::fromData(file.readAll());
}

} // namespace

TEST(PDFViewLayout, ModesPlacePagesOrPairsCentredAndStacked)
{
    const QList<QSizeF> sizes {a4, landscape, a4};
    struct Case
    {
        PDFDisplayMode mode;
        int firstShown;
        QList<QRectF> rects; // empty: not laid out
        QSizeF documentSize;
    };
    // A margin of 8 surrounds the pages and parts them. In the first case x is (1000 - 595) / 2 =
    // 202.5, expected as 203, and the second page starts at 8 + 842 + 8 = 858. A pair needs 8 +
    // 595 + 8 + 842 + 8 = 1461, more than the view's 1000, so the document widens and the lone
    // last page centres at (1461 - 595) / 2 = 433.
    const Case cases[] = {
        {PDFDisplayMode::singlePageContinuous,
         0,
         {QRectF(203, 8, 595, 842), QRectF(79, 858, 842, 595), QRectF(203, 1461, 595, 842)},
         QSizeF(1000, 2311)},
        {PDFDisplayMode::singlePage,
         1,
         {QRectF(), QRectF(79, 8, 842, 595), QRectF()},
         QSizeF(1000, 611)},
        // Two up: the pair of the shown page; a last page alone.
        {PDFDisplayMode::twoUp,
         1,
         {QRectF(8, 8, 595, 842), QRectF(611, 8, 842, 595), QRectF()},
         QSizeF(1461, 858)},
        {PDFDisplayMode::twoUp,
         2,
         {QRectF(), QRectF(), QRectF(203, 8, 595, 842)},
         QSizeF(1000, 858)},
        {PDFDisplayMode::twoUpContinuous,
         0,
         {QRectF(8, 8, 595, 842), QRectF(611, 8, 842, 595), QRectF(433, 858, 595, 842)},
         QSizeF(1461, 1708)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.mode) * 10 + c.firstShown);
        const PDFViewLayout layout(sizes, c.mode, 1.0, 1000, c.firstShown);
        for (int page = 0; page < sizes.size(); ++page)
            EXPECT_EQ(layout.pageRect(page), c.rects.at(page)) << page;
        EXPECT_EQ(layout.documentSize(), c.documentSize);
    }
}

TEST(PDFViewLayout, HitTestsAndFittingScale)
{
    const QList<QSizeF> sizes {a4, a4, a4};
    const PDFViewLayout layout(sizes, PDFDisplayMode::singlePageContinuous, 0.5, 400, 0);
    EXPECT_EQ(layout.pagesIn(QRectF(0, 0, 400, 300)), (QList<int> {0}));
    // At half scale a page is 421 high, so this strip takes in the tail of the first page and the
    // top of the second.
    EXPECT_EQ(layout.pagesIn(QRectF(0, 400, 400, 100)), (QList<int> {0, 1}));
    EXPECT_EQ(layout.pageAt(layout.pageRect(2).center()), 2);
    EXPECT_EQ(layout.pageAt(QPointF(1, 1)), -1); // the margin
    EXPECT_EQ(layout.nearestPage(QPointF(1, 5000)), 2);

    // Page widths plus margins give a scale of 1: 595 + 16 = 611 for one page, 595 + 842 + 24 =
    // 1461 for a pair.
    EXPECT_DOUBLE_EQ(PDFViewLayout::fittingScale(sizes, PDFDisplayMode::singlePage, 611), 1.0);
    EXPECT_DOUBLE_EQ(PDFViewLayout::fittingScale({a4, landscape}, PDFDisplayMode::twoUp, 1461),
                     1.0);
    // The widest page decides.
    EXPECT_DOUBLE_EQ(
        PDFViewLayout::fittingScale({a4, landscape}, PDFDisplayMode::singlePageContinuous, 858),
        1.0);
    EXPECT_EQ(pdfDisplayModeFromRaw(3), PDFDisplayMode::twoUpContinuous);
    // Raw values past either end of the range fall back to single page.
    EXPECT_EQ(pdfDisplayModeFromRaw(4), PDFDisplayMode::singlePage);
    EXPECT_EQ(pdfDisplayModeFromRaw(-1), PDFDisplayMode::singlePage);
}

// The one mapping from a page to the view: the crop box fills the page's rectangle, and the
// page's top left corner lands where the rotation turns it.
TEST(PDFViewLayout, PageToViewFollowsCropBoxRotationAndScale)
{
    const auto document = fixture("cropped.pdf");
    ASSERT_TRUE(document);
    const auto page = document->page(0);
    const QRectF crop = page->bounds(platform::PDFDisplayBox::cropBox);
    ASSERT_EQ(crop, QRectF(100, 100, 400, 600));
    const QPointF topLeft(crop.left(), crop.bottom()); // y up: bottom() is the upper edge
    struct Case
    {
        int rotation;
        QSizeF shown;
        QPointF topLeftLandsAt; // in the page's rectangle, as fractions
    };
    const Case cases[] = {
        {0, QSizeF(400, 600), QPointF(0, 0)},
        {90, QSizeF(600, 400), QPointF(1, 0)},
        {180, QSizeF(400, 600), QPointF(1, 1)},
        {270, QSizeF(600, 400), QPointF(0, 1)},
    };
    for (const Case &c : cases) {
        for (const double scale : {0.75, 2.0}) {
            SCOPED_TRACE(c.rotation * 10 + int(scale));
            // The angle is absolute: the second scale sets the same one again and expects the same
            // shown size.
            page->setRotation(c.rotation);
            EXPECT_EQ(pdfShownSize(*page), c.shown);
            const QRectF rect(QPointF(30, 50), c.shown * scale);
            const QTransform toView = pdfPageToView(*page, rect, scale);
            const QRectF mapped = toView.mapRect(crop);
            EXPECT_NEAR(mapped.left(), rect.left(), 1e-9);
            EXPECT_NEAR(mapped.top(), rect.top(), 1e-9);
            EXPECT_NEAR(mapped.width(), rect.width(), 1e-9);
            EXPECT_NEAR(mapped.height(), rect.height(), 1e-9);
            // The mapped rectangle is the same for 0 and 180 degrees, so a corner is followed too.
            // At 90 degrees and scale 0.75 the rectangle is 450 by 300 at (30, 50), and the page's
            // top left lands at its upper right, (480, 50).
            const QPointF corner = toView.map(topLeft);
            EXPECT_NEAR(corner.x(), rect.left() + c.topLeftLandsAt.x() * rect.width(), 1e-9);
            EXPECT_NEAR(corner.y(), rect.top() + c.topLeftLandsAt.y() * rect.height(), 1e-9);
        }
    }
}
