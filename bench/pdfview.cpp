// The detail pane's PDF view against `mutool draw` drawing the same pages at the same
// resolution: the first visible page of a newly selected 20-page scan (opening included, as
// mutool opens the file too), and a continuous scroll through every page of it.
#include "Libs/PDF/smart-pdf-document.h"
#include "PDF/Views/qk-pdf-view.h"
#include "support/offscreen-platform.h"
#include "support/ratio.h"
#include "support/scanned-pdf.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>

namespace {

constexpr int pageCount = 20;

// Runs the event loop until `done` holds; false after `milliseconds`.
template<class Predicate>
bool waitFor(Predicate done, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

struct Scan
{
    QTemporaryDir folder;
    QString path;
    QByteArray bytes;
};

// Twenty pages as a scanner writes them.
const Scan &scan()
{
    static const Scan *const made = [] {
        auto *s = new Scan;
        s->bytes = bench::scannedPdf(pageCount, [](int page, int line) {
            return QStringLiteral("Page %1 line %2: 12,50 EUR").arg(page + 1).arg(line);
        });
        s->path = s->folder.filePath(QStringLiteral("scan.pdf"));
        bench::writeBenchFile(s->path, s->bytes);
        return s;
    }();
    return *made;
}

// The view as the pane shows it: one page wide, continuous.
struct ViewUnderTest
{
    ViewUnderTest()
    {
        view.resize(1000, 800);
        view.setDisplayMode(PDFDisplayMode::singlePageContinuous);
        view.setScaleFactor(1.5);
        view.show();
        waitFor([&] { return view.isVisible(); }, 5000);
        QCoreApplication::processEvents();
    }
    // Pixels per point of the drawn pages, for mutool's resolution.
    double dpi() { return 72 * view.scaleFactor() * view.devicePixelRatioF(); }

    bool waitForVisiblePages()
    {
        return waitFor(
            [&] {
                for (int page : view.visiblePages()) {
                    if (!view.renderer().hasImage(page,
                                                  view.scaleFactor() * view.devicePixelRatioF()))
                        return false;
                }
                return true;
            },
            60000);
    }

    QKPDFView view;
};

ViewUnderTest &viewUnderTest()
{
    static ViewUnderTest *made = new ViewUnderTest;
    return *made;
}

bool mutoolDraw(const QString &pages, double dpi)
{
    QProcess process;
    process.start(
        QStringLiteral("mutool"),
        {QStringLiteral("draw"), QStringLiteral("-r"), QString::number(dpi), scan().path, pages});
    return process.waitForFinished(600000) && process.exitCode() == 0;
}

void BM_FirstPageOurs(benchmark::State &state)
{
    ViewUnderTest &under = viewUnderTest();
    for (auto _ : state) {
        under.view.setDocument(nullptr);
        under.view.setDocument(SmartPDFDocument::fromData(scan().bytes));
        if (!under.waitForVisiblePages()) {
            state.SkipWithError("the first page was never drawn");
            break;
        }
    }
}

void BM_FirstPageMutool(benchmark::State &state)
{
    const double dpi = viewUnderTest().dpi();
    // The pages the view shows first.
    const QList<int> shown = viewUnderTest().view.visiblePages();
    const QString pages
        = QStringLiteral("%1-%2").arg(shown.value(0) + 1).arg(shown.value(shown.size() - 1) + 1);
    for (auto _ : state) {
        if (!mutoolDraw(pages, dpi)) {
            state.SkipWithError("mutool draw failed");
            break;
        }
    }
}

void BM_ScrollOurs(benchmark::State &state)
{
    ViewUnderTest &under = viewUnderTest();
    for (auto _ : state) {
        state.PauseTiming();
        under.view.setDocument(SmartPDFDocument::fromData(scan().bytes));
        under.waitForVisiblePages();
        state.ResumeTiming();
        // A page at a time, as a user scrolls, each shown before the next.
        for (int page = 1; page < pageCount; ++page) {
            under.view.goToPage(page);
            if (!under.waitForVisiblePages()) {
                state.SkipWithError("a page was never drawn");
                return;
            }
        }
    }
}

void BM_ScrollMutool(benchmark::State &state)
{
    const double dpi = viewUnderTest().dpi();
    for (auto _ : state) {
        if (!mutoolDraw(QStringLiteral("2-%1").arg(pageCount), dpi)) {
            state.SkipWithError("mutool draw failed");
            break;
        }
    }
}

BENCHMARK(BM_FirstPageOurs)->Name("firstPageOurs")->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FirstPageMutool)
    ->Name("firstPageMutool")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_ScrollOurs)->Name("scrollOurs")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ScrollMutool)->Name("scrollMutool")->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    bench::useOffscreenPlatformByDefault();
    QApplication application(argc, argv);
    scan();
    return bench::runWithGoals(
        argc, argv,
        {{"pdfview-first-page", "firstPageOurs/iterations:10", "firstPageMutool/iterations:10",
          "<=", 1.5},
         {"pdfview-scroll", "scrollOurs/iterations:3", "scrollMutool/iterations:3", "<=", 1.2}});
}
