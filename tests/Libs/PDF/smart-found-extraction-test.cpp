/*
 * Checks how the text of PDF pages becomes found content, that is, items with a text and a box
 * measured from the top-left corner of the media box. Fixtures are opened and extracted as lines
 * or as words, for one page or a whole document; texts are compared exactly, positions from
 * fixtures mostly within a tolerance or against a bound. The later tests cover which pages a
 * document extraction reads and when content already kept on a page is used in place of a new
 * extraction.
 */
#include "Libs/Extensions/json-reader.h"
#include "Libs/PDF/smart-found-extraction.h"
#include "Libs/PDF/smart-pdf-page.h"
#include "pdf-test-tools.h"

#include <gtest/gtest.h>

namespace {

// Missing items read as an empty list and a missing text as an empty string, so this cannot tell a
// page without a list from one whose list is empty. Tests that care look at the items themselves.
QStringList texts(const SmartFoundPage &page)
{
    QStringList result;
    for (const SmartFoundItem &item : page.items.value_or(QList<SmartFoundItem>()))
        result.append(item.text.value_or(QString()));
    return result;
}

// Every item has exactly a box and a text, the box finite and not empty.
void expectExtractedItems(const SmartFoundPage &page)
{
    // The written form is checked as well: exact key lists show that unset fields such as fonts
    // and dpi are left out. The map sorts its keys, so the order in the JSON does not matter. The
    // page must have its items set, as they are dereferenced below.
    const QVariantMap json = vqJSONParse(*page.toData()).toMap();
    EXPECT_EQ(json.keys(), (QStringList {"items", "size"}));
    for (const QVariant &item : json.value("items").toList())
        EXPECT_EQ(item.toMap().keys(), (QStringList {"box", "text"}));
    for (const SmartFoundItem &item : *page.items) {
        const auto rect = item.box->toRect();
        ASSERT_TRUE(rect);
        EXPECT_FALSE(rect->isEmpty());
        EXPECT_FALSE(item.text->isEmpty());
    }
}

} // namespace

TEST(SmartFoundExtraction, BoxesHaveATopLeftOrigin)
{
    // PDF's y grows upwards, so the box's top edge is at 700 + 12 = 712, and 842 - 712 = 130 from
    // the top. In the shifted media box below, the top is at 200 + 500 = 700 and the box's top
    // edge at 310, which gives 390, and x becomes 110 - 100 = 10.
    const SmartFoundBox box = foundBox(QRectF(72, 700, 50, 12), QRectF(0, 0, 595, 842));
    EXPECT_EQ(box.toRect(), QRectF(72, 130, 50, 12));
    // Measured from the media box's own top-left corner, where the text layer puts it back.
    EXPECT_EQ(foundBox(QRectF(110, 300, 5, 10), QRectF(100, 200, 400, 500)).toRect(),
              QRectF(10, 390, 5, 10));
    // Found boxes go back to where they came from, also in a media box off the origin.
    for (const QRectF &media : {QRectF(0, 0, 595, 842), QRectF(100, 200, 400, 500)}) {
        const QRectF bounds(media.x() + 10, media.y() + 90, 5, 10);
        EXPECT_EQ(foundBoxPageRect(*foundBox(bounds, media).toRect(), media), bounds);
    }
}

TEST(SmartFoundExtraction, LinesAreTrimmedAndPlaced)
{
    const auto document = pdftest::openFixture(QStringLiteral("text.pdf"));
    ASSERT_TRUE(document);
    const SmartFoundPage page = extractFoundPage(*document->page(0));
    EXPECT_EQ(page.size->toSize(), QSizeF(595, 842));
    // Trimming concerns the ends of a line only: the two spaces after "Total:" stay.
    EXPECT_EQ(texts(page),
              (QStringList {"Invoice No. 42", "Total:  1.234,56 EUR", "Date: 2024-03-01"}));
    expectExtractedItems(page);
    // Helvetica 12 on the baseline 700: the box stands just above 842 - 700.
    const QRectF first = *page.items->value(0).box->toRect();
    EXPECT_NEAR(first.x(), 72, 0.5);
    EXPECT_LT(first.y(), 142);
    EXPECT_GT(first.y() + first.height(), 142);
    EXPECT_FALSE(page.fonts);
    EXPECT_FALSE(page.dpi);
}

