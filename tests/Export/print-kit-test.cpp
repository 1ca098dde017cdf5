/*
 * Follows the print kit from row values to the finished PDF: models, pagination, then printing and
 * saving. Rows carry their own height as data, ScriptedSection hands it to the layout, and
 * renderAll waits until the pages stand, so page breaks can be worked out by hand. The output
 * tests replace the user interface with a recorder, which is installed before the document prints.
 * Operations hand their print jobs to the main thread, so results are read after
 * waitForOperations. A cancelled document does not complete, and its test waits a fixed time
 * instead.
 */
#include "Export/print-kit-test-support.h"
#include "Export/sf-print-cell-view.h"
#include "Export/sf-print-document-delegate.h"
#include "Export/sf-print-document-view.h"
#include "Export/sf-print-kit-print-operation.h"
#include "Export/sf-print-page-view.h"
#include "Export/sf-print-paper.h"
#include "Platform/Foundation/alert-presenter.h"
#include "Platform/PDF/pdf-document.h"
#include "support/log-capture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace printtest;

namespace {

// A section whose rows say their own height ("h") and whose page may start with a header
// row; it records what the layout asked and told it.
class ScriptedSection : public SFPrintDocumentSection
{
public:
    // Empty means that pages begin without a header row; otherwise the same row is offered for
    // each page, whatever its index.
    std::optional<QVariantMap> header;
    QStringList breakBeforeAsked;
    QStringList rejected;
    QStringList placed;

    std::optional<QVariantMap> headersForPageIndex(SFPrintDocument &, int) override
    {
        return header;
    }
    bool shouldInsertPageBreakBeforeValues(SFPrintDocument &, const QVariantMap &values,
                                           SFPrintPageView &) override
    {
        // The question itself is recorded, before the answer, so a test can tell which rows were
        // asked about and how often.
        breakBeforeAsked.append(values.value("id").toString());
        return values.value("breakBefore").toBool();
    }
    std::optional<double> heightForRowView(SFPrintDocument &, SFPrintRowView *row) override
    {
        // Without a row or an h value the section gives no height of its own.
        if (!row || !row->values.contains("h"))
            return std::nullopt;
        return row->values.value("h").toDouble();
    }
    void didRejectRowView(SFPrintDocument &, SFPrintRowView &row) override
    {
        rejected.append(row.values.value("id").toString());
    }
    void didAddRowView(SFPrintDocument &, SFPrintRowView &row) override
    {
        placed.append(row.values.value("id").toString());
    }
};

std::shared_ptr<ScriptedSection> sectionOf(const QList<QVariantMap> &rows,
                                           QSizeF pageSize = QSizeF(300, 200))
{
    auto section = std::make_shared<ScriptedSection>();
    section->pageSize = pageSize;
    // Leaves 160 points for rows on the default page: 200 less 20 above and 20 below.
    section->pageMargins = SFPrintMargins::margins(20);
    // The single column shows id; h and breakBefore have no column and serve the callbacks.
    section->setColumns({SFPrintColumn::columnWithIdentifier("id")});
    section->values = rows;
    return section;
}

QVariantMap row(const QString &id, double height)
{
    return {{"id", id}, {"h", height}};
}

std::shared_ptr<SFPrintDocument> documentOf(QList<std::shared_ptr<SFPrintDocumentSection>> sections)
{
    auto document = std::make_shared<SFPrintDocument>();
    document->font = pinnedFont();
    document->setSections(std::move(sections));
    return document;
}

// The identifiers of the rows on each page.
QList<QStringList> pagesOf(const SFPrintDocument &document, const SFPrintDocumentView &view)
{
    QList<QStringList> pages;
    for (const auto &page : view.pages()) {
        QStringList ids;
        // Header rows are among the rows of a page, so they show up here as H.
        for (const auto &placed : page->rows)
            ids.append(placed->values.value("id").toString());
        pages.append(ids);
    }
    return pages;
}

} // namespace

