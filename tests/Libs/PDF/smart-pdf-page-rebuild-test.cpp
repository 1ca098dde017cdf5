#include "Libs/PDF/smart-image-optimize.h"
#include "Libs/PDF/smart-pdf-page-rebuild.h"
#include "Libs/PDF/smart-pdf-squeeze-mode.h"
#include "Platform/PDF/pdf-document.h"
#include "image-pdf-builder.h"
#include "pdf-test-tools.h"

#include <QImage>
#include <gtest/gtest.h>
#include <random>

namespace {

// An A4 page scanned at 144 dpi whose paper is noise: it compresses only as a JPEG.
QImage noisyScan()
{
    QImage scan(1190, 1684, QImage::Format_RGB888);
    std::mt19937 random(7);
    for (int y = 0; y < scan.height(); ++y) {
        uchar *line = scan.scanLine(y);
        for (int x = 0; x < scan.width() * 3; ++x)
            line[x] = uchar(200 + random() % 40);
    }
    return scan;
}

} // namespace

TEST(PageRebuild, CompressedImageReplacesThePageOnlyWhenNotLarger)
{
    EXPECT_FALSE(smartUsesCompressedImage(false, 40000, 55000));
    EXPECT_TRUE(smartUsesCompressedImage(false, 40000, 30000));
    EXPECT_TRUE(smartUsesCompressedImage(false, 40000, 40000));
    EXPECT_TRUE(smartUsesCompressedImage(false, std::nullopt, 55000));
    EXPECT_TRUE(smartUsesCompressedImage(true, 40000, 55000));
}

TEST(PageRebuild, SourcesAndRotations)
{
    EXPECT_FALSE(smartPDFPage(SmartPDFPageMeta()));

    SmartPDFPageMeta fromImage;
    QImage bitmap(40, 20, QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    fromImage.originalImage = platform::Image {QSizeF(40, 20), {bitmap}};
    fromImage.rotation = 90;
    fromImage.textRotation = 180;
    const auto imagePage = smartPDFPage(fromImage);
    ASSERT_TRUE(imagePage);
    EXPECT_EQ(imagePage->rotation(), 90);
    EXPECT_EQ(imagePage->textRotation(), 180);

    SmartPDFPageMeta imported;
    imported.originalPage = SmartPDFPage::fromImage(bitmap);
    imported.originalPage->setRotation(90);
    imported.settle();
    imported.rotation = 90;
    imported.textRotation = 0;
    const auto copy = smartPDFPage(imported);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->rotation(), 180);
    EXPECT_EQ(copy->textRotation(), 0);
    EXPECT_EQ(imported.originalPage->rotation(), 90);

    imported.squeeze = SmartPDFSqueezeMode::builtInPresets().first();
    imported.foundPage = SmartFoundPage();
    imported.originalPageHasText = true; // recognised text over a page with text: image wins
    const auto compressed = smartPDFPage(imported);
    ASSERT_TRUE(compressed);
    EXPECT_EQ(compressed->rotation(), 90);
    EXPECT_EQ(compressed->textRotation(), -90);
}

// A page built from a compressed image is as large as the encoding the optimisation chose and
// counted, and as large in points as the image: a noisy scan comes out as its JPEG.
TEST(PageRebuild, ACompressedImagePageCostsWhatItsEncodingCounts)
{
    const QImage scan = noisyScan();
    SmartPDFPageMeta meta;
    meta.originalImage = platform::Image {QSizeF(595, 842), {scan}};
    meta.squeeze = SmartPDFSqueezeMode::preset(QStringLiteral("medium"));
    const SmartImageMeta optimized = optimizeImage(*meta.originalImage, meta.squeeze);
    ASSERT_EQ(optimized.mode, SmartImageMetaMode::jpg);

    const auto page = smartPDFPage(meta);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->bounds(platform::PDFDisplayBox::mediaBox), QRectF(0, 0, 595, 842));
    platform::PDFDocument document;
    document.insertPage(page, 0);
    const auto written = document.dataRepresentation();
    ASSERT_TRUE(written);
    EXPECT_LT(written->size(), optimized.count + 4096);
}