TEST(SmartFoundExtraction, WordsAreRunsWithoutWhiteSpace)
{
    const auto document = pdftest::openFixture(QStringLiteral("text.pdf"));
    ASSERT_TRUE(document);
    const SmartFoundPage page = extractFoundWords(*document->page(0));
    EXPECT_EQ(
        texts(page),
        (QStringList {"Invoice", "No.", "42", "Total:", "1.234,56", "EUR", "Date:", "2024-03-01"}));
    expectExtractedItems(page);
    const QRectF invoice = *page.items->value(0).box->toRect();
    // Item 2 is "42", the last word of the same line as item 0, so it must lie to the right of it
    // at the same height.
    const QRectF number = *page.items->value(2).box->toRect();
    EXPECT_LT(invoice.right(), number.left());
    EXPECT_NEAR(invoice.y(), number.y(), 0.01);
}

TEST(SmartFoundExtraction, PagesWithoutUsableTextGiveNoItems)
{
    for (const char *name : {"whitespace.pdf", "no-text.pdf", "zero-height.pdf"}) {
        SCOPED_TRACE(name);
        const auto document = pdftest::openFixture(QString::fromLatin1(name));
        ASSERT_TRUE(document);
        const auto page = document->page(0);
        for (const SmartFoundPage &found : {extractFoundPage(*page), extractFoundWords(*page)}) {
            // The list must be present though empty, and the page must still report its size.
            ASSERT_TRUE(found.items);
            EXPECT_TRUE(found.items->isEmpty());
            EXPECT_EQ(found.size->toSize(), page->bounds(platform::PDFDisplayBox::mediaBox).size());
        }
    }
}

TEST(SmartFoundExtraction, WordsAfterCharactersBeyondTheBasicPlaneAreFound)
{
    // Such a character takes two units in a QString but is one code point. Mixing the two ways of
    // counting would shift the position of the words after it.
    const auto document = pdftest::openFixture(QStringLiteral("emoji.pdf"));
    ASSERT_TRUE(document);
    const QStringList words = texts(extractFoundWords(*document->page(0)));
    ASSERT_FALSE(words.isEmpty());
    EXPECT_EQ(words.first(), QStringLiteral("Hi"));
    EXPECT_EQ(words.last(), QStringLiteral("end"));
}

// The found content of a page turned by a quarter and of a cropped page stands where the
// page content put the text, in the media box's top-left space.
TEST(SmartFoundExtraction, RotatedAndCroppedPagesUseTheMediaBox)
{
    const auto rotated = pdftest::openFixture(QStringLiteral("rotated.pdf"));
    ASSERT_TRUE(rotated);
    const SmartFoundDocument found = extractFoundLineDocument(*rotated);
    const SmartFoundPage page = found.pages->value(0);
    // The size is not swapped for the quarter turn, and the line's box stays flat, under 20 points
    // high; measured on the turned page it would be tall and narrow.
    EXPECT_EQ(page.size->toSize(), QSizeF(595, 842));
    EXPECT_EQ(texts(page), QStringList {"Rotated text"});
    expectExtractedItems(page);
    const QRectF line = *page.items->value(0).box->toRect();
    EXPECT_NEAR(line.x(), 72, 0.5);
    EXPECT_LT(line.y(), 142);
    EXPECT_LT(line.height(), 20);

    const auto cropped = pdftest::openFixture(QStringLiteral("cropped.pdf"));
    ASSERT_TRUE(cropped);
    const SmartFoundPage words = extractFoundWords(*cropped->page(0));
    EXPECT_EQ(words.size->toSize(), QSizeF(612, 792));
    // Text outside the crop box is found too. Its x of 20, like the 150 of the first word, counts
    // from the media box's edge, not from the crop's.
    EXPECT_EQ(texts(words), (QStringList {"Inside", "crop", "Outside", "crop"}));
    expectExtractedItems(words);
    EXPECT_NEAR(words.items->value(0).box->x.value(), 150, 0.5);
    EXPECT_NEAR(words.items->value(2).box->x.value(), 20, 0.5);
    EXPECT_LT(words.items->value(2).box->y.value(), 792 - 50);

    // The JSON of the whole found document reads back as it was written.
    const auto again = SmartFoundDocument::from(*found.toData());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->toData(), found.toData());
}

