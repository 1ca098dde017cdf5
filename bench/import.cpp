// The import pipeline with every step on: 500 born-digital invoice PDFs of several pages (made
// by bench/scripts/make-invoice-pdfs.py) imported into a new library as one batch, against
// `pdftotext` alone reading the same files with the same four-at-a-time parallelism of the
// import queue; and 50 scanned pages (PNG) imported with text recognition, against the
// `tesseract` command line reading the same images four at a time. And 200 of those PDFs
// imported into a library of 100,000 documents against the same into a new one: the import's
// cost per document must not grow with the library. Prints documents per minute, the ratios
// and the peak memory.
#include "App/app-services.h"
#include "Database/Create/default-records.h"
#include "Database/Create/new-library.h"
#include "Database/Create/state-create.h"
#include "Import/qk-import-session.h"
#include "Import/qk-import.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/main-thread.h"
#include "Platform/Document/document-controller.h"
#include "Platform/Foundation/operation-queue.h"
#include "Platform/Vision/recognize-text-request.h"
#include "support/bench-home.h"
#include "support/large-library-recipe.h"
#include "support/ratio.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <deque>
#include <random>
#include <sys/resource.h>

namespace {

constexpr int pdfCount = 500;
constexpr int pagesPerPdf = 4;
constexpr int scanCount = 50;
// The batch imported into the large library and into an empty one, a new batch each round so
// that the large library never holds the batch already.
constexpr int growthBatch = 200;
// Each side of the growth ratio runs a few times, the two in turn, and counts with its best.
constexpr int growthRounds = 3;
// The import queue's limit once a library is ready, used for the reference jobs too.
constexpr int parallel = 4;

struct Corpus
{
    QTemporaryDir root;
    QList<QUrl> pdfs;
    QList<QUrl> scans;
    // The batches of the growth ratio, growthBatch files each.
    QList<QUrl> growth;
};

// A page of an invoice at 200 dpi, printed and scanned.
QImage scannedPage(int number)
{
    QImage page(QSize(1654, 2339), QImage::Format_Grayscale8);
    page.fill(Qt::white);
    QPainter painter(&page);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(36);
    painter.setFont(font);
    std::mt19937 random {unsigned(number)};
    painter.drawText(QPoint(140, 220),
                     QStringLiteral("Hotel Adler Rechnung %1").arg(5000 + number));
    for (int line = 0; line < 30; ++line)
        painter.drawText(QPoint(140, 340 + line * 56),
                         QStringLiteral("Position %1 Zimmer Frühstück %2,%3 EUR")
                             .arg(line + 1)
                             .arg(10 + random() % 200)
                             .arg(random() % 100, 2, 10, QLatin1Char('0')));
    painter.drawText(QPoint(140, 2100), QStringLiteral("Gesamtbetrag %1,00 EUR").arg(100 + number));
    return page;
}

QList<QUrl> filesIn(const QString &folder)
{
    QList<QUrl> urls;
    for (const QString &name : QDir(folder).entryList(QDir::Files, QDir::Name))
        urls.append(QUrl::fromLocalFile(folder + QLatin1Char('/') + name));
    return urls;
}

Corpus &corpus()
{
    static Corpus *const made = [] {
        auto *c = new Corpus;
        const QString pdfs = c->root.filePath(QStringLiteral("pdfs"));
        QProcess script;
        const int made = std::max(pdfCount, growthBatch * growthRounds);
        script.start(QStringLiteral("python3"),
                     {QStringLiteral(FOLVARA_BENCH_SCRIPTS_DIR "/make-invoice-pdfs.py"), pdfs,
                      QString::number(made), QString::number(pagesPerPdf)});
        if (!script.waitForFinished(600000) || script.exitCode() != 0)
            std::fprintf(stderr, "make-invoice-pdfs.py failed: %s\n",
                         script.readAllStandardError().constData());
        c->pdfs = filesIn(pdfs);
        c->growth = c->pdfs;
        c->pdfs = c->pdfs.mid(0, pdfCount);
        const QString scans = c->root.filePath(QStringLiteral("scans"));
        QDir().mkpath(scans);
        for (int n = 0; n < scanCount; ++n)
            scannedPage(n).save(scans
                                + QStringLiteral("/scan-%1.png").arg(n, 3, 10, QLatin1Char('0')));
        c->scans = filesIn(scans);
        return c;
    }();
    return *made;
}

platform::DocumentController &controller()
{
    static platform::DocumentController made(
        [](const QUrl &, const QString &) { return std::make_shared<QKFolvaraLibrary>(); });
    return made;
}

// A new library made by the creation code, opened and ready.
std::shared_ptr<QKFolvaraLibrary> newLibrary(const QString &folder)
{
    StateCreate state;
    state.setCurrency(QStringLiteral("EUR"));
    vqWriteNewLibrary(QUrl::fromLocalFile(folder), newLibraryDefaultRecords(state), std::nullopt);
    std::shared_ptr<QKFolvaraLibrary> library;
    controller().openDocument(
        QUrl::fromLocalFile(folder), false,
        [&](std::shared_ptr<platform::Document> document, bool, std::exception_ptr) {
            library = std::dynamic_pointer_cast<QKFolvaraLibrary>(document);
        });
    if (!library
        || !vqWaitWithEventLoop([&] { return library->libraryState() == LibraryState::ready; },
                                std::chrono::minutes(2)))
        return nullptr;
    return library;
}

// One batch through the library's queue and its completion; answers whether every file came in.
bool importInto(benchmark::State &state, QKFolvaraLibrary &library, const QList<QUrl> &files,
                const QString &name)
{
    auto session = std::make_shared<QKImportSession>();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    library.importModule()->addImport(files, session);
    platform::OperationQueue &queue = library.importModule()->importQueue();
    vqWaitWithEventLoop([&] { return queue.operationCount() == 0; }, std::chrono::hours(1));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    state.PauseTiming();
    std::printf("IMPORT %s: %d documents in %.1f s, %.0f documents per minute\n", qPrintable(name),
                session->importCount(), took.count(), session->importCount() * 60.0 / took.count());
    state.counters["documents"] = session->importCount();
    if (session->importCount() == files.size() && session->errorMessages().isEmpty())
        return true;
    state.SkipWithError("not every file was imported");
    return false;
}

// One batch into a new library.
void importBatch(benchmark::State &state, const QList<QUrl> &files, const QString &name)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        const auto library = newLibrary(folder.filePath(name + QStringLiteral(".folvara-space")));
        if (!library) {
            state.SkipWithError("the library did not open");
            break;
        }
        importInto(state, *library, files, name);
        library->close();
        state.ResumeTiming();
    }
}

