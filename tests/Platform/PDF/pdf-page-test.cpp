/*
 * Checks pages of fixture documents and pages made from images: their boxes, rotation, transform,
 * text positions, selections, search and drawing. Expected positions are in page space, where y
 * grows upwards and text stays put whatever the rotation or crop box. wordBounds finds a word and
 * gives its box, and expectOnBaseline compares that box with the place where the fixture draws the
 * word. Tests that open a fixture mostly stop at a null document, since the lines after it
 * dereference it.
 */
#include "Platform/PDF/pdf-document.h"
#include "Platform/PDF/pdf-page.h"
#include "pdf-fixtures.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <thread>

using platform::PDFDisplayBox;
using platform::PDFPage;

namespace {

// The bounds of the first run of `word` in the page's text.
QRectF wordBounds(const PDFPage &page, const QString &word)
{
    const auto text = page.text();
    // A missing word gives -1, which fails the test here but does not end it; the fallback below
    // then returns an empty rectangle.
    const qsizetype at = text->string().indexOf(word);
    EXPECT_GE(at, 0) << word.toStdString();
    const auto selection = text->selection(at, word.size());
    EXPECT_TRUE(selection);
    return selection ? selection->bounds() : QRectF();
}

// Helvetica 12 with its baseline at y: the glyph boxes reach below and above the baseline.
void expectOnBaseline(const QRectF &bounds, double x, double baseline)
{
    // For a baseline of 700 the bottom edge must lie between 695 and 700 and the top edge between
    // 707 and 714, so the check does not depend on exact glyph heights.
    EXPECT_NEAR(bounds.x(), x, 0.5);
    EXPECT_LT(bounds.y(), baseline);
    EXPECT_GT(bounds.y(), baseline - 5);
    EXPECT_GT(bounds.y() + bounds.height(), baseline + 7);
    EXPECT_LT(bounds.y() + bounds.height(), baseline + 14);
}

} // namespace

TEST(PDFPage, BoxesDefaultToTheCropBoxAndStayInsideTheMediaBox)
{
    const auto document = pdftest::openFixture(QStringLiteral("cropped.pdf"));
    ASSERT_TRUE(document);
    const auto page = document->page(0);
    EXPECT_EQ(page->bounds(PDFDisplayBox::mediaBox), QRectF(0, 0, 612, 792));
    EXPECT_EQ(page->bounds(PDFDisplayBox::cropBox), QRectF(100, 100, 400, 600));
    // The trim and art boxes come out equal to the crop box, not to the larger media box.
    EXPECT_EQ(page->bounds(PDFDisplayBox::trimBox), QRectF(100, 100, 400, 600));
    EXPECT_EQ(page->bounds(PDFDisplayBox::artBox), QRectF(100, 100, 400, 600));

    const PDFPage blank;
    EXPECT_EQ(blank.bounds(PDFDisplayBox::cropBox), QRectF(0, 0, 612, 792));
}

TEST(PDFPage, RotationTakesMultiplesOfAQuarterOnly)
{
    PDFPage page;
    // Values outside 0 to 359 wrap round, so -90 becomes 270 and 450 becomes 90; 45 lies between
    // two quarters and goes up to 90.
    const std::pair<int, int> cases[]
        = {{90, 90}, {-90, 270}, {450, 90}, {45, 90}, {-360, 0}, {180, 180}};
    for (const auto &[set, expected] : cases) {
        // One page serves all cases, so a set value must replace the one before it. If rotations
        // added up, -90 after 90 would give 0 instead of 270.
        page.setRotation(set);
        EXPECT_EQ(page.rotation(), expected) << set;
    }
}

TEST(PDFPage, TransformTurnsTheBoxAsShownWithItsCornerAtTheOrigin)
{
    const auto document = pdftest::openFixture(QStringLiteral("cropped.pdf"));
    ASSERT_TRUE(document);
    const auto page = document->page(0);
    // The crop box's top left corner (100, 700) in its upright space, per rotation.
    const std::pair<int, QPointF> cases[] = {{0, QPointF(0, 600)},
                                             {90, QPointF(600, 400)},
                                             {180, QPointF(400, 0)},
                                             {270, QPointF(0, 0)}};
    // Relative to the crop box, which is 400 wide and 600 high, the point is (0, 600). A quarter
    // turn maps (x, y) to (y, 400 - x), which gives (600, 400); a half turn maps it to (400 - x,
    // 600 - y), which gives (400, 0).
    for (const auto &[rotation, expected] : cases) {
        page->setRotation(rotation);
        const QTransform t = page->transform(PDFDisplayBox::cropBox);
        EXPECT_EQ(t.map(QPointF(100, 700)), expected) << rotation;
        // For a mapped rectangle topLeft is the smallest x and y, so this shows that no part of
        // the turned box falls below zero.
        EXPECT_EQ(t.mapRect(QRectF(100, 100, 400, 600)).topLeft(), QPointF(0, 0)) << rotation;
    }
}