TEST(SmartFoundExtraction, FoundDocumentsTakeTheFirstPagesAndTheWholeText)
{
    const auto document = pdftest::openFixture(QStringLiteral("text.pdf"));
    ASSERT_TRUE(document);
    // With no pages asked for, the information and the text of the whole document are still filled
    // in. The last page is not added either: that happens only for a count above zero, as with 1
    // below.
    const SmartFoundDocument none = extractFoundDocument(*document, 0);
    EXPECT_EQ(none.author, QStringLiteral("Ada Author"));
    EXPECT_EQ(none.creator, QStringLiteral("Fixture Maker"));
    EXPECT_EQ(none.source, QStringLiteral("pdf"));
    EXPECT_TRUE(none.pages->isEmpty());
    EXPECT_TRUE(none.text->contains(QStringLiteral("Second page")));
    // A negative count acts as zero, and a count past the end stops at the document's two pages.
    EXPECT_EQ(extractFoundDocument(*document, -3).pages->size(), 0);
    EXPECT_EQ(extractFoundDocument(*document, 5).pages->size(), 2);
    // Beyond the first pages the last one is read as well, where a long invoice has its
    // totals; pages between would stay empty.
    const SmartFoundDocument first = extractFoundDocument(*document, 1);
    ASSERT_EQ(first.pages->size(), 2);
    EXPECT_FALSE(texts(first.pages->value(0)).isEmpty());
    EXPECT_EQ(texts(first.pages->value(1)), (QStringList {"Second", "page"}));

    // The line variant leaves the whole text unset and keeps "Second page" as one item, where the
    // other extraction splits it into two words.
    const SmartFoundDocument lines = extractFoundLineDocument(*document);
    EXPECT_FALSE(lines.text);
    EXPECT_EQ(texts(lines.pages->value(1)), QStringList {"Second page"});

    // A document without information still names its source.
    const auto bare = pdftest::openFixture(QStringLiteral("no-text.pdf"));
    const SmartFoundDocument bareFound = extractFoundDocument(*bare, 3);
    EXPECT_EQ(bareFound.author, QString());
    // Without any text in the document the field is unset, not an empty string.
    EXPECT_FALSE(bareFound.text);
    EXPECT_EQ(bareFound.pages->size(), 1);
}

TEST(SmartFoundExtraction, OnlyTheProgramsPagesAreFound)
{
    auto document = pdftest::openFixture(QStringLiteral("text.pdf"));
    ASSERT_TRUE(document);
    // A plain platform page counts in pageCount(), but page(1) gives null for it and pages()
    // leaves it out. Positions in pages() therefore differ from page numbers: its second entry is
    // the page at index 2.
    document->insertPage(std::make_shared<platform::PDFPage>(), 1);
    EXPECT_EQ(document->pageCount(), 3);
    EXPECT_EQ(document->pages().size(), 2);
    EXPECT_EQ(document->page(1), nullptr);
    EXPECT_EQ(extractFoundLineDocument(*document).pages->size(), 2);
    EXPECT_EQ(extractFoundDocument(*document, 3).pages->size(), 2);
}

TEST(SmartFoundExtraction, KeptFoundPagesAreReusedWhenTheyHaveItems)
{
    const auto document = pdftest::openFixture(QStringLiteral("text.pdf"));
    ASSERT_TRUE(document);
    SmartFoundPage kept;
    // A size of 1 by 1 and a box without coordinates are plainly not what the fixture would yield,
    // and with the text "kept" they mark the content as reused.
    kept.size = SmartFoundSize(1, 1);
    kept.items = QList<SmartFoundItem> {SmartFoundItem(QStringLiteral("kept"), SmartFoundBox())};
    document->page(0)->setFoundPage(kept);
    SmartFoundPage emptyKept = kept;
    // An empty list does not count as kept content, so this page must be extracted again and give
    // its real line.
    emptyKept.items = QList<SmartFoundItem>();
    document->page(1)->setFoundPage(emptyKept);

    const SmartFoundDocument found = foundDocumentReusingPages(*document);
    EXPECT_EQ(texts(found.pages->value(0)), QStringList {"kept"});
    EXPECT_EQ(texts(found.pages->value(1)), QStringList {"Second page"});
    EXPECT_FALSE(found.text);
}