// The library of 100,000 documents, made once and kept open across the rounds.
struct LargeLibrary
{
    QTemporaryDir folder;
    std::shared_ptr<QKFolvaraLibrary> library;
    int round = 0;
};

// Made by the first run into it; none when no such run was asked for.
LargeLibrary *madeLargeLibrary = nullptr;

LargeLibrary &largeLibrary()
{
    static LargeLibrary *const made = madeLargeLibrary = [] {
        auto *large = new LargeLibrary;
        large->library = newLibrary(large->folder.filePath(QStringLiteral("Large.folvara-space")));
        if (large->library) {
            const auto start = std::chrono::steady_clock::now();
            const fixturelib::FixtureRecipe recipe = bench::largeLibraryRecipe(2061);
            fixturelib::generateFixtureLibrary(*large->library->mainContext(), recipe);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            std::printf("LARGE library of %d documents made in %.1f s\n", recipe.documents,
                        took.count());
        }
        return large;
    }();
    return *made;
}

// The growth batch of this round: the same files for both sides of the round.
QList<QUrl> growthBatchOf(int round)
{
    return corpus().growth.mid((round % growthRounds) * growthBatch, growthBatch);
}

int emptyRound = 0;

void BM_ImportIntoEmpty(benchmark::State &state)
{
    importBatch(state, growthBatchOf(emptyRound++), QStringLiteral("into an empty library"));
}

