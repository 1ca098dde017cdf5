/*
 * Checks reading, editing, writing and joining of whole documents. Most tests open a fixture,
 * change its pages or attributes in memory, and write it and parse the result, through `reopen` or
 * a file, before comparing. The fixtures' texts serve as marks that show which page ended up
 * where. Input that cannot be read gives null or an empty optional, while an edit at a bad page
 * index throws PDFError.
 */
#include "Platform/PDF/pdf-document.h"
#include "Platform/PDF/pdf-error.h"
#include "pdf-fixtures.h"
#include "support/test-environment.h"

#include <QDateTime>
#include <QFile>
#include <gtest/gtest.h>

using platform::PDFDisplayBox;
using platform::PDFDocument;
using platform::PDFError;
using platform::PDFPage;
namespace Attribute = platform::PDFDocumentAttribute;

namespace {

std::unique_ptr<PDFDocument> reopen(const PDFDocument &document)
{
    // A failed write is recorded here, but the helper goes on and returns null, so callers assert
    // on the result before they use it.
    const std::optional<QByteArray> data = document.dataRepresentation();
    EXPECT_TRUE(data);
    return data ? PDFDocument::fromData(*data) : nullptr;
}

QString firstLine(const PDFPage &page)
{
    return page.string().section(u'\n', 0, 0);
}

} // namespace

TEST(PDFDocument, ReadsPagesAndDocumentInformation)
{
    const auto document = pdftest::openFixture(QStringLiteral("text.pdf"));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->pageCount(), 2);
    EXPECT_EQ(document->page(0)->bounds(PDFDisplayBox::mediaBox), QRectF(0, 0, 595, 842));
    // Asking for a page outside the range gives null, unlike the edits, which throw.
    EXPECT_EQ(document->page(2), nullptr);
    EXPECT_EQ(document->page(-1), nullptr);
    ASSERT_TRUE(document->documentAttributes());
    EXPECT_EQ(document->documentAttributes()->value(Attribute::author),
              QStringLiteral("Ada Author"));
    EXPECT_EQ(document->documentAttributes()->value(Attribute::creator),
              QStringLiteral("Fixture Maker"));
    // A missing entry is absent from the map and not present with an empty value.
    EXPECT_FALSE(document->documentAttributes()->contains(Attribute::producer));
    // White space stays as the page has it.
    EXPECT_EQ(document->string().value_or(QString()).toStdString(),
              "Invoice No. 42\n  Total:  1.234,56 EUR \nDate: 2024-03-01\nSecond page\n");
    // The same page object every time it is asked for.
    EXPECT_EQ(document->page(1), document->page(1));
    EXPECT_EQ(document->index(*document->page(1)), 1);
}

TEST(PDFDocument, RefusesWhatIsNoPDF)
{
    EXPECT_EQ(PDFDocument::fromData(QByteArray()), nullptr);
    EXPECT_EQ(PDFDocument::fromData(QByteArray("plain text, no PDF")), nullptr);
    EXPECT_EQ(PDFDocument::fromURL(
                  QUrl::fromLocalFile(testenv::makeTempFolder() + QStringLiteral("/missing.pdf"))),
              nullptr);
    EXPECT_EQ(PDFDocument::fromURL(QUrl(QStringLiteral("https://example.com/a.pdf"))), nullptr);
}

TEST(PDFDocument, PageEditsOutsideThePagesChangeNothing)
{
    const auto document = pdftest::openFixture(QStringLiteral("text.pdf"));
    ASSERT_TRUE(document);
    const auto first = document->page(0);
    // Passes only if the edit throws a PDFError with this code. An edit that returns normally
    // reaches ADD_FAILURE.
    const auto expectOutOfRange = [](auto &&edit) {
        try {
            edit();
            ADD_FAILURE() << "no error";
        } catch (const PDFError &error) {
            EXPECT_EQ(error.code(), PDFError::Code::pageIndexOutOfRange);
        }
    };
    // With two pages, inserting is allowed at 0 to 2, where 2 appends, so 3 is the first position
    // refused. For removing and exchanging the last valid index is 1.
    expectOutOfRange([&] { document->insertPage(std::make_shared<PDFPage>(), 3); });
    expectOutOfRange([&] { document->insertPage(std::make_shared<PDFPage>(), -1); });
    expectOutOfRange([&] { document->removePage(2); });
    // One index is valid here, so the check must come before either page is moved; page 0 is
    // compared with the earlier one below.
    expectOutOfRange([&] { document->exchangePage(0, 2); });
    EXPECT_EQ(document->pageCount(), 2);
    EXPECT_EQ(document->page(0), first);
}