TEST(PDFPage, TextLinesAndWordsArePlacedInPageSpace)
{
    const auto document = pdftest::openFixture(QStringLiteral("text.pdf"));
    ASSERT_TRUE(document);
    const auto page = document->page(0);
    expectOnBaseline(wordBounds(*page, QStringLiteral("Invoice")), 72, 700);
    expectOnBaseline(wordBounds(*page, QStringLiteral("Date:")), 72, 660);

    const auto lines
        = page->text()->selection(page->bounds(PDFDisplayBox::mediaBox))->selectionsByLine();
    // An assertion that ends the test, because lines[2] is read below. The lines run from the top
    // of the page down: the last one sits on baseline 660, below the first at 700.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].string(), QStringLiteral("Invoice No. 42"));
    expectOnBaseline(lines[2].bounds(), 72, 660);
}

// MuPDF reads a rotated page turned and a cropped page from the crop box's corner; the text
// must still come out where the page's own content put it.
TEST(PDFPage, RotationAndCropBoxDoNotMoveTheText)
{
    const auto rotated = pdftest::openFixture(QStringLiteral("rotated.pdf"));
    ASSERT_TRUE(rotated);
    // This rotation comes from the file itself; nothing here has called setRotation.
    EXPECT_EQ(rotated->page(0)->rotation(), 90);
    expectOnBaseline(wordBounds(*rotated->page(0), QStringLiteral("Rotated")), 72, 700);

    const auto cropped = pdftest::openFixture(QStringLiteral("cropped.pdf"));
    ASSERT_TRUE(cropped);
    expectOnBaseline(wordBounds(*cropped->page(0), QStringLiteral("Inside")), 150, 400);
    // The point (20, 50) lies outside the crop box, which starts at (100, 100), so text that the
    // crop hides is still part of the page's text.
    expectOnBaseline(wordBounds(*cropped->page(0), QStringLiteral("Outside")), 20, 50);

    // A page turned after it was read keeps its text where it was, too.
    const auto page = pdftest::openFixture(QStringLiteral("text.pdf"))->page(0);
    // The document was a temporary and is gone by this line, so the page has to work without it.
    page->setRotation(180);
    expectOnBaseline(wordBounds(*page, QStringLiteral("Invoice")), 72, 700);
}

TEST(PDFPage, SelectionsOfRangesAndRectangles)
{
    const auto document = pdftest::openFixture(QStringLiteral("emoji.pdf"));
    ASSERT_TRUE(document);
    const auto text = document->page(0)->text();
    const QString string = text->string();
    // Positions count UTF-16 units: "Hi " takes 0 to 2, the emoji 3 and 4, " end" 5 to 8 and the
    // line end 9. The range (4, 1) below therefore begins at the emoji's second half.
    EXPECT_EQ(string, QStringLiteral("Hi \U0001F600 end\n"));
    // A range that starts inside the surrogate pair still takes the whole character.
    const auto emoji = text->selection(4, 1);
    ASSERT_TRUE(emoji);
    EXPECT_EQ(emoji->string(), QStringLiteral("\U0001F600"));
    EXPECT_FALSE(text->selection(string.size() - 1, 1)); // the line end holds no character
    // An empty range and a rectangle that meets no text give no selection at all, not one with an
    // empty string.
    EXPECT_FALSE(text->selection(0, 0));
    EXPECT_FALSE(text->selection(QRectF(300, 300, 10, 10)));
    const auto all = text->selection(QRectF(0, 0, 595, 842));
    ASSERT_TRUE(all);
    // The line end that the page's text carries is absent from the selection's string.
    EXPECT_EQ(all->string(), QStringLiteral("Hi \U0001F600 end"));
}

TEST(PDFPage, TextOfFormFieldsAndNotesIsPartOfThePagesText)
{
    const auto document = pdftest::openFixture(QStringLiteral("form-fields.pdf"));
    ASSERT_TRUE(document);
    const auto page = document->page(0);
    const QString text = page->string();
    // Those without an appearance of their own too.
    for (const char *expected :
         {"Invoice form", "INV-4711", "Paid in full", "ACME-GmbH", "Due-soon"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(expected))) << expected;
    // Found where the field shows it, in page space.
    const QRectF field = wordBounds(*page, QStringLiteral("INV-4711"));
    EXPECT_NEAR(field.x(), 22, 1);
    // Just the centre of the word's box has to lie in the field, which spans 20 to 140 across and
    // 200 to 220 upwards.
    EXPECT_TRUE(QRectF(20, 200, 120, 20).contains(field.center()));
}

TEST(PDFPage, PageWithoutTextHasEmptyText)
{
    const auto document = pdftest::openFixture(QStringLiteral("no-text.pdf"));
    ASSERT_TRUE(document);
    EXPECT_TRUE(document->page(0)->string().isEmpty());
    // The document reports no value where the page reports an empty string, so callers can tell
    // the two apart.
    EXPECT_FALSE(document->string());
}

