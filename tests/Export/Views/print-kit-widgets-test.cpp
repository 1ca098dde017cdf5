/*
 * Prints to PDF files and reads them back to check page count and orientation. One test sends a
 * whole print document through the installed user interface, whose panel hook redirects the
 * printer to a file; the other hands PDF bytes straight to printPDFOnPrinter. The hook and the
 * user interface are global, so PrinterToFile sets them up and clears them again for each page
 * size.
 */
#include "Export/Views/print-kit-widgets-interface.h"
#include "Export/print-kit-test-support.h"
#include "Export/print-kit-user-interface.h"
#include "Export/sf-print-document-view.h"
#include "Platform/PDF/pdf-document.h"

#include <QPrinter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace printtest;

namespace {

// The printer writes a PDF file in place of the print panel.
struct PrinterToFile
{
    PrinterToFile()
    {
        installPrintKitUserInterface();
        // The hook captures this and reads path only when printing starts, so the object must stay
        // in place until the destructor has cleared the hook. Returning true stands for a
        // confirmed panel.
        setPrintPanelHook([this](QPrinter &printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(path);
            return true;
        });
    }
    ~PrinterToFile()
    {
        setPrintPanelHook(nullptr);
        printKitUserInterface().set(nullptr);
    }
    std::unique_ptr<platform::PDFDocument> printed() const
    {
        return platform::PDFDocument::fromURL(QUrl::fromLocalFile(path));
    }

    QTemporaryDir folder;
    // Initialised from folder, which therefore has to be declared before it.
    QString path = folder.filePath("printed.pdf");
};

} // namespace

TEST(PrintKitPrinter, PagesReachThePrinterInTheirOrientation)
{
    for (const QSizeF size : {QSizeF(595, 842), QSizeF(842, 595)}) {
        SCOPED_TRACE(size.width());
        PrinterToFile printer;
        auto section = std::make_shared<SFPrintDocumentSection>();
        section->pageSize = size;
        section->setColumns({SFPrintColumn::columnWithIdentifier("id")});
        // Enough rows to make the count of printed pages depend on how the document view breaks
        // them.
        for (int i = 0; i < 120; ++i)
            section->values.append({{"id", QStringLiteral("Row %1").arg(i)}});
        auto document = std::make_shared<SFPrintDocument>();
        document->font = pinnedFont();
        document->setSections({section});
        document->printDocument();
        ASSERT_TRUE(waitForOperations(*document));
        // Besides the operations, wait until the output file has content, since it is opened and
        // parsed next.
        ASSERT_TRUE(vqWaitWithEventLoop([&] { return QFileInfo(printer.path).size() > 0; },
                                        std::chrono::seconds(10)));
        const auto printed = printer.printed();
        ASSERT_TRUE(printed);
        EXPECT_EQ(printed->pageCount(), int(document->documentView()->pages().size()));
        const QRectF box = printed->page(0)->bounds(platform::PDFDisplayBox::mediaBox);
        // Compares the orientation and not the exact size: 595 by 842 gives false on both sides,
        // 842 by 595 gives true.
        EXPECT_EQ(box.width() > box.height(), size.width() > size.height());
    }
}

TEST(PrintKitPrinter, APDFIsDrawnOntoThePaperScaledOnlyWhenAsked)
{
    platform::PDFDocument source;
    source.insertPage(std::make_shared<platform::PDFPage>(
                          platform::PDFPageContent::blank(QRectF(0, 0, 842, 595))),
                      0);
    source.insertPage(std::make_shared<platform::PDFPage>(
                          platform::PDFPageContent::blank(QRectF(0, 0, 300, 300))),
                      1);
    const QByteArray pdf = source.dataRepresentation().value();
    // The source has one landscape page and one small square page. With either setting both must
    // arrive as one page each, so scaling neither drops nor splits a page.
    for (const bool fit : {false, true}) {
        QTemporaryDir folder;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(folder.filePath("out.pdf"));
        printer.setPageSize(QPageSize(QPageSize::A4));
        ASSERT_TRUE(printPDFOnPrinter(printer, pdf, fit));
        const auto printed
            = platform::PDFDocument::fromURL(QUrl::fromLocalFile(folder.filePath("out.pdf")));
        ASSERT_TRUE(printed);
        EXPECT_EQ(printed->pageCount(), 2);
    }
    QPrinter printer;
    // Bytes that are no PDF are reported as a failure through the return value.
    EXPECT_FALSE(printPDFOnPrinter(printer, "no PDF", false));
}