TEST(PrintKitModel, RowsMarginsPaperAndColumns)
{
    SFPrintDocumentSection section;
    // Lists of columns become rows: row i takes the i-th entry of each list. The longest list sets
    // the count, so b is missing from the second and third row, and a value that is no list adds
    // nothing.
    section.setValuesDictionary({{"a", QVariantList {1, 2, 3}},
                                 {"b", QVariantList {"x"}},
                                 {"c", QStringLiteral("not a list")}});
    ASSERT_EQ(section.values.size(), 3);
    EXPECT_EQ(section.values[0], (QVariantMap {{"a", 1}, {"b", "x"}}));
    EXPECT_EQ(section.values[1], (QVariantMap {{"a", 2}}));
    EXPECT_EQ(section.values[2], (QVariantMap {{"a", 3}}));

    SFPrintPaper paper;
    // The paper is stored upright even when a wide size is given; landscapeSize turns it.
    paper.setSize(QSizeF(842, 595));
    EXPECT_EQ(paper.size(), QSizeF(595, 842));
    EXPECT_EQ(paper.landscapeSize(), QSizeF(842, 595));

    // A millimetre is 72 / 25.4 points, so 10 of them are 28.3465.
    EXPECT_NEAR(SFPrintMargins::marginsInMillimeters(10).left, 28.3465, 1e-4);
    EXPECT_EQ(SFPrintMargins::marginsInMillimeters(10).bottom, 10 * 2.834645669291339);
    EXPECT_EQ(SFPrintMargins::marginsInInches(1), SFPrintMargins::margins(72));
    // The first argument is the top margin and the fourth the left one.
    EXPECT_EQ(SFPrintMargins::marginsWithTop(1, 2, 3, 4).left, 4);

    // Margins given to a column stay its own. A column without them takes the section's column
    // margins when setColumns runs: 2 by default, 5 after setColumnMargins.
    SFPrintColumn withMargins
        = SFPrintColumn::columnWithIdentifier("w", 0, SFPrintMargins::margins(7));
    section.setColumns({SFPrintColumn::columnWithIdentifier("plain"), withMargins});
    EXPECT_EQ(section.columns()[0].margins, SFPrintMargins::margins(2));
    EXPECT_EQ(section.columns()[1].margins, SFPrintMargins::margins(7));
    section.setColumnMargins(SFPrintMargins::margins(5));
    section.setColumns({SFPrintColumn::columnWithIdentifier("plain")});
    EXPECT_EQ(section.columns()[0].margins, SFPrintMargins::margins(5));

    // x is a result of laying out a page, so a copy starts again at 0 while the chosen width is
    // kept.
    SFPrintColumn placed = SFPrintColumn::columnWithIdentifier("p", 30);
    placed.x = 12;
    EXPECT_EQ(placed.copy().x, 0);
    EXPECT_EQ(placed.copy().width, 30);
}

TEST(PrintKitModel, PrinterQueriesFailWithTheirTexts)
{
    class Printers final : public PrintKitUserInterface
    {
    public:
        std::unique_ptr<PrintKitBusyWindow> makeBusyWindow(std::function<void()>) override
        {
            return nullptr;
        }
        void printPDF(PDFPrintJob) override { }
        void showSavePDFPanel(QObject *, const QString &,
                              std::function<void(const std::optional<QUrl> &)>) override
        { }
        std::optional<QStringList> printerNames() const override { return names; }
        std::optional<QList<PrinterPaperInfo>> printerPapers(const QString &) const override
        {
            return papers;
        }
        std::optional<QStringList> names = QStringList {"Office"};
        // No value plays a failed query, while a list with a zero side plays a printer that
        // reports an unusable paper.
        std::optional<QList<PrinterPaperInfo>> papers;
    };
    const auto printers = std::make_shared<Printers>();
    testsupport::ServiceOverride<PrintKitUserInterface> install(printKitUserInterface(), printers);

    printers->papers = QList<PrinterPaperInfo> {{"A4", "A4", QSizeF(595, 842)},
                                                {"Env", "Envelope", QSizeF(500, 300)}};
    // The printer is found without regard to case, and the 500 × 300 envelope comes back upright.
    const auto found = SFPrintPaper::paperSizesAndNamesForPrinter("office");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->value("Env").size(), QSizeF(300, 500));
    EXPECT_EQ(found->value("A4").displayName, "A4");
    // An unknown printer is no error: the result is empty and nothing is thrown.
    EXPECT_FALSE(SFPrintPaper::paperSizesAndNamesForPrinter("Elsewhere"));

    struct Case
    {
        std::optional<QStringList> names;
        std::optional<QList<PrinterPaperInfo>> papers;
        const char *name;
        const char *reason;
    };
    // The last two sizes are judged as the printer gives them: turned upright first, 100 × 0 would
    // lack a width, not a height. Names and texts are compared letter by letter, so their spelling
    // here has to match what the kit throws.
    const Case cases[] = {
        {std::nullopt,
         {},
         "Exception: Can't create printer list",
         "An error ocurred while creating a list of printers"},
        {QStringList {"Office"}, std::nullopt, "Exception: Can't get paper list",
         "An error ocurred while getting a list of papers"},
        {QStringList {"Office"}, QList<PrinterPaperInfo> {{"X", "X", QSizeF(100, 0)}},
         "Execption: Can't get paper height", "An error ocurred while getting the paper height"},
        {QStringList {"Office"}, QList<PrinterPaperInfo> {{"X", "X", QSizeF(0, 100)}},
         "Execption: Can't get paper width", "An error ocurred while getting the paper width"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        printers->names = c.names;
        printers->papers = c.papers;
        try {
            SFPrintPaper::paperSizesAndNamesForPrinter("Office");
            // Marks the failure but lets the loop go on to the remaining cases.
            ADD_FAILURE() << "no exception";
        } catch (const SFPrintKitError &error) {
            EXPECT_EQ(error.name(), QString::fromLatin1(c.name));
            EXPECT_EQ(error.message(), QString::fromLatin1(c.reason));
        }
    }
}