TEST(PDFPage, PageOfAnImageIsTheImageSizeAtItsResolution)
{
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::red);
    image.setDotsPerMeterX(5669); // 144 dpi
    image.setDotsPerMeterY(5669);
    const auto content = platform::PDFPageContent::fromImage(image);
    ASSERT_TRUE(content);
    const PDFPage page(*content);
    const QRectF media = page.bounds(PDFDisplayBox::mediaBox);
    // 5669 dots per metre are about 143.99 dpi, so 200 pixels come to 200 / 144 * 72 = 100 points.
    // The tolerance covers the rounding of the dots per metre to a whole number.
    EXPECT_NEAR(media.width(), 100, 0.05);
    EXPECT_NEAR(media.height(), 50, 0.05);

    QImage bitmap(100, 50, QImage::Format_RGBA8888_Premultiplied);
    // White beforehand, so that red in the middle can only come from the drawing. The bitmap has
    // one pixel for each point of the page.
    bitmap.fill(Qt::white);
    page.drawContent(bitmap, page.transform(PDFDisplayBox::mediaBox));
    EXPECT_EQ(bitmap.pixelColor(50, 25), QColor(Qt::red));
    EXPECT_FALSE(platform::PDFPageContent::fromImage(QImage()));
}

TEST(PDFPage, FinestImageResolutionIsThatOfTheDrawnPicture)
{
    QImage image(600, 300, QImage::Format_RGB32);
    image.fill(Qt::gray);
    image.setDotsPerMeterX(11811); // 300 dpi
    image.setDotsPerMeterY(11811);
    const PDFPage scan(*platform::PDFPageContent::fromImage(image));
    ASSERT_TRUE(scan.finestImageResolution());
    EXPECT_NEAR(*scan.finestImageResolution(), 300, 0.5);

    const auto document = pdftest::openFixture(QStringLiteral("text.pdf"));
    ASSERT_TRUE(document);
    // A page without pictures has no resolution, which is reported as no value and not as 0.
    EXPECT_FALSE(document->page(0)->finestImageResolution());
    EXPECT_FALSE(PDFPage().finestImageResolution());
}

TEST(PDFPage, PagesOfOneFileCanBeReadFromSeveralThreads)
{
    const auto document = pdftest::openFixture(QStringLiteral("text.pdf"));
    ASSERT_TRUE(document);
    const QString expected = document->string().value_or(QString());
    std::vector<std::thread> threads;
    std::vector<QString> results(8);
    for (size_t i = 0; i < results.size(); ++i) {
        // All threads share the one document, and each also opens a copy of its own. Even threads
        // read page 0 of the shared document and page 1 of the copy, odd threads the other way
        // round.
        threads.emplace_back([&, i] {
            // Pages made anew read the file again instead of a text that is still held.
            const auto copy = platform::PDFDocument::fromData(
                pdftest::fixtureBytes(QStringLiteral("text.pdf")));
            QString text;
            for (int round = 0; round < 20; ++round)
                text = document->page(int(i % 2))->string() + copy->page(1 - int(i % 2))->string();
            results[i] = text;
        });
    }
    for (auto &thread : threads)
        thread.join();
    for (size_t i = 0; i < results.size(); ++i) {
        // Odd threads put page 1 before page 0, so their text differs in order from the expected
        // one and lengths are compared instead.
        EXPECT_EQ(results[i].size(), expected.size()) << i;
    }
}

TEST(PDFPage, FindIgnoresCaseWhenAskedAndKeepsPagesApart)
{
    const auto document = pdftest::openFixture(QStringLiteral("text.pdf"));
    ASSERT_TRUE(document);
    struct Case
    {
        const char *text;
        Qt::CaseSensitivity sensitivity;
        // One entry for each hit, so {0, 0, 1, 1} means two hits on each of the first two pages,
        // in page order.
        QList<int> pages;
        // The text as it stands in the file, not as it was searched: "invoice" finds "Invoice".
        QStringList strings;
    };
    const Case cases[] = {
        {"invoice", Qt::CaseInsensitive, {0}, {"Invoice"}},
        {"invoice", Qt::CaseSensitive, {}, {}},
        {"PAGE", Qt::CaseInsensitive, {1}, {"page"}},
        {"e", Qt::CaseSensitive, {0, 0, 1, 1}, {"e", "e", "e", "e"}},
        {"", Qt::CaseInsensitive, {}, {}},
        {"absent", Qt::CaseInsensitive, {}, {}},
    };
    for (const Case &c : cases) {
        QList<int> pages;
        QStringList strings;
        for (const auto &found : document->findString(QString::fromUtf8(c.text), c.sensitivity)) {
            pages.append(found.pageIndex);
            strings.append(found.selection.string());
        }
        EXPECT_EQ(pages, c.pages) << c.text;
        EXPECT_EQ(strings, c.strings) << c.text;
    }
    // A found word lies where its text stands.
    const auto found = document->page(0)->text()->find(QStringLiteral("INVOICE"), Qt::CaseInsensitive);
    // Ends the test when nothing was found, because first() needs an element.
    ASSERT_EQ(found.size(), 1);
    expectOnBaseline(found.first().bounds(), 72, 700);
}
