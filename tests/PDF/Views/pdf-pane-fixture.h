#pragma once

#include "../../Import/import-test-support.h"
#include "../../Platform/Files/fake-cloud-provider.h"
#include "../pdf-bytes.h"
#include "Database/Assets/asset-store.h"
#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/settings-schema.h"
#include "Libs/PDF/smart-pdf-document.h"
#include "Libs/PDF/smart-pdf-page.h"
#include "PDF/Views/qk-pdf-button.h"
#include "PDF/Views/qk-pdf-controller.h"
#include "PDF/Views/qk-pdf-detail-view-controller.h"
#include "PDF/Views/qk-pdf-view.h"

#include <QBuffer>
#include <QFuture>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>
#include <tuple>

namespace panetest {

// PDF files written here, byte by byte, so that each shows exactly what a test needs: text in
// Helvetica at known places, page rotation and crop box, scanned pictures.
struct Line
{
    double x;
    double baseline;
    QString text;
    double size = 12;
};

struct Page
{
    QList<Line> lines;
    QString mediaBox = QStringLiteral("0 0 595 842");
    QString extra; // more entries of the page dictionary ("/Rotate 90 /CropBox [...]")
    QByteArray jpeg; // a picture over the whole media box
    QSize jpegSize;
};

inline QByteArray escaped(const QString &text)
{
    QByteArray bytes = text.toLatin1();
    bytes.replace('\\', "\\\\").replace('(', "\\(").replace(')', "\\)");
    return bytes;
}

inline QByteArray makePdf(const QList<Page> &pages)
{
    QList<QByteArray> objects; // object n + 1 at index n
    objects.append("<< /Type /Catalog /Pages 2 0 R >>");
    objects.append(QByteArray()); // the page tree, once the pages are numbered
    objects.append(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    QList<int> pageObjects;
    for (const Page &page : pages) {
        QByteArray content;
        const QStringList box = page.mediaBox.split(u' ');
        if (!page.jpeg.isEmpty())
            content += "q " + box.at(2).toLatin1() + " 0 0 " + box.at(3).toLatin1()
                + " 0 0 cm /Im1 Do Q\n";
        for (const Line &line : page.lines)
            content += "BT /F1 " + QByteArray::number(line.size) + " Tf "
                + QByteArray::number(line.x) + ' ' + QByteArray::number(line.baseline) + " Td ("
                + escaped(line.text) + ") Tj ET\n";
        objects.append("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n"
                       + content + "\nendstream");
        const int contentObject = int(objects.size());
        QByteArray resources = "<< /Font << /F1 3 0 R >>";
        if (!page.jpeg.isEmpty()) {
            objects.append("<< /Type /XObject /Subtype /Image /Width "
                           + QByteArray::number(page.jpegSize.width()) + " /Height "
                           + QByteArray::number(page.jpegSize.height())
                           + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode"
                             " /Length "
                           + QByteArray::number(page.jpeg.size()) + " >>\nstream\n" + page.jpeg
                           + "\nendstream");
            resources += " /XObject << /Im1 " + QByteArray::number(objects.size()) + " 0 R >>";
        }
        resources += " >>";
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [" + page.mediaBox.toLatin1() + "] "
                       + page.extra.toLatin1() + " /Resources " + resources + " /Contents "
                       + QByteArray::number(contentObject) + " 0 R >>");
        pageObjects.append(int(objects.size()));
    }
    QByteArray kids;
    for (int object : pageObjects)
        kids += QByteArray::number(object) + " 0 R ";
    objects[1]
        = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>";

    return pdftest::pdfOfObjects(objects);
}

// An invoice of ACME: gross 119,00, tax 19,00 at 19 %, a shipping line of 7,00, dated
// 05.03.2024, with an IBAN and a VAT ID.
inline QList<Line> invoiceLines(const QString &number)
{
    return {
        {72, 770, QStringLiteral("ACME Office Supplies GmbH"), 16},
        {72, 740, QStringLiteral("Hauptstrasse 1, 10115 Berlin")},
        {72, 700, QStringLiteral("Invoice ") + number},
        {72, 680, QStringLiteral("Date: 05.03.2024")},
        {72, 620, QStringLiteral("Paper A4 500 sheets")},
        {400, 620, QStringLiteral("93,00 EUR")},
        {72, 600, QStringLiteral("Shipping")},
        {400, 600, QStringLiteral("7,00 EUR")},
        {72, 570, QStringLiteral("Net amount")},
        {400, 570, QStringLiteral("100,00 EUR")},
        {72, 550, QStringLiteral("VAT 19%")},
        {400, 550, QStringLiteral("19,00 EUR")},
        {72, 520, QStringLiteral("Total")},
        {400, 520, QStringLiteral("119,00 EUR")},
        {72, 460, QStringLiteral("IBAN DE89 3704 0044 0532 0130 00")},
        {72, 440, QStringLiteral("VAT ID DE123456789")},
        {72, 420, QStringLiteral("Thank you, ACME")},
    };
}

inline QByteArray invoicePdf(const QString &number, int pages = 1)
{
    QList<Page> list;
    for (int i = 0; i < pages; ++i) {
        Page page;
        page.lines = invoiceLines(number);
        list.append(page);
    }
    return makePdf(list);
}

// The same invoice on a page shown turned by a quarter, inside a crop box.
inline QByteArray rotatedInvoicePdf()
{
    Page page;
    page.lines = invoiceLines(QStringLiteral("R-7"));
    page.extra = QStringLiteral("/Rotate 90 /CropBox [40 380 560 800]");
    return makePdf({page});
}

// Twenty scanned pages: pictures of printed lines, no text.
inline QByteArray scanPdf(int pages = 20)
{
    QList<Page> list;
    for (int i = 0; i < pages; ++i) {
        QStringList lines;
        for (int line = 0; line < 18; ++line)
            lines.append(QStringLiteral("Scanned page %1, line %2").arg(i + 1).arg(line + 1));
        const QImage bitmap = importtest::scan(lines);
        Page page;
        page.jpeg = importtest::encoded(bitmap, "JPG");
        page.jpegSize = bitmap.size();
        list.append(page);
    }
    return makePdf(list);
}

// A library made by the creation code with documents made by the import (the invoices) and by
// the document creation with stored files (the scan and a file that is no PDF), and the pane
// shown alone in a window of its own.
class PaneFixture : public importtest::LibraryFixture
{
protected:
    void SetUp() override
    {
        importtest::LibraryFixture::SetUp();
        platform::UserDefaults::standard().removeObject(QStringLiteral("PDFDisplayMode"));
        platform::UserDefaults::standard().removeObject(QStringLiteral("PDFAutoScales"));
        platform::UserDefaults::standard().removeObject(QStringLiteral("PDFControlsHUDEnabled"));
    }
    void TearDown() override
    {
        closePane();
        importtest::LibraryFixture::TearDown();
    }

