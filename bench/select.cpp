// Arrowing through the document list with the detail pane shown: 200 documents of a
// 100,000-document library, each selection rebuilding the money rows of the info panel (gross,
// tax, contact, category, tags, bank) for the new document and drawing its one-page PDF at
// screen resolution, with the events drained before the next. The reference job draws the
// same 200 pages with `mutool draw`, which opens the file each time as a new selection does.
#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/base-schema.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Libs/PDF/smart-pdf-document.h"
#include "PDF/Views/qk-pdf-view.h"
#include "SidebarRight/Bank/Views/qk-info-bank.h"
#include "SidebarRight/Props/Views/qk-info-contact.h"
#include "SidebarRight/Props/Views/qk-info-gross.h"
#include "SidebarRight/Props/Views/qk-info-tags.h"
#include "SidebarRight/Props/Views/qk-info-tax-values.h"
#include "support/large-library-recipe.h"
#include "support/offscreen-platform.h"
#include "support/ratio.h"
#include "support/scanned-pdf.h"
#include "support/temporary-store.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QProcess>
#include <QVBoxLayout>

namespace {

constexpr int selections = 200;

// The page is kept twice, as bytes for our view and as a file for mutool, which takes a path.
struct Library : bench::TemporaryStore
{
    QStringList uids;
    QByteArray pdf;
    QString pdfPath;
};

Library &library()
{
    // Built on the first call and deliberately kept by pointer: no destructor runs at exit, after
    // the application object has gone.
    static Library *shared = [] {
        auto *made = new Library;
        const fixturelib::FixtureContents contents
            = fixturelib::generateFixtureLibrary(*made->main, bench::largeLibraryRecipe(2027));
        // The first 200 uids are taken; a smaller library would give fewer, and both jobs follow
        // the length of this list.
        made->uids = contents.documentUids.mid(0, selections);
        SettingsSchema::vqSingleton(*made->main)
            ->vqSetTaxRatesList({{QStringLiteral("19"), {19}}, {QStringLiteral("7"), {7}}});
        vqSaveAndHandleError(*made->main);
        // An invoice page as a scanner delivers it.
        made->pdf = bench::scannedPdf(1, [](int, int line) {
            return QStringLiteral("Invoice line %1: 12,50 EUR").arg(line);
        });
        made->pdfPath = made->folder.filePath(QStringLiteral("invoice.pdf"));
        bench::writeBenchFile(made->pdfPath, made->pdf);
        return made;
    }();
    return *shared;
}

// The detail pane: the PDF view beside the column of money rows.
struct Pane
{
    // The column is fixed at 320 pixels and the view has the stretch, so the view gets what
    // remains of the 1440, about 1120 less the layout's spacing.
    Pane()
    {
        window.resize(1440, 900);
        auto *row = new QHBoxLayout(&window);
        row->setContentsMargins(0, 0, 0, 0);
        view = new QKPDFView(&window);
        view->setDisplayMode(PDFDisplayMode::singlePage);
        row->addWidget(view, 1);
        column = new QWidget(&window);
        column->setFixedWidth(320);
        // The layout installs itself on the column, where select() finds it again through
        // layout().
        new QVBoxLayout(column);
        row->addWidget(column);
        window.show();
        // Lets the pending show and layout events run before the first selection.
        QCoreApplication::processEvents();
    }

    // The panel rebuilds its rows for every document, as the info panel does.
    void select(const std::shared_ptr<DocumentSchema> &document)
    {
        // The list holds the pane's pointers to the old rows, so they are released before it is
        // overwritten. On the first selection it is empty.
        for (VqViewControllerBase *field : fields)
            field->release();
        fields = {new QKInfoGross,    new QKInfoTaxValues, new QKInfoContact,
                  new QKInfoCategory, new QKInfoTags,      new QKInfoBank};
        for (VqViewControllerBase *field : fields) {
            column->layout()->addWidget(field->view());
            field->setRepresentedObject(QVariant::fromValue<platform::ManagedObjectPtr>(document));
        }
        // The same bytes are shown whichever document is chosen, so the PDF work stays equal from
        // one selection to the next and matches the single file mutool draws.
        view->setDocument(SmartPDFDocument::fromData(library().pdf));
    }

    // Serves events until the renderer holds an image of each visible page at the current scale,
    // and gives up with false after 60 seconds. With no visible page the check passes after one
    // round of events.
    bool drained()
    {
        QElapsedTimer timer;
        timer.start();
        // Images are looked up by device scale: a zoom of 1.5 on a display with ratio 2 asks for
        // 3.
        const double scale = view->scaleFactor() * view->devicePixelRatioF();
        while (timer.elapsed() < 60000) {
            // The 5 ms cap returns control often enough to test the images and the time limit
            // again.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            bool drawn = true;
            for (int page : view->visiblePages())
                drawn = drawn && view->renderer().hasImage(page, scale);
            if (drawn) {
                // One more round delivers what the finished drawing has queued, so it is charged
                // to this selection and not the next.
                QCoreApplication::processEvents();
                return true;
            }
        }
        return false;
    }

    QWidget window;
    QKPDFView *view = nullptr;
    QWidget *column = nullptr;
    QList<VqViewControllerBase *> fields;
};

Pane &pane()
{
    // Made on the first call, which needs a QApplication. Like the library it is not deleted, so
    // no widget is destroyed after the application.
    static Pane *made = new Pane;
    return *made;
}

void BM_SelectOurs(benchmark::State &state)
{
    Library &lib = library();
    Pane &shown = pane();
    for (auto _ : state) {
        for (const QString &uid : lib.uids) {
            shown.select(vqGetRecord<DocumentSchema>(lib.main.get(), uid));
            // Waiting here keeps selections from overlapping: the next document is chosen once
            // this page is drawn.
            if (!shown.drained()) {
                state.SkipWithError("a page was never drawn");
                return;
            }
        }
    }
}

void BM_SelectMutool(benchmark::State &state)
{
    Library &lib = library();
    // A PDF point is 1/72 inch, so scale 1 means 72 dpi; zoom 1.5 with pixel ratio 2 gives 216
    // dpi. The zoom is read from the pane as selectOurs, registered first, has left it.
    const double dpi = 72 * pane().view->scaleFactor() * pane().view->devicePixelRatioF();
    for (auto _ : state) {
        // The uids merely set the number of draws here; the page is the same file each time.
        for (int i = 0; i < lib.uids.size(); ++i) {
            QProcess process;
            process.start(QStringLiteral("mutool"),
                          {QStringLiteral("draw"), QStringLiteral("-r"), QString::number(dpi),
                           QStringLiteral("-o"), lib.folder.filePath(QStringLiteral("page.png")),
                           lib.pdfPath, QStringLiteral("1")});
            if (!process.waitForFinished(60000) || process.exitCode() != 0) {
                state.SkipWithError("mutool draw failed");
                return;
            }
        }
    }
}

// One iteration is the whole walk, so a reported 1,000 ms for 200 selections means 5 ms each. The
// fixed count adds "/iterations:1" to the name, which the goal in main repeats.
BENCHMARK(BM_SelectOurs)->Name("selectOurs")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SelectMutool)->Name("selectMutool")->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    // Must come before the QApplication, which picks its platform plugin while it is constructed.
    bench::useOffscreenPlatformByDefault();
    QApplication application(argc, argv);
    // Library and pane are made here so that their setup does not fall into the first measured
    // iteration.
    library();
    pane();
    return bench::runWithGoals(
        argc, argv,
        {{"select-next", "selectOurs/iterations:1", "selectMutool/iterations:1", "<=", 2}});
}