void BM_ImportIntoLarge(benchmark::State &state)
{
    LargeLibrary &large = largeLibrary();
    if (!large.library) {
        state.SkipWithError("the large library did not open");
        return;
    }
    const QList<QUrl> files = growthBatchOf(large.round++);
    for (auto _ : state) {
        state.PauseTiming();
        importInto(state, *large.library, files, QStringLiteral("into a large library"));
        state.ResumeTiming();
    }
}

// The command on every file, `parallel` at a time.
void runEach(benchmark::State &state, const QString &program,
             const std::function<QStringList(const QUrl &)> &arguments, const QList<QUrl> &files)
{
    for (auto _ : state) {
        std::deque<QUrl> waiting(files.begin(), files.end());
        std::vector<std::unique_ptr<QProcess>> running;
        bool failed = false;
        while (!waiting.empty() || !running.empty()) {
            while (int(running.size()) < parallel && !waiting.empty()) {
                auto process = std::make_unique<QProcess>();
                process->setStandardOutputFile(QProcess::nullDevice());
                process->start(program, arguments(waiting.front()));
                waiting.pop_front();
                running.push_back(std::move(process));
            }
            running.front()->waitForFinished(600000);
            failed = failed || running.front()->exitCode() != 0;
            running.erase(running.begin());
        }
        if (failed)
            state.SkipWithError((program + QStringLiteral(" failed")).toUtf8().constData());
    }
}

void BM_ImportPDFs(benchmark::State &state)
{
    importBatch(state, corpus().pdfs, QStringLiteral("PDFs"));
}
BENCHMARK(BM_ImportPDFs)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Pdftotext(benchmark::State &state)
{
    runEach(
        state, QStringLiteral("pdftotext"),
        [](const QUrl &file) {
            return QStringList {file.toLocalFile(), QStringLiteral("-")};
        },
        corpus().pdfs);
}
BENCHMARK(BM_Pdftotext)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImportScans(benchmark::State &state)
{
    importBatch(state, corpus().scans, QStringLiteral("Scans"));
}
BENCHMARK(BM_ImportScans)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TesseractCommandLine(benchmark::State &state)
{
    runEach(
        state, QStringLiteral("tesseract"),
        [](const QUrl &file) {
            return QStringList {file.toLocalFile(),      QStringLiteral("stdout"),
                                QStringLiteral("-l"),    QStringLiteral("deu+eng"),
                                QStringLiteral("--oem"), QStringLiteral("1")};
        },
        corpus().scans);
}
BENCHMARK(BM_TesseractCommandLine)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    const bench::BenchHome home;
    platform::RecognizeTextRequest::prepareProcessEnvironment(); // before any thread starts
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv); // the main context's thread
    QGuiApplication::setApplicationName(QStringLiteral("Folvara"));
    installAppServices();
    corpus();
    for (int round = 0; round < growthRounds; ++round) {
        benchmark::RegisterBenchmark("BM_ImportIntoEmpty", BM_ImportIntoEmpty)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("BM_ImportIntoLarge", BM_ImportIntoLarge)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    std::printf("%d PDFs of %d pages, %d scanned pages\n", int(corpus().pdfs.size()), pagesPerPdf,
                int(corpus().scans.size()));
    const int result
        = bench::runWithGoals(argc, argv,
                              {{"import-pdfs", "BM_ImportPDFs/iterations:1/real_time",
                                "BM_Pdftotext/iterations:1/real_time", "<=", 3},
                               {"import-scans", "BM_ImportScans/iterations:1/real_time",
                                "BM_TesseractCommandLine/iterations:1/real_time", "<=", 1},
                               // Times of the empty side over the large one: the rates the
                               // other way round.
                               {"import-rate-large", "BM_ImportIntoEmpty/iterations:1/real_time",
                                "BM_ImportIntoLarge/iterations:1/real_time", ">=", 0.8}});
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("PEAK-MEMORY %.1f MiB\n", double(usage.ru_maxrss) / 1024.0);
    if (madeLargeLibrary && madeLargeLibrary->library)
        madeLargeLibrary->library->close();
    return result;
}