TEST(PDFDocument, WritesThePagesInTheirNewOrderWithRotationAndAttributes)
{
    auto document = pdftest::openFixture(QStringLiteral("text.pdf"));
    const auto other = pdftest::openFixture(QStringLiteral("cropped.pdf"));
    ASSERT_TRUE(document && other);
    // After the exchange the order is "Second page", "Invoice No. 42", and the rotation goes to
    // the invoice. The cropped page then goes in at 1, which moves the invoice to 2, and the empty
    // page is appended at 3.
    document->exchangePage(0, 1);
    document->page(1)->setRotation(-90);
    document->insertPage(other->page(0), 1);
    document->insertPage(std::make_shared<PDFPage>(), 3);
    // Starting from the attributes that were read keeps the author in the map that is set.
    QVariantMap attributes = *document->documentAttributes();
    attributes.insert(Attribute::producer, QStringLiteral("Prüfer"));
    attributes.insert(Attribute::creationDate,
                      QDateTime(QDate(2024, 3, 1), QTime(12, 30), Qt::UTC));
    document->setDocumentAttributes(attributes);

    const auto written = reopen(*document);
    ASSERT_TRUE(written);
    ASSERT_EQ(written->pageCount(), 4);
    EXPECT_EQ(firstLine(*written->page(0)), QStringLiteral("Second page"));
    EXPECT_EQ(firstLine(*written->page(1)), QStringLiteral("Inside crop"));
    EXPECT_EQ(written->page(1)->bounds(PDFDisplayBox::cropBox), QRectF(100, 100, 400, 600));
    EXPECT_EQ(firstLine(*written->page(2)), QStringLiteral("Invoice No. 42"));
    // The rotation set as -90 is read back as its equivalent from 0 up to 360: -90 + 360 = 270.
    EXPECT_EQ(written->page(2)->rotation(), 270);
    // A default-constructed page has this media box and no text.
    EXPECT_EQ(written->page(3)->bounds(PDFDisplayBox::mediaBox), QRectF(0, 0, 612, 792));
    EXPECT_TRUE(written->page(3)->string().isEmpty());
    const QVariantMap read = *written->documentAttributes();
    EXPECT_EQ(read.value(Attribute::author), QStringLiteral("Ada Author"));
    EXPECT_EQ(read.value(Attribute::producer), QStringLiteral("Prüfer"));
    // QDateTime compares points in time, so this holds whatever time zone the date is read back
    // in.
    EXPECT_EQ(read.value(Attribute::creationDate).toDateTime(),
              QDateTime(QDate(2024, 3, 1), QTime(12, 30), Qt::UTC));
    // The source documents are not changed by being written.
    EXPECT_EQ(other->page(0)->rotation(), 0);
    EXPECT_EQ(document->page(0)->bounds(PDFDisplayBox::mediaBox), QRectF(0, 0, 595, 842));
}

TEST(PDFDocument, ANewDocumentHasNoAttributesAndWritesNoPages)
{
    PDFDocument document;
    // There is no map at all, not an empty one, so callers must check the optional before using
    // it.
    EXPECT_FALSE(document.documentAttributes());
    EXPECT_FALSE(document.string());
    const std::optional<QByteArray> written = document.dataRepresentation();
    ASSERT_TRUE(written);
    // A PDF without pages is no document to read back.
    EXPECT_EQ(PDFDocument::fromData(*written), nullptr);
}