    std::shared_ptr<DocumentSchema> importPdf(const QString &name, const QByteArray &bytes)
    {
        const QString path = importtest::writeFile(files + QLatin1Char('/') + name, bytes);
        const auto before = documents().size();
        importAndWait({QUrl::fromLocalFile(path)}, nullptr);
        const auto all = documents();
        EXPECT_EQ(all.size(), before + 1) << name.toStdString();
        for (const auto &document : all) {
            if (document->assetOriginal() && document->asset() && document->vqAssetData() == bytes)
                return document;
        }
        return all.empty() ? nullptr : all.back();
    }

    // A document with a stored file, made without the import.
    std::shared_ptr<DocumentSchema> storedDocument(const QString &title, const QByteArray &bytes)
    {
        const auto moc = library->mainContext();
        auto document = DocumentSchema::vqNewDocument(*moc);
        document->setTitle(title);
        // Library files are written off the main thread.
        QFuture<std::optional<QString>> stored = QtConcurrent::run([this, bytes, title] {
            return vqAssetStoreInLibrary(*library, bytes, title + QStringLiteral(".pdf"),
                                         QStringLiteral("application/pdf"), std::nullopt);
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return stored.isFinished(); }, 20000));
        document->setVqAsset(stored.result());
        EXPECT_TRUE(document->asset());
        EXPECT_TRUE(vqSaveAndHandleError(*moc));
        return document;
    }

    QKPDFDetailViewController &pane()
    {
        if (!m_pane) {
            m_host = std::make_unique<QWidget>();
            m_host->resize(1100, 800);
            auto *layout = new QVBoxLayout(m_host.get());
            layout->setContentsMargins(0, 0, 0, 0);
            m_pane = new QKPDFDetailViewController(library);
            layout->addWidget(m_pane->view());
            m_host->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(m_host.get()));
        }
        return *m_pane;
    }
    void closePane()
    {
        if (m_pane) {
            m_pane->release();
            m_pane = nullptr;
        }
        m_host.reset();
    }
    QKPDFView &view() { return *pane().pdfView(); }
    QKPDFController &controller() { return *pane().pdfController(); }

    // Shows the document and waits until its first pages are drawn and, when asked, until its
    // buttons are there.
    void show(const std::shared_ptr<DocumentSchema> &document, bool waitForButtons = true)
    {
        pane().showDocument(document);
        waitForPages();
        if (waitForButtons) {
            const bool made = QTest::qWaitFor([&] { return !buttons().isEmpty(); }, 20000);
            EXPECT_TRUE(made);
        }
    }
    void waitForPages()
    {
        const bool drawn
            = QTest::qWaitFor([&] { return view().renderer().pendingCount() == 0; }, 20000);
        EXPECT_TRUE(drawn);
        QCoreApplication::processEvents();
    }
    // Asks for a new set of buttons and waits until it is there.
    void rerender()
    {
        const QList<QKPDFButton *> before = buttons();
        pane().triggerRender();
        const bool rebuilt = QTest::qWaitFor(
            [&] {
                const QList<QKPDFButton *> now = buttons();
                return !now.isEmpty() && !now.contains(before.value(0));
            },
            20000);
        EXPECT_TRUE(rebuilt);
        waitForPages();
    }
    QList<QKPDFButton *> buttons() { return controller().overlayButtons(); }
    QKPDFButton *buttonWithTip(const QString &part)
    {
        for (QKPDFButton *button : buttons()) {
            if (button->toolTip().contains(part))
                return button;
        }
        for (QKPDFButton *button : buttons())
            ADD_FAILURE() << "shown: " << button->toolTip().toStdString();
        return nullptr;
    }
    // A drag with the left button over the page view from one corner of `dragged` to the
    // other, which selects the text in between.
    void dragAcross(const QRect &dragged)
    {
        QWidget *pages = view().documentView();
        QTest::mousePress(pages, Qt::LeftButton, Qt::NoModifier, dragged.topLeft());
        QMouseEvent move(QEvent::MouseMove, QPointF(dragged.bottomRight()),
                         pages->mapToGlobal(QPointF(dragged.bottomRight())), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(pages, &move);
        QTest::mouseRelease(pages, Qt::LeftButton, Qt::NoModifier, dragged.bottomRight());
    }
    void lockByRevisionSafety()
    {
        library->settingsShare()->setSRevisionSafetyMode(1);
        ASSERT_TRUE(vqSaveAndHandleError(*library->mainContext()));
    }

    std::unique_ptr<QWidget> m_host;
    QKPDFDetailViewController *m_pane = nullptr;
};

} // namespace panetest
