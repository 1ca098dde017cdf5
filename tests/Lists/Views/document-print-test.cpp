#include "Database/Schema/document-schema.h"
#include "Export/Views/print-kit-widgets-interface.h"
#include "Export/print-kit-user-interface.h"
#include "Lists/document-print.h"
#include "Lists/list-actions-test-support.h"
#include "Platform/QebKit/qeb-file-manager.h"

#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace listtest;
using exporttest::DocumentSpec;
using exporttest::pdfOfPages;

namespace {

// The PDF files in the program's private temporary folder, where joined print files go.
QStringList temporaryPDFs()
{
    // Only the folder part of this suggested file name is used, to find out where the folder is.
    const auto probe
        = platform::QebFileManager::defaultManager().qkPrivateTempFolderFileNameWithSuffix("pdf");
    return probe ? QDir(QFileInfo(probe->toLocalFile()).path()).entryList({"*.pdf"}, QDir::Files)
                 : QStringList();
}

// The print panel answered by the test: printed into a PDF file, or cancelled.
class PrintPanel
{
public:
    PrintPanel()
    {
        installPrintKitUserInterface();
        // The hook captures this object, so it may only stay installed while the object lives; the
        // destructor takes it out.
        setPrintPanelHook([this](QPrinter &printer) {
            ++shown;
            // Listed inside the hook, because a joined file is already gone again when print()
            // returns.
            temporaryWhileShown = temporaryPDFs();
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(output);
            return answer;
        });
    }
    ~PrintPanel()
    {
        setPrintPanelHook({});
        printKitUserInterface().set(nullptr);
    }

    // Must stay declared before the output path, whose initializer asks this folder for a file
    // name.
    QTemporaryDir folder;
    QString output = folder.filePath("printed.pdf");
    bool answer = true;
    int shown = 0;
    QStringList temporaryWhileShown;
};

} // namespace

TEST(DocumentPrint, OneDocumentPrintsItsOwnPdfWithoutTemporaryFile)
{
    ListLibrary fixture;
    const Documents docs = fixture.list(
        {DocumentSpec("Scan", {}, pdfOfPages(3)), DocumentSpec("Other", {}, pdfOfPages(1))});
    PrintPanel panel;
    const QStringList before = temporaryPDFs();
    fixture.select({docs[0]});

    QKDocumentPrint::print(fixture.host, false, true); // duplex adds nothing to one document

    ASSERT_EQ(panel.shown, 1);
    EXPECT_EQ(panel.temporaryWhileShown, before);
    EXPECT_EQ(popplerPageCount(panel.output), 3);
    const auto job = QKDocumentPrint::prepare({docs[0]}, false, true);
    ASSERT_TRUE(job);
    EXPECT_FALSE(job->temporaryFile);
    EXPECT_EQ(job->pdf, docs[0]->vqAssetData());
}

TEST(DocumentPrint, DuplexAddsABlankAfterEachOddDocumentAndTheFileGoes)
{
    ListLibrary fixture;
    const Documents docs = fixture.list({DocumentSpec("One", {}, pdfOfPages(1)),
                                         DocumentSpec("Two", {}, pdfOfPages(2)),
                                         DocumentSpec("Three", {}, pdfOfPages(3))});
    PrintPanel panel;
    const QStringList before = temporaryPDFs();
    // `printed` is the panel's answer and `pages` the count expected in the output, with -1 where
    // no file was written.
    struct Case
    {
        Documents selection;
        bool duplex;
        bool printed;
        int pages;
    };
    // The third case has duplex off and gives 1 + 2 + 3 = 6; with blanks after the two odd
    // documents it would be 8.
    const QList<Case> cases {
        {{docs[0], docs[1]}, true, true, 4}, // 1 + blank + 2
        {{docs[2], docs[0]}, true, true, 6}, // 3 + blank + 1 + blank
        {{}, false, true, 6}, // nothing selected: every listed document
        {{docs[0], docs[1]}, true, false, -1}, // cancelled
    };
    for (const Case &c : cases) {
        // Without this, the cancelled case would count the pages left by the case before it.
        QFile::remove(panel.output);
        fixture.select(c.selection);
        panel.answer = c.printed;
        // The panel counts over all cases, so each case checks for one more than before.
        const int shown = panel.shown;
        QKDocumentPrint::print(fixture.host, false, c.duplex);
        ASSERT_EQ(panel.shown, shown + 1);
        // The joined file existed while the panel was up and is gone after it.
        EXPECT_EQ(panel.temporaryWhileShown.size(), before.size() + 1);
        EXPECT_EQ(temporaryPDFs(), before);
        EXPECT_EQ(popplerPageCount(panel.output), c.pages) << c.selection.size();
    }
}

TEST(DocumentPrint, FormattedPagesKeepTheirSizeAndPlainOnesFitThePaper)
{
    ListLibrary fixture;
    const Documents docs
        = fixture.list({DocumentSpec("One", {}, pdfOfPages(1)), DocumentSpec("No file")});
    const auto plain = QKDocumentPrint::prepare(docs, false, false);
    const auto formatted = QKDocumentPrint::prepare(docs, true, false);
    ASSERT_TRUE(plain && formatted);
    EXPECT_TRUE(plain->scaleToFit);
    EXPECT_FALSE(formatted->scaleToFit);
    EXPECT_EQ(plain->title, "Folvara");
    // A placeholder page stands in for the document without file.
    EXPECT_EQ(platform::PDFDocument::fromData(formatted->pdf)->pageCount(), 2);
    EXPECT_EQ(platform::PDFDocument::fromData(plain->pdf)->pageCount(), 1);
    // These jobs never went through print(), so the test removes their joined files itself.
    for (const auto &job : {plain, formatted})
        QFile::remove(job->temporaryFile->toLocalFile());

    // Nothing to print, or no window: no panel.
    PrintPanel panel;
    // This document has no file and formatting is off, so no page is left to print.
    fixture.select({docs[1]});
    QKDocumentPrint::print(fixture.host, false, false);
    fixture.select({docs[0]});
    // A printable document is selected now, which leaves the missing window as the only reason for
    // no panel.
    fixture.host.hasWindow = false;
    QKDocumentPrint::print(fixture.host, false, false);
    EXPECT_EQ(panel.shown, 0);
}