TEST(PrintKitPagination, ColumnLayoutAndNarrowCells)
{
    SFPrintPageView page;
    page.frame = QRectF(0, 0, 595, 400);
    page.margins = SFPrintMargins::marginsWithTop(20, 20, 20, 20);
    const QList<SFPrintColumn> laidOut = page.setupColumns(
        {SFPrintColumn::columnWithIdentifier("a"), SFPrintColumn::columnWithIdentifier("b"),
         SFPrintColumn::columnWithIdentifier("c"), SFPrintColumn::columnWithIdentifier("d", 70)});
    ASSERT_EQ(laidOut.size(), 4);
    // Inside the margins 555 points are left; the fixed column takes 70 and the other three share
    // 485, or 161.67 each. The positions are cut to whole points (323.33 becomes 323), the widths
    // are not.
    const double xs[] = {0, 161, 323, 485};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(laidOut[i].x, xs[i]) << i;
    EXPECT_NEAR(laidOut[0].width, (555.0 - 70) / 3, 1e-9);
    EXPECT_EQ(laidOut[3].width, 70);

    SFPrintDocument document;
    document.font = pinnedFont();
    page.document = &document;
    struct Case
    {
        double width;
        QVariant value;
        bool cell;
    };
    // A cell needs more than 10 points inside its margins: 14 - 4 is just too little, 14.5 - 4 is
    // enough. An invalid value and a null pointer leave the cell out even in a wide column.
    const Case cases[] = {
        {14, "text", false}, // content width 10
        {14.5, "text", true}, {60, QVariant(), false}, {60, QVariant::fromValue(nullptr), false},
        {60, 42, true},
    };
    for (const Case &c : cases) {
        SFPrintColumn column
            = SFPrintColumn::columnWithIdentifier("v", c.width, SFPrintMargins::margins(2));
        const auto built
            = page.rowViewForValues({{"v", c.value}}, page.setupColumns({column}), false);
        EXPECT_EQ(built->cells.contains("v"), c.cell) << c.width << " " << c.value.typeName();
    }
}

TEST(PrintKitPagination, RowsFillPagesAroundTheHeaderRow)
{
    // Pages 200 high, margins 20: an inner height of 160.
    auto section
        = sectionOf({row("r1", 50), row("r2", 50), row("r3", 50), row("r4", 50), row("r5", 50)});
    // With 40 for the header, two rows of 50 reach 140 and a third would reach 190, beyond the
    // 160.
    section->header = QVariantMap {{"id", "H"}, {"h", 40}};
    auto document = documentOf({section});
    ASSERT_TRUE(renderAll(*document));
    const auto view = document->documentView();
    EXPECT_EQ(pagesOf(*document, *view),
              (QList<QStringList> {{"H", "r1", "r2"}, {"H", "r3", "r4"}, {"H", "r5"}}));
    // Never asked for the first data row of a page: r3 and r5 are asked once, on the page
    // they did not fit, and not again where they open a page; r1 never.
    EXPECT_EQ(section->breakBeforeAsked, (QStringList {"r2", "r3", "r4", "r5"}));
    // The index counts places on the page, header included: r3 is the third value of the section
    // but has index 1 here.
    EXPECT_EQ(view->pages()[1]->rows[1]->index, 1);
    EXPECT_TRUE(section->rejected.isEmpty());
}

