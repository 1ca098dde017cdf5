/*
 * Writes PDFs through the export functions into temporary folders and reads them back, judging
 * page counts, page sizes and where text lies. Two kinds of output are covered: documents drawn on
 * paper of one size, with or without corner texts, and documents joined into one file. In both,
 * duplex adds a blank page after an odd count so that the next document starts on a front side.
 * The last test covers the placeholder file.
 */
#include "Export/pdf-export.h"
#include "Platform/PDF/pdf-document.h"
#include "Platform/PDF/pdf-page-text.h"
#include "export-test-support.h"
#include "support/test-environment.h"

#include <QFile>
#include <QFileInfo>
#include <QPageSize>
#include <gtest/gtest.h>

using platform::PDFDisplayBox;
using platform::PDFDocument;

using exporttest::pdfOfPages;

namespace {

QUrl fileIn(const QString &folder, const QString &name)
{
    return QUrl::fromLocalFile(folder + QLatin1Char('/') + name);
}

int pageCountAt(const QUrl &url)
{
    // A file that cannot be read gives -1, which no real page count can equal.
    const auto document = PDFDocument::fromURL(url);
    return document ? document->pageCount() : -1;
}

const QRectF a4(0, 0, 595.28, 841.89);

// The bounds of the characters of `text` on the page, or an empty rectangle.
QRectF boundsOfText(const platform::PDFPage &page, const QString &text)
{
    const auto pageText = page.text();
    // Finds the first occurrence. The bounds are in page coordinates with y growing upwards, which
    // the band checks rely on.
    const qsizetype start = pageText->string().indexOf(text);
    if (start < 0)
        return {};
    const auto selection = pageText->selection(start, text.size());
    return selection ? selection->bounds() : QRectF();
}

} // namespace

