/*
 * Exercises the report sheet from its options to printed and saved PDFs. OpenReport builds a
 * library with documents, opens a controller over them and waits for the first rendering; the
 * tests then click options, print, save or cancel, and look at the print document, the recorded
 * jobs and the files on disk. Rendering and output run through the event loop, so a test waits for
 * them before it reads their results. The sheet's end is counted through the callback given to
 * beginSheet.
 */
#include "Export/Views/qk-report-controller.h"
#include "Export/Views/qk-report.h"
#include "Export/Views/sf-print-clip-view.h"
#include "Export/column-config.h"
#include "Export/columns-config-view-model.h"
#include "Export/export-test-support.h"
#include "Export/print-kit-test-support.h"
#include "Export/sf-print-document-view.h"
#include "Platform/QebKit/qeb-file-manager.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace exporttest;
using namespace printtest;

namespace {

// Gives -1 for bytes that cannot be read as a PDF, so a broken result fails a page count
// comparison instead of crashing the test.
int pagesIn(const QByteArray &pdf)
{
    const auto read = platform::PDFDocument::fromData(pdf);
    return read ? read->pageCount() : -1;
}

int pagesInFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? pagesIn(file.readAll()) : -1;
}

// The files in the private temporary folder of this process.
QStringList temporaryFiles()
{
    // The name is requested only to learn which folder the file manager uses; the listing below
    // covers the files in that folder.
    const auto probe
        = platform::QebFileManager::defaultManager().qkPrivateTempFolderFileNameWithSuffix("pdf");
    if (!probe)
        return {};
    return QDir(QFileInfo(probe->toLocalFile()).path()).entryList(QDir::Files);
}

// A report sheet over documents with stored PDFs of two and three pages.
struct OpenReport
{
    // Gross amounts count up from 10, and the stored PDFs alternate between two and three pages.
    // The default two documents thus bring 2 + 3 = 5 attachment pages, the number the attachment
    // test adds to the report's own pages.
    explicit OpenReport(int documentCount = 2)
    {
        QList<DocumentSpec> specs;
        for (int i = 0; i < documentCount; ++i)
            specs.append(DocumentSpec(QStringLiteral("Receipt %1").arg(i + 1),
                                      {{"gross", QVariant::fromValue(platform::Decimal(10 + i))}},
                                      pdfOfPages(i % 2 ? 3 : 2)));
        documents = fixture.addDocuments(specs);
        open();
    }
    // Also called by a test to open a second sheet over the same library and documents, after it
    // has cancelled the first. The pointer is simply replaced; it does not own the controller.
    void open()
    {
        controller = new QKReportController(fixture.library);
        controller->beginSheet(nullptr, documents, [this] { ++ended; });
        rendered();
    }
    bool rendered() const { return renderAll(*controller->printDocument()); }
    int reportPages() const
    {
        return int(controller->printDocument()->documentView()->pages().size());
    }
    void click(const char *box) const
    {
        QCheckBox *check = controller->optionBox(QString::fromLatin1(box));
        // Clicks near the left edge at half height, where the check indicator is. The middle of a
        // wide box may lie outside the part that reacts to the mouse.
        QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(6, check->height() / 2));
    }

    // Declared before the library and so destroyed after it, which keeps the recording user
    // interface installed for the fixture's whole life.
    RecordingInstall recorder;
    ExportLibrary fixture;
    QKExport::Documents documents;
    // Becomes null when the controller is deleted, which the print test uses to see that it has
    // gone.
    QPointer<QKReportController> controller;
    int ended = 0;
};

} // namespace

TEST(ReportWindow, OptionsAndColumnsComeBackInANewSheet)
{
    OpenReport report;
    report.click("lReportSum");
    report.click("lReportLandscape");
    report.controller->titleField()->setText("Quarter");
    // setText does not emit editingFinished, so the signal is sent by hand to make the controller
    // take over the title.
    Q_EMIT report.controller->titleField()->editingFinished();
    const QString firstId = report.controller->columns()->columns().first().id;
    report.controller->columns()->setHidden(firstId, true);
    ASSERT_TRUE(report.rendered());
    const auto section = report.controller->printDocument()->sections().first();
    EXPECT_GT(section->pageSize.width(), section->pageSize.height());
    // With the sum option on, the last row of the section is the summary row and not a document.
    EXPECT_TRUE(section->values.last().value("summary").toBool());

    // The choices are now in the library's local settings. An option that was not clicked still
    // reads false.
    const auto local = report.fixture.local();
    EXPECT_TRUE(local->lReportSum());
    EXPECT_TRUE(local->lReportLandscape());
    EXPECT_FALSE(local->lReportSign());
    EXPECT_EQ(local->lReportTitle(), "Quarter");
    report.controller->doCancel();
    EXPECT_EQ(report.ended, 1);

    // A new controller over the same library has to read title, options and hidden column back
    // from what the first one stored.
    report.open();
    EXPECT_TRUE(report.controller->optionBox("lReportSum")->isChecked());
    EXPECT_TRUE(report.controller->optionBox("lReportLandscape")->isChecked());
    EXPECT_FALSE(report.controller->optionBox("lReportAttach")->isChecked());
    EXPECT_EQ(report.controller->titleField()->text(), "Quarter");
    const auto &columns = report.controller->columns()->columns();
    const auto hidden = std::find_if(columns.begin(), columns.end(),
                                     [&](const ColumnConfig &c) { return c.id == firstId; });
    ASSERT_NE(hidden, columns.end());
    EXPECT_TRUE(hidden->hidden);
    report.controller->doCancel();
}