TEST(PDFDocument, WritesToAFileAllOrNothing)
{
    const auto document = pdftest::openFixture(QStringLiteral("text.pdf"));
    ASSERT_TRUE(document);
    const QString folder = testenv::makeTempFolder();
    const QUrl url = QUrl::fromLocalFile(folder + QStringLiteral("/out.pdf"));
    ASSERT_TRUE(document->write(url));
    const auto read = PDFDocument::fromURL(url);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->pageCount(), 2);
    EXPECT_FALSE(document->write(QUrl::fromLocalFile(folder + QStringLiteral("/no/such/out.pdf"))));
    // The failed write must not have created the missing folders on its way either.
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/no")));
}

TEST(PDFDocument, JoinsFilesPageByPageKeepingWhatEachPageHas)
{
    const char *names[] = {"text.pdf",
                           "rotated.pdf",
                           "annotated.pdf",
                           "cropped.pdf",
                           "dangling-reference.pdf",
                           "shared-resources.pdf"};
    // `files` alternates a PDF with bytes that are none, while `sources` has an entry for each PDF
    // only. That keeps `sources` in step with `names`: index s means the same file in both.
    QList<QByteArray> files;
    std::vector<std::unique_ptr<PDFDocument>> sources;
    for (const char *name : names) {
        files.append(pdftest::fixtureBytes(QString::fromLatin1(name)));
        sources.push_back(PDFDocument::fromData(files.back()));
        ASSERT_TRUE(sources.back()) << name;
        // What is no PDF is left out wherever it comes.
        files.append(QByteArray("no PDF"));
    }
    for (const bool evenPageCounts : {false, true}) {
        SCOPED_TRACE(evenPageCounts ? "even page counts" : "as they are");
        const std::optional<QByteArray> data = PDFDocument::joinedData(files, evenPageCounts);
        ASSERT_TRUE(data);
        const auto joined = PDFDocument::fromData(*data);
        ASSERT_TRUE(joined);
        // Counts through the joined pages across all sources. With even page counts, a source of
        // two pages takes 0 and 1; if the next has one page, it takes 2, its filler 3, and the
        // source after it starts at 4.
        int at = 0;
        for (size_t s = 0; s < sources.size(); ++s) {
            const PDFDocument &source = *sources[s];
            SCOPED_TRACE(names[s]);
            for (int i = 0; i < source.pageCount(); ++i, ++at) {
                ASSERT_LT(at, joined->pageCount());
                const PDFPage &page = *joined->page(at);
                const PDFPage &original = *source.page(i);
                EXPECT_EQ(page.string(), original.string());
                EXPECT_EQ(page.rotation(), original.rotation());
                EXPECT_EQ(page.bounds(PDFDisplayBox::cropBox),
                          original.bounds(PDFDisplayBox::cropBox));
                EXPECT_EQ(page.annotations().size(), original.annotations().size());
            }
            // Only a source with an odd number of pages gets a filler, an empty page with the
            // media box of that source's last page.
            if (evenPageCounts && source.pageCount() % 2 == 1) {
                ASSERT_LT(at, joined->pageCount());
                const PDFPage &filler = *joined->page(at++);
                EXPECT_TRUE(filler.string().isEmpty());
                EXPECT_EQ(filler.bounds(PDFDisplayBox::mediaBox),
                          source.page(source.pageCount() - 1)->bounds(PDFDisplayBox::mediaBox));
            }
        }
        // Nothing may follow the last source, so the entries that are no PDF added no pages, and
        // neither did fillers when they were not asked for.
        EXPECT_EQ(joined->pageCount(), at);
        ASSERT_TRUE(joined->documentAttributes());
        // This is the author of text.pdf, the first file in the list.
        EXPECT_EQ(joined->documentAttributes()->value(Attribute::author),
                  QStringLiteral("Ada Author"));
    }

    // With no readable PDF to join, whether the list is empty or holds only other bytes, there is
    // no data.
    EXPECT_FALSE(PDFDocument::joinedData({}, false));
    EXPECT_FALSE(PDFDocument::joinedData({QByteArray("no PDF")}, true));
}
