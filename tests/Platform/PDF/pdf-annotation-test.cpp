/*
 * Checks that a page's annotations survive being listed, added to another page and written to a
 * PDF. The tests reduce annotations to their type names and compare those lists in order. For the
 * written state they go through `rewritten`, which turns a document into bytes and parses these
 * into a second document, so what is compared comes from the PDF and not from the objects in
 * memory.
 */
#include "Platform/PDF/pdf-annotation.h"
#include "Platform/PDF/pdf-document.h"
#include "pdf-fixtures.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

QStringList types(const QList<platform::PDFAnnotation> &annotations)
{
    QStringList result;
    for (const platform::PDFAnnotation &annotation : annotations)
        result.append(annotation.type());
    return result;
}

std::unique_ptr<platform::PDFDocument> rewritten(const platform::PDFDocument &document)
{
    const auto data = document.dataRepresentation();
    return data ? platform::PDFDocument::fromData(*data) : nullptr;
}

// The page starts without annotations, so whatever it lists later came through addAnnotation.
std::shared_ptr<platform::PDFPage> imagePage()
{
    QImage bitmap(50, 50, QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    return std::make_shared<platform::PDFPage>(*platform::PDFPageContent::fromImage(bitmap));
}

// List equality depends on order and length: a swapped pair, a doubled entry or a listed pop-up
// would all fail the comparison.
const QStringList linkAndNote {QStringLiteral("Link"), QStringLiteral("Text")};

} // namespace

TEST(PDFAnnotation, ReadPagesListTheirAnnotationsWithoutPopUps)
{
    const auto document = pdftest::openFixture(QStringLiteral("annotated.pdf"));
    ASSERT_TRUE(document);
    EXPECT_EQ(types(document->page(0)->annotations()), linkAndNote);
    EXPECT_TRUE(pdftest::openFixture(QStringLiteral("text.pdf"))->page(0)->annotations().isEmpty());

    const auto again = rewritten(*document);
    ASSERT_TRUE(again);
    EXPECT_EQ(types(again->page(0)->annotations()), linkAndNote);
}

TEST(PDFAnnotation, AddedAnnotationsAreWrittenOnceWithTheirNewPage)
{
    const auto source = pdftest::openFixture(QStringLiteral("annotated.pdf"));
    ASSERT_TRUE(source);
    const QList<platform::PDFAnnotation> annotations = source->page(0)->annotations();

    const auto page = imagePage();
    for (const platform::PDFAnnotation &annotation : annotations) {
        page->addAnnotation(annotation);
        // Adding the same annotation again must change nothing; the list is compared with the
        // source's, which has each one once.
        page->addAnnotation(annotation);
    }
    EXPECT_EQ(page->annotations(), annotations);

    platform::PDFDocument document;
    document.insertPage(page, 0);
    const auto written = rewritten(document);
    ASSERT_TRUE(written);
    ASSERT_EQ(written->pageCount(), 1);
    EXPECT_EQ(types(written->page(0)->annotations()), linkAndNote);

    // A page that has the annotations in its own PDF does not get them twice.
    const auto original = source->page(0);
    for (const platform::PDFAnnotation &annotation : annotations)
        original->addAnnotation(annotation);
    const auto same = rewritten(*source);
    ASSERT_TRUE(same);
    EXPECT_EQ(types(same->page(0)->annotations()), linkAndNote);
}