TEST(ReportWindow, PrintWithoutAttachmentsClosesTheSheet)
{
    OpenReport report;
    // The sheet ends and its window hides before this call returns, while the print job arrives
    // later through the event loop.
    report.controller->doPrintReport();
    EXPECT_EQ(report.ended, 1);
    EXPECT_FALSE(report.controller->window()->isVisible());
    ASSERT_TRUE(vqWaitWithEventLoop([&] { return !report.recorder.ui->jobs.isEmpty(); },
                                    std::chrono::seconds(20)));
    EXPECT_EQ(pagesIn(report.recorder.ui->jobs[0].pdf), 1);
    // The controller goes once its work is done.
    EXPECT_TRUE(vqWaitWithEventLoop([&] { return !report.controller; }, std::chrono::seconds(5)));
}

TEST(ReportWindow, AttachmentsFollowTheReportAndNoTemporaryFileStays)
{
    OpenReport report;
    report.click("lReportAttach");
    ASSERT_TRUE(report.rendered());
    // Taken after the attach option has rendered. It counts the report's own pages, to which the
    // stored PDFs are added in the output.
    const int reportPages = report.reportPages();
    // Snapshot of the names before the first output, compared after printing and after the
    // formatted save to show that nothing was left behind.
    const QStringList before = temporaryFiles();

    // In the home folder, whose volume has the data home's trash.
    QTemporaryDir folder(QDir::home().filePath("report-XXXXXX"));
    const QString target = folder.filePath("report.pdf");
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the old report");
    old.close();
    report.recorder.ui->panelAnswer = QUrl::fromLocalFile(target);
    report.controller->saveDocumentAs();
    // Save As leaves the sheet open, unlike the plain save in the next test, which ends it.
    EXPECT_EQ(report.ended, 0);
    ASSERT_TRUE(waitForOperations(*report.controller->printDocument()));
    EXPECT_EQ(pagesInFile(target), reportPages + 2 + 3);
    // The old file went to the trash first.
    const QString trashed = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + "/Trash/files/report.pdf";
    QFile inTrash(trashed);
    ASSERT_TRUE(inTrash.open(QIODevice::ReadOnly)) << trashed.toStdString();
    EXPECT_EQ(inTrash.readAll(), "the old report");

    report.controller->doPrintReport();
    ASSERT_TRUE(waitForOperations(*report.controller->printDocument()));
    ASSERT_TRUE(vqWaitWithEventLoop([&] { return !report.recorder.ui->jobs.isEmpty(); },
                                    std::chrono::seconds(10)));
    EXPECT_EQ(pagesIn(report.recorder.ui->jobs[0].pdf), reportPages + 5);
    EXPECT_EQ(report.recorder.ui->jobs[0].jobTitle, "Folvara Report");
    EXPECT_TRUE(report.controller->window()->isVisible()) << "printing with attachments stays";
    EXPECT_EQ(temporaryFiles(), before);

    // The second option changes how the stored pages are drawn. The total must stay the same as
    // for plain attachments.
    report.click("lReportAttachFormatted");
    ASSERT_TRUE(report.rendered());
    const QString formatted = folder.filePath("formatted.pdf");
    report.recorder.ui->panelAnswer = QUrl::fromLocalFile(formatted);
    report.controller->saveDocumentAs();
    ASSERT_TRUE(waitForOperations(*report.controller->printDocument()));
    // The formatted export draws each stored page onto a page of its own.
    EXPECT_EQ(pagesInFile(formatted), reportPages + 5);
    EXPECT_EQ(temporaryFiles(), before);
    report.controller->doCancel();
}