TEST(PrintKitPagination, RowsThatFitNoPageAreDroppedAndRenderingEnds)
{
    struct Case
    {
        const char *name;
        std::optional<double> header;
        QList<QVariantMap> rows;
        QList<QStringList> pages;
        QStringList rejected;
    };
    // The limit is inclusive: 160 fits, 161 does not. A row that fits on no page is rejected and
    // the layout moves on without leaving an empty page. Under a header of 30 a row of 150 would
    // need 180, so it is dropped, whereas a second row of 100 just goes to a fresh page, where 130
    // suffice.
    const Case cases[] = {
        {"inner height fits", std::nullopt, {row("a", 160)}, {{"a"}}, {}},
        {"one point more", std::nullopt, {row("a", 161), row("b", 20)}, {{"b"}}, {"a"}},
        {"fits an empty page, not below its header",
         30.0,
         {row("a", 150), row("b", 20)},
         {{"H", "b"}},
         {"a"}},
        {"below the header after a full page",
         30.0,
         {row("a", 100), row("b", 100)},
         {{"H", "a"}, {"H", "b"}},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto section = sectionOf(c.rows);
        if (c.header)
            section->header = QVariantMap {{"id", "H"}, {"h", *c.header}};
        auto document = documentOf({section});
        ASSERT_TRUE(renderAll(*document));
        EXPECT_EQ(pagesOf(*document, *document->documentView()), c.pages);
        EXPECT_EQ(section->rejected, c.rejected);
    }
}

TEST(PrintKitPagination, NoRowsNoPagesAndSectionsCentred)
{
    auto empty = documentOf({sectionOf({}), sectionOf({})});
    ASSERT_TRUE(renderAll(*empty));
    EXPECT_FALSE(empty->hasPages());
    EXPECT_TRUE(empty->documentView()->pages().isEmpty());

    auto wide = sectionOf({row("w", 20)}, QSizeF(400, 200));
    auto narrow = sectionOf({row("n", 20)}, QSizeF(300, 200));
    auto document = documentOf({narrow, wide});
    ASSERT_TRUE(renderAll(*document));
    ASSERT_TRUE(document->hasPages());
    const auto view = document->documentView();
    ASSERT_EQ(view->pages().size(), 2);
    // The view is the widest page plus 20 on both sides, 440. The narrower page is centred in it,
    // 20 + (400 - 300) / 2 = 70, and the next page starts 20 points below it, at 240.
    EXPECT_EQ(view->pages()[0]->frame, QRectF(70, 20, 300, 200));
    EXPECT_EQ(view->pages()[1]->frame, QRectF(20, 240, 400, 200));
    EXPECT_EQ(view->frame.size(), QSizeF(440, 460));
}

TEST(PrintKitPagination, BreakCallbacksEndPages)
{
    // The rows take 30 of 160 points, so lack of space cannot be what ends the first page.
    auto section
        = sectionOf({row("a", 10), {{"id", "b"}, {"h", 10}, {"breakBefore", true}}, row("c", 10)});
    auto document = documentOf({section});
    ASSERT_TRUE(renderAll(*document));
    EXPECT_EQ(pagesOf(*document, *document->documentView()),
              (QList<QStringList> {{"a"}, {"b", "c"}}));
}

namespace {

// A document of `rows` rows of 20 points on pages 300 × `height` points.
std::shared_ptr<SFPrintDocument> tableDocument(int rows, QSizeF pageSize = QSizeF(300, 200))
{
    QList<QVariantMap> values;
    for (int i = 0; i < rows; ++i)
        values.append(row(QString::number(i), 20));
    return documentOf({sectionOf(values, pageSize)});
}

int pageCount(const QByteArray &pdf)
{
    const auto read = platform::PDFDocument::fromData(pdf);
    return read ? read->pageCount() : -1;
}

} // namespace

TEST(PrintKitOutput, PrintWaitsForTheLastPageAndReusesItsPDF)
{
    RecordingInstall recorder;
    auto document = tableDocument(100); // 8 rows a page: 13 pages
    // Nothing rendered the pages beforehand: the request itself sets the rendering going, and the
    // print is held until the last page is there.
    document->printDocument(); // while the pages are still being rendered
    ASSERT_TRUE(waitForOperations(*document));
    ASSERT_TRUE(document->completed());
    ASSERT_EQ(recorder.ui->jobs.size(), 1);
    EXPECT_EQ(pageCount(recorder.ui->jobs[0].pdf), int(document->documentView()->pages().size()));
    EXPECT_EQ(document->documentView()->pages().size(), 13);
    EXPECT_EQ(recorder.ui->jobs[0].paperSize, QSizeF(300, 200));
    const QStringList first = recorder.ui->recorded();
    EXPECT_EQ(first.first(), "make");
    EXPECT_TRUE(first.contains("progress 12/13"));
    // The busy window goes when the queue is empty; the print job's hand-over to the main
    // thread and that closing are queued apart, so they end in either order.
    ASSERT_GE(first.size(), 2);
    const QStringList lastTwo = first.mid(first.size() - 2);
    EXPECT_TRUE(lastTwo.contains("orderOut")) << first.join(", ").toStdString();
    EXPECT_TRUE(lastTwo.contains("print")) << first.join(", ").toStdString();
    EXPECT_FALSE(document->busyWindow());

    recorder.ui->events.clear();
    document->printDocument();
    ASSERT_TRUE(waitForOperations(*document));
    ASSERT_EQ(recorder.ui->jobs.size(), 2);
    // Same bytes and no progress events: the second print takes the cached PDF.
    EXPECT_EQ(recorder.ui->jobs[1].pdf, recorder.ui->jobs[0].pdf);
    EXPECT_FALSE(recorder.ui->recorded().filter("progress").size()) << "assembled again";

    // New sections make the cached PDF stale, so it is dropped at once and the next print
    // assembles a new one.
    document->setSections({sectionOf({row("x", 20)})});
    EXPECT_FALSE(document->cachedPDF());
    document->printDocument();
    ASSERT_TRUE(waitForOperations(*document));
    ASSERT_EQ(recorder.ui->jobs.size(), 3);
    EXPECT_EQ(pageCount(recorder.ui->jobs[2].pdf), 1);
}

TEST(PrintKitOutput, LandscapePagesPrintLandscape)
{
    RecordingInstall recorder;
    for (const QSizeF size : {QSizeF(595, 842), QSizeF(842, 595)}) {
        auto document = tableDocument(3, size);
        document->printDocument();
        ASSERT_TRUE(waitForOperations(*document));
        ASSERT_FALSE(recorder.ui->jobs.isEmpty());
        const PDFPrintJob &job = recorder.ui->jobs.last();
        EXPECT_EQ(job.landscape, size.width() > size.height()) << size.width();
        const auto read = platform::PDFDocument::fromData(job.pdf);
        ASSERT_TRUE(read);
        // A landscape page is written with its wide box of 842 × 595; the flag on the job comes in
        // addition and does not replace it.
        EXPECT_EQ(read->page(0)->bounds(platform::PDFDisplayBox::mediaBox).size(), size);
    }
}

TEST(PrintKitOutput, CancelDuringAssemblyKeepsNoPDF)
{
    RecordingInstall recorder;
    auto document = tableDocument(100);
    ASSERT_TRUE(renderAll(*document));
    // Cancel in the busy window once the fourth page is being drawn.
    recorder.ui->onProgress = [](RecordingPrintInterface::Window &window) {
        // The event is noted before this hook runs and the recorder's lock is free again by then,
        // so recorded can be called here. Testing for exactly 4 cancels once.
        if (window.owner.recorded().filter("progress").size() == 4)
            window.cancel();
    };
    QTemporaryDir folder;
    const QUrl target = QUrl::fromLocalFile(folder.filePath("cancelled.pdf"));
    document->writeToURL(target);
    ASSERT_TRUE(waitForOperations(*document));
    // A half-assembled PDF is neither cached nor written to the target.
    EXPECT_FALSE(document->cachedPDF());
    EXPECT_FALSE(QFile::exists(target.toLocalFile()));
    EXPECT_FALSE(document->busyWindow());

    recorder.ui->onProgress = nullptr;
    // The document stays usable after the cancel: a later print assembles the 13 pages anew.
    document->printDocument();
    ASSERT_TRUE(waitForOperations(*document));
    ASSERT_EQ(recorder.ui->jobs.size(), 1);
    EXPECT_EQ(pageCount(recorder.ui->jobs[0].pdf), 13);
}

TEST(PrintKitOutput, SaveThenPrintRunInOrderUnderOneBusyWindow)
{
    RecordingInstall recorder;
    auto document = tableDocument(20);
    QTemporaryDir folder;
    const QUrl target = QUrl::fromLocalFile(folder.filePath("saved.pdf"));
    document->writeToURL(target);
    document->printDocument();
    ASSERT_TRUE(waitForOperations(*document));
    const QStringList events = recorder.ui->recorded();
    // Both operations are queued one right after the other, so the window made for the save also
    // serves the print.
    EXPECT_EQ(events.count("make"), 1);
    EXPECT_EQ(events.count("show"), 1);
    ASSERT_EQ(recorder.ui->jobs.size(), 1);
    EXPECT_TRUE(QFile::exists(target.toLocalFile()));
    // Each operation hides the window when it ends; it goes after the second.
    EXPECT_GE(events.count("orderOut"), 2);
    // The first hiding belongs to the save, so the save has ended before the print is handed over.
    EXPECT_LT(events.indexOf("orderOut"), events.indexOf("print"));
    EXPECT_FALSE(document->busyWindow());
    QFile saved(target.toLocalFile());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), recorder.ui->jobs[0].pdf);
}