TEST(PdfExport, TheContentAreaOfA4AndTheDuplexFillers)
{
    const QRectF area = stampedContentArea(a4);
    // The paper keeps 56.7 points free on the left, 595.28 - 56.7 - 510.23 = 28.35 on the right,
    // and 42.525 both above and below.
    EXPECT_NEAR(area.x(), 56.7, 1e-9);
    EXPECT_NEAR(area.y(), 42.525, 1e-9);
    EXPECT_NEAR(area.width(), 510.23, 1e-9);
    EXPECT_NEAR(area.height(), 756.84, 1e-9);

    const QString folder = testenv::makeTempFolder();
    struct Case
    {
        const char *name;
        QList<int> pages;
        bool duplex;
        int written;
    };
    // For 1, 1 and 2 pages duplex writes 1 + 1, 1 + 1 and 2, which makes 6. The last document is
    // filled up as well: three pages alone become 4.
    const Case cases[] = {
        {"three pages, duplex", {3}, true, 4},
        {"four pages, duplex", {4}, true, 4},
        {"three pages, simplex", {3}, false, 3},
        {"each document starts on an odd page", {1, 1, 2}, true, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<DrawnPDFDocument> documents;
        for (int pages : c.pages)
            documents.append({pdfOfPages(pages), {}, {}, {}, {}});
        const QUrl url = fileIn(folder, QString::fromLatin1(c.name) + ".pdf");
        ASSERT_TRUE(writeDrawnPDF(documents, a4, c.duplex, false, url));
        EXPECT_EQ(pageCountAt(url), c.written);
    }
}

TEST(PdfExport, StampedPagesAreFramedOnThePaperWithTheCornerTextsInTheirBands)
{
    const QString folder = testenv::makeTempFolder();
    const QUrl url = fileIn(folder, "stamped.pdf");
    // A landscape page and a page that no PDF reader could open.
    const QList<DrawnPDFDocument> documents {
        {pdfOfPages(1, QRectF(0, 0, 800, 500)), "RE-1", "2024-03-01", "Office chair", "119.00"},
        {QByteArray("not a pdf"), "lost", {}, {}, {}},
        {pdfOfPages(1), "RE-2", {}, {}, {}},
    };
    ASSERT_TRUE(writeDrawnPDF(documents, a4, true, true, url));
    const auto written = PDFDocument::fromURL(url);
    ASSERT_TRUE(written);
    // Page and filler for RE-1, then page and filler for RE-2.
    ASSERT_EQ(written->pageCount(), 4);
    for (int i = 0; i < 4; ++i) {
        const QRectF box = written->page(i)->bounds(PDFDisplayBox::mediaBox);
        EXPECT_NEAR(box.width(), 595.28, 0.01);
        EXPECT_NEAR(box.height(), 841.89, 0.01);
    }
    const auto &first = *written->page(0);
    const QRectF topLeft = boundsOfText(first, "RE-1");
    const QRectF topRight = boundsOfText(first, "2024-03-01");
    const QRectF bottomLeft = boundsOfText(first, "Office chair");
    const QRectF bottomRight = boundsOfText(first, "119.00");
    // Each text's line lies in its band: above the content area, or ending 4 points below it.
    for (const QRectF &rect : {topLeft, topRight}) {
        // The content area ends at 42.525 + 756.84 = 799.365, and the upper band is the 20 points
        // above that.
        EXPECT_GT(rect.center().y(), 799.365);
        EXPECT_LT(rect.center().y(), 819.365);
    }
    for (const QRectF &rect : {bottomLeft, bottomRight}) {
        // Four points below the area's lower edge is 38.525; the band reaches 20 points further
        // down.
        EXPECT_GT(rect.center().y(), 18.525);
        EXPECT_LT(rect.center().y(), 38.525);
    }
    EXPECT_NEAR(topLeft.left(), 56.7, 1.5);
    // The right-hand texts end at the area's right edge, 566.93.
    EXPECT_NEAR(bottomRight.right(), 56.7 + 510.23, 1.5);
    // The duplex fillers stay empty; the unreadable document adds no page.
    EXPECT_TRUE(written->page(1)->string().trimmed().isEmpty());
    EXPECT_TRUE(written->page(2)->string().contains("RE-2"));
    EXPECT_FALSE(written->page(2)->string().contains("lost"));
    EXPECT_TRUE(written->page(3)->string().trimmed().isEmpty());
}

TEST(PdfExport, JoinsSkipWhatIsNoPdfAndReportOnlyTheirOwnWrite)
{
    const QString folder = testenv::makeTempFolder();
    const QUrl joined = fileIn(folder, "joined.pdf");
    // Junk is passed over without failing the join, which leaves 1 + 2 pages. With duplex the
    // one-page document gains a filler: 1 + 1 + 2.
    EXPECT_TRUE(writeJoinedPDF(joined, {pdfOfPages(1), QByteArray("junk"), pdfOfPages(2)}, false));
    EXPECT_EQ(pageCountAt(joined), 3);
    EXPECT_TRUE(writeJoinedPDF(joined, {pdfOfPages(1), pdfOfPages(2)}, true));
    EXPECT_EQ(pageCountAt(joined), 4);

    // Nothing to join: no success, even though an older file is at the URL, and it stays.
    EXPECT_FALSE(writeJoinedPDF(joined, {QByteArray("junk")}, false));
    EXPECT_EQ(pageCountAt(joined), 4);
    EXPECT_FALSE(writeJoinedPDF(fileIn(folder, "none.pdf"), {}, false));
    EXPECT_FALSE(QFile::exists(folder + "/none.pdf"));
    // The folder does not exist and is not made, so even a good PDF ends in failure.
    EXPECT_FALSE(writeJoinedPDF(fileIn(folder, "missing/x.pdf"), {pdfOfPages(1)}, false));
}

TEST(PdfExport, ThePlaceholderIsOneBlankPageAndNeverReplacesAFile)
{
    const QString folder = testenv::makeTempFolder();
    const QUrl url = fileIn(folder, "placeholder.pdf");
    EXPECT_TRUE(exportPlaceholderPDF(url));
    EXPECT_EQ(pageCountAt(url), 1);
    // Cut to 10 bytes, the file is no longer a readable PDF, yet it must stay: what counts is that
    // a file is there, not what it holds.
    QFile::resize(url.toLocalFile(), 10);
    EXPECT_FALSE(exportPlaceholderPDF(url));
    EXPECT_EQ(QFileInfo(url.toLocalFile()).size(), 10);
}
