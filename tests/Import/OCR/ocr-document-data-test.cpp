#include "Import/OCR/ocr-document-data.h"
#include "Libs/Extensions/main-thread.h"
#include "Libs/PDF/smart-pdf-document-manager.h"
#include "Platform/Image/image-codecs.h"
#include "support/test-environment.h"

#include <QFile>
#include <QFont>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <thread>

namespace {

// A scan-like bitmap at 150 dpi: black words on white, large enough to be read reliably.
QImage scan(const QString &words, QSize pixels = QSize(1240, 1754))
{
    QImage bitmap(pixels, QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    bitmap.setDotsPerMeterX(5906);
    bitmap.setDotsPerMeterY(5906);
    if (!words.isEmpty()) {
        QPainter painter(&bitmap);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(60);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPoint(120, 300), words);
    }
    return bitmap;
}

// What `pdftotext` with the options writes for PDF bytes, pages first to last.
QString pdftotext(const QByteArray &pdf, int first, int last, QStringList options = {})
{
    const QString path = testenv::makeTempFolder() + QStringLiteral("/document.pdf");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
        return QStringLiteral("<cannot write>");
    file.close();
    options << QStringLiteral("-f") << QString::number(first) << QStringLiteral("-l")
            << QString::number(last) << path << QStringLiteral("-");
    QProcess process;
    process.start(QStringLiteral("pdftotext"), options);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Where pdftotext finds the word on page 1: its left edge in points, or -1.
double leftEdgeOf(const QString &word, const QByteArray &pdf)
{
    const QRegularExpression pattern(QStringLiteral("xMin=\"([0-9.]+)\"[^>]*>%1<").arg(word));
    const QRegularExpressionMatch match
        = pattern.match(pdftotext(pdf, 1, 1, {QStringLiteral("-bbox")}));
    return match.hasMatch() ? match.captured(1).toDouble() : -1;
}

// The pass runs on a worker while the main thread serves the page edits it hands over.
template<class Work>
auto offMain(Work work)
{
    std::optional<decltype(work())> result;
    std::atomic<bool> done = false;
    std::thread worker([&] {
        result.emplace(work());
        done = true;
    });
    vqWaitWithEventLoop([&] { return done.load(); }, std::chrono::minutes(4));
    worker.join();
    return *result;
}

} // namespace

TEST(OCRDocumentData, AnImageBecomesAOnePagePDFWithReadableText)
{
    const QByteArray png = *platform::encodePNG(scan(QStringLiteral("INVOICE 4711")));
    const std::optional<QByteArray> pdf
        = offMain([&] { return ocrDocumentData(png, QStringLiteral("public.png")); });
    ASSERT_TRUE(pdf);
    const auto document = SmartPDFDocument::fromData(*pdf);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->pageCount(), 1);
    // 1240 pixels at 150 dpi.
    EXPECT_NEAR(document->page(0)->bounds(platform::PDFDisplayBox::mediaBox).width(), 595.2, 0.5);
    const QString text = pdftotext(*pdf, 1, 1);
    EXPECT_TRUE(text.contains(QStringLiteral("INVOICE"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("4711"))) << text.toStdString();
}

// The totals of a longer scan stand on its last page: besides the first three pages only the
// last one is recognised, once, and every page keeps its place.
TEST(OCRDocumentData, TheFirstThreePagesAndTheLastOfAScanAreRecognised)
{
    const struct
    {
        int pages;
        QList<int> recognised;
    } cases[] = {
        {3, {1, 2, 3}},
        {4, {1, 2, 3, 4}},
        {10, {1, 2, 3, 10}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pages);
        SmartPDFDocument scanned;
        for (int i = 0; i < c.pages; ++i)
            scanned.insertPage(SmartPDFPage::fromImage(scan(
                                   QStringLiteral("PAGE %1 TOTAL").arg(i + 1), QSize(620, 877))),
                               i);
        const QByteArray input = *scanned.dataRepresentation();
        platform::Progress progress;
        const std::optional<QByteArray> pdf = offMain(
            [&] { return ocrDocumentData(input, QStringLiteral("com.adobe.pdf"), &progress); });
        ASSERT_TRUE(pdf);
        EXPECT_EQ(progress.totalUnitCount(), 100 * c.pages);
        EXPECT_EQ(progress.completedUnitCount(), 100 * c.recognised.size());
        const auto document = SmartPDFDocument::fromData(*pdf);
        ASSERT_TRUE(document);
        EXPECT_EQ(document->pageCount(), c.pages);
        for (int page = 1; page <= c.pages; ++page) {
            const QString text = pdftotext(*pdf, page, page);
            if (c.recognised.contains(page)) {
                EXPECT_TRUE(
                    text.contains(QRegularExpression(QStringLiteral("PAGE\\s+%1\\b").arg(page))))
                    << page << ": " << text.toStdString();
            } else {
                EXPECT_TRUE(text.trimmed().isEmpty()) << page << ": " << text.toStdString();
            }
        }
        // The layer lies over the words: drawn 120 pixels at 150 dpi from the left edge.
        EXPECT_NEAR(leftEdgeOf(QStringLiteral("PAGE"), *pdf), 57.6, 8);
    }
}

TEST(OCRDocumentData, BlankPagesGetAnEmptyTextPageAndTheShownRotation)
{
    SmartPDFDocumentManagerGeneric manager;
    const QImage blank = scan(QString(), QSize(400, 300));
    const platform::Image image {QSizeF(192, 144), {blank}};
    manager.insert(image, -1, SmartPDFPageMeta());
    // A page turned in its file, and turned once more by the user.
    const auto turned = SmartPDFPage::fromImage(scan(QString(), QSize(300, 400)));
    turned->setRotation(90);
    SmartPDFPageMeta turnedMeta;
    turnedMeta.rotation = 90;
    manager.insert(turned, -1, turnedMeta);

    platform::Progress progress;
    EXPECT_TRUE(offMain([&] { return ocrDocumentPages(manager, progress); }));
    ASSERT_EQ(manager.pagesMeta().size(), 2);
    const std::optional<SmartFoundPage> found = manager.pagesMeta().at(0).foundPage;
    ASSERT_TRUE(found);
    EXPECT_TRUE(!found->items || found->items->isEmpty());
    ASSERT_TRUE(found->size);
    EXPECT_EQ(found->size->toSize(), QSizeF(192, 144));
    EXPECT_EQ(manager.pagesMeta().at(1).textRotation, 180);
}

TEST(OCRDocumentData, WhatCannotBeReadGivesNoResult)
{
    const QByteArray png = *platform::encodePNG(scan(QString(), QSize(50, 50)));
    const struct
    {
        QByteArray data;
        QString uti;
    } cases[] = {
        {png, QStringLiteral("com.example.unknown-type")},
        {png, QStringLiteral("public.plain-text")},
        {QByteArrayLiteral("no image"), QStringLiteral("public.png")},
        {QByteArrayLiteral("no pdf"), QStringLiteral("com.adobe.pdf")},
        // A PDF without pages would come out as an empty PDF taken for a recognised one.
        {testenv::fixtureBytes(QStringLiteral("pdf/no-pages.pdf")),
         QStringLiteral("com.adobe.pdf")},
    };
    for (const auto &input : cases)
        EXPECT_FALSE(ocrDocumentData(input.data, input.uti)) << input.uti.toStdString();

    platform::Progress cancelled;
    cancelled.cancel();
    EXPECT_FALSE(ocrDocumentData(png, QStringLiteral("public.png"), &cancelled));
}