TEST(ReportWindow, CancellingTheSavePanelOfSaveStillCloses)
{
    OpenReport report;
    // An empty answer stands for a cancelled panel.
    report.recorder.ui->panelAnswer = std::nullopt;
    report.controller->doSaveDocument();
    // The panel was asked for exactly once, with a proposed name ending in " Report", and the
    // sheet still ended although no file was chosen.
    EXPECT_EQ(report.recorder.ui->panelNames.size(), 1);
    EXPECT_TRUE(report.recorder.ui->panelNames[0].endsWith(" Report"));
    EXPECT_EQ(report.ended, 1);
    EXPECT_FALSE(report.controller->window()->isVisible());
}

TEST(ReportWindow, ASecondShowReportWhileOpenDoesNothing)
{
    RecordingInstall recorder;
    ExportLibrary fixture;
    const auto documents = fixture.addDocuments({DocumentSpec("One")});
    QWidget window;
    const auto report = QKReport::of(fixture.library);
    // QKReport::of gives the same object for the same library. That lets the second showReport
    // find the controller that is already open.
    ASSERT_EQ(report, QKReport::of(fixture.library));
    report->showReport(documents, &window);
    QKReportController *first = report->reportController();
    ASSERT_TRUE(first);
    report->showReport(documents, &window);
    EXPECT_EQ(report->reportController(), first);
    // Let the preview finish before the sheet is cancelled.
    renderAll(*first->printDocument());
    first->doCancel();
    EXPECT_FALSE(report->reportController());
    report->showReport(documents, nullptr);
    EXPECT_FALSE(report->reportController()) << "no window, no sheet";
    report->showLibraryReport(&window);
    ASSERT_TRUE(report->reportController());
    renderAll(*report->reportController()->printDocument());
    // The library report takes its documents from the library itself, which holds one, so there is
    // one row.
    EXPECT_EQ(report->reportController()->printDocument()->sections().first()->values.size(), 1);
    report->reportController()->doCancel();
}

TEST(ReportWindow, ThePreviewScrollsByKeyboard)
{
    // 150 rows fill more than two pages, so in a 600 pixel high window the preview has something
    // to scroll.
    OpenReport report(150);
    ASSERT_GT(report.reportPages(), 2);
    QDialog *window = report.controller->window();
    window->resize(900, 600);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    SFPrintClipView *preview = report.controller->preview();
    preview->documentWidget()->setFocus();
    QScrollBar *bar = preview->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);
    QTest::keyClick(preview->documentWidget(), Qt::Key_Down);
    EXPECT_GT(bar->value(), 0);
    // Kept so that Page Down is shown to move on from where the arrow key stopped, not just away
    // from the top.
    const int afterArrow = bar->value();
    QTest::keyClick(preview->documentWidget(), Qt::Key_PageDown);
    EXPECT_GT(bar->value(), afterArrow);
    QTest::keyClick(preview->documentWidget(), Qt::Key_End);
    EXPECT_EQ(bar->value(), bar->maximum());
    QTest::keyClick(preview->documentWidget(), Qt::Key_Home);
    EXPECT_EQ(bar->value(), 0);
    report.controller->doCancel();
}

// Rows whose converted amounts stay empty for want of a conversion are counted beside the
// preview, and the count goes once they have one.
TEST(ReportWindow, TheSheetSaysHowManyRowsLackAConversion)
{
    OpenReport report(3);
    const QString home = report.documents.front()->defaultCurrencyCode();
    // Picks a currency that differs from the home currency, whatever the locale of the test run
    // makes that.
    const QString foreign = home == "USD" ? "CHF" : "USD";
    report.documents[0]->setCurrencyCode(home);
    // Starts at 1: the first document stays in the home currency, so two of the three lack a
    // conversion and the note begins with "2 documents".
    for (size_t i = 1; i < report.documents.size(); ++i)
        report.documents[i]->setCurrencyCode(foreign);
    report.click("lReportSum");
    ASSERT_TRUE(report.rendered());
    QLabel *note = report.controller->conversionNote();
    ASSERT_TRUE(note);
    EXPECT_FALSE(note->isHidden());
    EXPECT_TRUE(note->text().startsWith("2 documents")) << note->text().toStdString();
    EXPECT_TRUE(note->text().contains(home));

    for (const auto &document : report.documents) {
        // An amount equal to the gross at a rate of 1 counts as a conversion.
        document->setAmount(document->gross());
        document->setExchangeRate(platform::Decimal(1));
    }
    // This second click turns the sum option off again and brings a new rendering, which counts
    // the rows afresh.
    report.click("lReportSum");
    ASSERT_TRUE(report.rendered());
    EXPECT_TRUE(note->isHidden()) << note->text().toStdString();
    report.controller->doCancel();
}
