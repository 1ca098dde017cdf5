#include "Platform/PDF/pdf-document.h"
#include "Platform/PDF/pdf-error.h"
#include "pdf-fixtures.h"

#include <gtest/gtest.h>
#include <random>

using platform::PDFDisplayBox;
using platform::PDFDocument;
using platform::PDFError;

namespace {

// Everything a caller may do with a document read from outside. Damage may make parts fail
// with PDFError or come out empty; nothing may crash or hang.
void exercise(const QByteArray &bytes)
{
    const auto document = PDFDocument::fromData(bytes);
    if (!document)
        return;
    for (int i = 0; i < std::min(document->pageCount(), 20); ++i) {
        const auto page = document->page(i);
        const auto text = page->text();
        if (const auto all = text->selection(page->bounds(PDFDisplayBox::mediaBox))) {
            for (const auto &line : all->selectionsByLine())
                (void)line.bounds();
        }
        QImage bitmap(40, 40, QImage::Format_RGBA8888_Premultiplied);
        bitmap.fill(Qt::white);
        const QRectF media = page->bounds(PDFDisplayBox::mediaBox);
        try {
            page->drawContent(bitmap,
                              page->transform(PDFDisplayBox::mediaBox)
                                  * QTransform::fromScale(40 / media.width(), 40 / media.height()));
        } catch (const PDFError &) { }
    }
    if (const auto written = document->dataRepresentation())
        (void)PDFDocument::fromData(*written);
}

// Opens the protected read for the error's code.
class ReadableDocument : public PDFDocument
{
public:
    using PDFDocument::read;
};

PDFError::Code readError(const QByteArray &bytes)
{
    try {
        ReadableDocument().read(bytes);
    } catch (const PDFError &error) {
        return error.code();
    }
    ADD_FAILURE() << "read without error";
    return PDFError::Code::engineUnavailable;
}

const char *const goodFixtures[] = {"text.pdf", "rotated.pdf", "cropped.pdf", "emoji.pdf"};

// Each page's text, in page order.
QStringList pageTexts(const PDFDocument &document)
{
    QStringList texts;
    for (int i = 0; i < document.pageCount(); ++i)
        texts.append(document.page(i)->string());
    return texts;
}

std::unique_ptr<PDFDocument> written(const PDFDocument &document, PDFDocument::PageDrawing drawing)
{
    const std::optional<QByteArray> data = document.dataRepresentation(drawing);
    EXPECT_TRUE(data);
    return data ? PDFDocument::fromData(*data) : nullptr;
}

// The document has `pages` (their texts), and so has each way of writing it, with each page's
// annotations.
void expectPagesReadAndWritten(const PDFDocument &document, const QStringList &pages)
{
    EXPECT_EQ(pageTexts(document), pages);
    for (const auto drawing :
         {PDFDocument::PageDrawing::drawn, PDFDocument::PageDrawing::contentOnly}) {
        const auto again = written(document, drawing);
        ASSERT_TRUE(again);
        EXPECT_EQ(pageTexts(*again), pages);
        for (int i = 0; i < again->pageCount(); ++i)
            EXPECT_EQ(again->page(i)->annotations().size(), document.page(i)->annotations().size());
    }
}

// Three pages, the last one stored in an object stream under object number `lastPage`, higher
// than any object at the top level of the file (with `treeToo`, the page tree's node as well,
// numbered next). Only a cross-reference stream lists them, and that stream is itself stored in
// another object stream, which the classic table's /XRefStm names: the file must be repaired
// to be read.
QByteArray lastPageInObjectStream(int lastPage, bool treeToo)
{
    QByteArray out("%PDF-1.7\n%\xe2\xe3\xcf\xd3\n");
    QList<std::pair<int, qsizetype>> offsets;
    const auto add = [&](int number, const QByteArray &body) {
        offsets.append({number, out.size()});
        out += QByteArray::number(number) + " 0 obj\n" + body + "\nendobj\n";
    };
    const auto stream = [](const QByteArray &dictionary, const QByteArray &data) {
        return "<< " + dictionary + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n"
            + data + "\nendstream";
    };
    // An uncompressed object stream of the objects.
    const auto objectStream = [&](const QList<std::pair<int, QByteArray>> &objects) {
        QByteArray head;
        QByteArray body;
        for (const auto &[number, object] : objects) {
            head += QByteArray::number(number) + " " + QByteArray::number(body.size()) + " ";
            body += object + "\n";
        }
        return stream("/Type /ObjStm /N " + QByteArray::number(objects.size()) + " /First "
                          + QByteArray::number(head.size()),
                      head + body);
    };
    const int tree = treeToo ? lastPage + 1 : 2;
    const QByteArray parent = QByteArray::number(tree) + " 0 R";
    const auto page = [&](int content) {
        return "<< /Type /Page /Parent " + parent
            + " /MediaBox [0 0 200 200] /Resources << /Font << /F1 3 0 R >> >> /Contents "
            + QByteArray::number(content) + " 0 R >>";
    };
    const auto content = [&](int page) {
        return stream("", "BT /F1 12 Tf 20 100 Td (Page " + QByteArray::number(page) + ") Tj ET");
    };
    const QByteArray last = QByteArray::number(lastPage);
    const QByteArray size = QByteArray::number(std::max(tree, lastPage) + 1);
    const QByteArray treeNode = "<< /Type /Pages /Count 3 /Kids [4 0 R 5 0 R " + last + " 0 R] >>";
    add(1, "<< /Type /Catalog /Pages " + parent + " >>");
    if (!treeToo)
        add(2, treeNode);
    add(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    add(4, page(6));
    add(5, page(7));
    add(6, content(1));
    add(7, content(2));
    add(8, content(3));
    QList<std::pair<int, QByteArray>> stored {{lastPage, page(8)}};
    if (treeToo)
        stored.append({tree, treeNode});
    add(10, objectStream(stored));
    add(12,
        objectStream({{11,
                       stream("/Type /XRef /Size " + size + " /W [1 2 1] /Index [" + last + " 1]",
                              QByteArray("\x02\x00\x0a\x00", 4))}}));
    const qsizetype table = out.size();
    out += "xref\n0 1\n0000000000 65535 f \n";
    for (const auto &[number, offset] : offsets)
        out += QByteArray::number(number) + " 1\n"
            + QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + size + " /Root 1 0 R /XRefStm "
        + QByteArray::number(offsets.last().second) + " >>\nstartxref\n" + QByteArray::number(table)
        + "\n%%EOF\n";
    return out;
}

} // namespace

TEST(PDFDamagedInput, HostileFilesGiveErrorsOrWhatCanBeRead)
{
    for (const char *name :
         {"cyclic-pages.pdf", "recursive-form.pdf", "huge-mediabox.pdf", "broken-xref.pdf",
          "long-stream.pdf", "zero-height.pdf", "missing-page-object.pdf", "short-page-tree.pdf",
          "image-bomb.pdf", "inline-image-bomb.pdf"}) {
        SCOPED_TRACE(name);
        exercise(pdftest::fixtureBytes(QString::fromLatin1(name)));
    }
    // A claimed page count is held to the pages that the page tree holds.
    const auto counted = pdftest::openFixture(QStringLiteral("huge-page-count.pdf"));
    ASSERT_TRUE(counted);
    EXPECT_EQ(counted->pageCount(), 1);
    EXPECT_EQ(counted->page(0)->string(), QStringLiteral("Counted\n"));
    // A tree that holds fewer pages than it counts has only those.
    const auto shortTree = pdftest::openFixture(QStringLiteral("short-page-tree.pdf"));
    ASSERT_TRUE(shortTree);
    EXPECT_EQ(shortTree->pageCount(), 1);
    exercise(pdftest::fixtureBytes(QStringLiteral("huge-page-count.pdf")));

    const auto repaired = pdftest::openFixture(QStringLiteral("broken-xref.pdf"));
    ASSERT_TRUE(repaired);
    EXPECT_EQ(repaired->string(), QStringLiteral("Repaired\n"));
}

TEST(PDFDamagedInput, ReadErrorsSayWhatFailed)
{
    EXPECT_EQ(readError(QByteArray()), PDFError::Code::cannotOpen);
    EXPECT_EQ(readError(QByteArray("%PDF-1.7\n% nothing else")), PDFError::Code::cannotOpen);
    EXPECT_EQ(readError(pdftest::fixtureBytes(QStringLiteral("user-password.pdf"))),
              PDFError::Code::needsPassword);
    // No page in the tree nor anywhere else in the file: no document, not an empty one.
    EXPECT_EQ(readError(pdftest::fixtureBytes(QStringLiteral("no-pages.pdf"))),
              PDFError::Code::noPages);
    EXPECT_EQ(PDFDocument::fromData(pdftest::fixtureBytes(QStringLiteral("no-pages.pdf"))),
              nullptr);
    // An owner password alone does not keep the content from being read.
    // Neither does an empty user password whose key length the file states wrongly.
    for (const char *name : {"owner-password.pdf", "key-length.pdf", "invalid-key-length.pdf"}) {
        SCOPED_TRACE(name);
        const auto readable = pdftest::openFixture(QString::fromLatin1(name));
        ASSERT_TRUE(readable);
        EXPECT_EQ(readable->string(), QStringLiteral("Readable\n"));
    }
}

TEST(PDFDamagedInput, EveryPageThatTheFileHoldsIsReadAndWritten)
{
    const struct
    {
        const char *name;
        QStringList pages;
    } cases[] = {
        // A page listed twice is two pages; one more listing comes through an inner node.
        {"duplicate-kids.pdf", {"Twice\n", "Twice\n", "Twice\n", "Once\n"}},
        // The catalogue names no page tree: the pages are found by their type.
        {"lost-page-tree.pdf", {"Page 1\n", "Page 2\n", "Page 3\n", "Page 4\n"}},
        // The trailer's root is a font, not a catalogue: a catalogue is made for the pages.
        {"lost-catalogue.pdf", {"Page 1\n", "Page 2\n"}},
        // A page whose resources name an object the file lacks is copied, not written blank;
        // so is its note, whose appearance does the same (its text is the page's too).
        {"dangling-reference.pdf", {"Kept\nNote\n"}},
        {"null-content-part.pdf", {"Split\n"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto document = pdftest::openFixture(QString::fromLatin1(c.name));
        ASSERT_TRUE(document);
        expectPagesReadAndWritten(*document, c.pages);
    }
}

TEST(PDFDamagedInput, TruncatedFilesNeverCrash)
{
    for (const char *name : goodFixtures) {
        SCOPED_TRACE(name);
        const QByteArray bytes = pdftest::fixtureBytes(QString::fromLatin1(name));
        for (qsizetype length = 0; length < bytes.size();
             length += std::max<qsizetype>(1, bytes.size() / 40))
            exercise(bytes.left(length));
    }
}

TEST(PDFDamagedInput, CorruptedFilesNeverCrash)
{
    std::mt19937 random(20240301);
    for (const char *name : goodFixtures) {
        SCOPED_TRACE(name);
        const QByteArray bytes = pdftest::fixtureBytes(QString::fromLatin1(name));
        std::uniform_int_distribution<qsizetype> position(0, bytes.size() - 1);
        std::uniform_int_distribution<int> byte(0, 255);
        for (int variant = 0; variant < 150; ++variant) {
            QByteArray damaged = bytes;
            for (int flips = 1 + variant % 8; flips > 0; --flips)
                damaged[position(random)] = char(byte(random));
            exercise(damaged);
        }
    }
}

TEST(PDFDamagedInput, PagesStoredInObjectStreamsOutliveTheRepair)
{
    const struct
    {
        int lastPage;
        bool treeToo;
        QStringList pages;
    } cases[] = {
        {200, false, {"Page 1\n", "Page 2\n", "Page 3\n"}},
        {200, true, {"Page 1\n", "Page 2\n", "Page 3\n"}},
        // A number beyond any real file's is not given a place: the tree holds two pages.
        {8000000, false, {"Page 1\n", "Page 2\n"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.lastPage << (c.treeToo ? " with the tree" : ""));
        const auto document = PDFDocument::fromData(lastPageInObjectStream(c.lastPage, c.treeToo));
        ASSERT_TRUE(document);
        expectPagesReadAndWritten(*document, c.pages);
    }
}