TEST(PageRebuild, PagesThatShareFontsAndPicturesStayTextAndTheFileDoesNotGrow)
{
    // Four text pages share a font and a picture that costs more than a page's own text.
    const auto document = pdftest::openFixture(QStringLiteral("shared-resources.pdf"));
    ASSERT_TRUE(document);
    const qint64 plain = document->dataRepresentation().value_or(QByteArray()).size();
    ASSERT_GT(plain, 25000);

    const auto page = document->page(1);
    const std::optional<qint64> own = page->ownDataSize();
    ASSERT_TRUE(own);
    // Its content only: the shared picture stays in the file whatever becomes of the page.
    EXPECT_LT(*own, 1000);
    EXPECT_GT(*own, 50);

    for (const bool squeezed : {false, true}) {
        SCOPED_TRACE(squeezed ? "medium" : "copied");
        platform::PDFDocument rebuilt;
        for (int i = 0; i < document->pageCount(); ++i) {
            SmartPDFPageMeta meta;
            meta.originalPage = document->page(i);
            meta.settle();
            if (squeezed)
                meta.squeeze = SmartPDFSqueezeMode::preset(QStringLiteral("medium"));
            const auto built = smartPDFPage(meta);
            ASSERT_TRUE(built);
            // Kept as text, not turned into a picture of itself.
            EXPECT_EQ(built->string(), document->page(i)->string()) << i;
            rebuilt.insertPage(built, i);
        }
        // Rebuilt pages share the picture with each other: it is written once.
        const qint64 size = rebuilt.dataRepresentation().value_or(QByteArray()).size();
        EXPECT_LE(size, plain);
    }
}

// Compressing a document keeps its plain save whenever that is no larger: a page copied into
// the rebuilt file can cost more there than in a plain save of its own document (a note whose
// appearance and resources name objects the file lacks did), and a compressed document must
// never be the larger one. Where pictures shrink, the compressed file is kept.
TEST(PageRebuild, ACompressedDocumentIsNeverLargerThanItsPlainSave)
{
    const QByteArray helvetica
        = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    const QByteArray noteOverText = pdftest::pdfOfObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [6 0 R] /Resources << "
        "/Font << /F1 5 0 R >> /XObject << /Gone 99 0 R >> >> /Contents 4 0 R >>",
        pdftest::streamObject({}, "BT /F1 12 Tf 20 100 Td (Kept) Tj ET"),
        helvetica,
        "<< /Type /Annot /Subtype /FreeText /Rect [20 20 120 40] /F 4 /P 3 0 R /Contents (Note) "
        "/DA (/F1 10 Tf 0 g) /AP << /N 7 0 R >> >>",
        pdftest::streamObject("/Type /XObject /Subtype /Form /BBox [0 0 100 20] /Resources << "
                              "/Font << /F1 5 0 R >> /XObject << /Lost 98 0 R >> >>",
                              "BT /F1 10 Tf 2 6 Td (Note) Tj ET"),
    });
    const QImage scan = noisyScan();
    platform::PDFDocument scanned;
    scanned.insertPage(SmartPDFPage::fromImage(scan), 0);
    const QByteArray scanPDF = scanned.dataRepresentation().value_or(QByteArray());

    struct Case
    {
        const char *what;
        QByteArray pdf;
        bool shrinks; // whether the compressed file is the smaller one
    };
    const Case cases[] = {
        {"a note over text that names lost objects", noteOverText, false},
        {"a noisy scan", scanPDF, true},
    };
    const auto medium = SmartPDFSqueezeMode::preset(QStringLiteral("medium"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto document = SmartPDFDocument::fromData(c.pdf);
        ASSERT_TRUE(document);
        // Compressed first, as a document fresh from its file is.
        const std::optional<QByteArray> squeezed = smartSqueezedPDFData(*document, medium);
        ASSERT_TRUE(squeezed);
        const QByteArray plain = document->dataRepresentation().value_or(QByteArray());
        EXPECT_LE(squeezed->size(), plain.size());
        if (c.shrinks) {
            EXPECT_LT(squeezed->size(), plain.size() / 2);
        }
        const auto again = SmartPDFDocument::fromData(*squeezed);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->pageCount(), document->pageCount());
        EXPECT_EQ(again->page(0)->string().isEmpty(), document->page(0)->string().isEmpty());
    }
}