TEST(PrintKitOutput, AnUnwritableSaveShowsItsError)
{
    class Alerts final : public platform::AlertPresenter
    {
    public:
        void showAlert(const QString &message, const std::optional<QString> &) override
        {
            shown.append(message);
        }
        bool confirm(const QString &, const std::optional<QString> &, const QString &,
                     const std::optional<QString> &) override
        {
            return false;
        }
        QStringList shown;
    };
    const auto alerts = std::make_shared<Alerts>();
    const auto previous = platform::alertPresenter();
    platform::setAlertPresenter(alerts);
    RecordingInstall recorder;
    LogCapture log;
    QTemporaryDir folder;
    // A plain file where the path needs a folder makes the save fail without relying on access
    // rights, which would not stop a privileged user.
    QFile blocker(folder.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto document = tableDocument(3);
    document->writeToURL(QUrl::fromLocalFile(folder.filePath("file/inside.pdf")));
    ASSERT_TRUE(waitForOperations(*document));
    // The alert may come after the operation count has reached zero, so it gets a wait of its own.
    vqWaitWithEventLoop([&] { return !alerts->shown.isEmpty(); }, std::chrono::seconds(5));
    // Put back before the next checks, because a failed ASSERT leaves the test on the spot.
    platform::setAlertPresenter(previous);
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_TRUE(alerts->shown[0].contains("inside.pdf")) << alerts->shown[0].toStdString();
}

TEST(PrintKitOutput, ACancelledDocumentStopsRenderingAndPrintsNothing)
{
    RecordingInstall recorder;
    class CancelOnThirdPage : public ScriptedSection
    {
    public:
        void didAddPageView(SFPrintDocument &document, SFPrintPageView &page) override
        {
            if (page.index == 2)
                document.cancel();
        }
    };
    auto section = std::make_shared<CancelOnThirdPage>();
    section->pageSize = QSizeF(300, 200);
    section->setColumns({SFPrintColumn::columnWithIdentifier("id")});
    // 100 rows of 20 points are 2000, at least ten pages of 200, so a cancel on the third page
    // falls well before the end.
    for (int i = 0; i < 100; ++i)
        section->values.append(row(QString::number(i), 20));
    auto document = documentOf({section});
    // waitForOperations would not help after this: the held-back print stays queued, so that wait
    // would run into its time limit.
    document->printDocument();
    // The rendering ends within a moment of the cancel; wait well past it.
    vqWaitWithEventLoop([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(document->cancelled());
    EXPECT_FALSE(document->completed());
    EXPECT_EQ(document->documentView()->pages().size(), 3);
    EXPECT_TRUE(recorder.ui->jobs.isEmpty());
    EXPECT_EQ(document->operationCount(), 1) << "held back, not run";
    // The held-back print does not keep the document, and with it every page, alive.
    const std::weak_ptr<SFPrintDocument> watched = document;
    document.reset();
    EXPECT_TRUE(watched.expired());
    EXPECT_TRUE(recorder.ui->jobs.isEmpty());
}

TEST(PrintKitOutput, AQueuedPrintOutlivesItsHolder)
{
    RecordingInstall recorder;
    auto document = tableDocument(100);
    const std::weak_ptr<SFPrintDocument> watched = document;
    document->printDocument(); // while the pages are still being rendered
    document.reset(); // as the report sheet closes once it asked for the print
    // Until the print is handed over, something other than the caller has to own the document, and
    // it has to let go afterwards, or this wait would run out.
    ASSERT_TRUE(vqWaitWithEventLoop([&] { return watched.expired(); }, std::chrono::seconds(30)));
    // The document is gone by now, so the job must carry the PDF bytes itself.
    ASSERT_EQ(recorder.ui->jobs.size(), 1);
    EXPECT_EQ(pageCount(recorder.ui->jobs[0].pdf), 13);
}
