// Making a sample library of 1,000 documents: the generation (script, first transaction and
// "fake.json"), then the opening that renders every document's PDF on the import queue and
// stores it; against rendering the same 1,000 invoices with the e-invoice script alone, on as
// many threads as the import queue runs, in the same run. Prints the time per document. The
// ratio is the cost of storing each PDF as an asset and saving it, one document at a time,
// through the library's contexts and its transaction log, over the rendering itself.
#include "Database/Create/default-records.h"
#include "Database/Create/sample-library.h"
#include "Database/Create/state-create.h"
#include "Import/qk-import.h"
#include "Javascript/javascript-einvoice-api.h"
#include "Library/library-creation-services.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/json-reader.h"
#include "Libs/Extensions/main-thread.h"
#include "Platform/Document/document-controller.h"
#include "support/bench-home.h"
#include "support/ratio.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <thread>

namespace {

constexpr int documents = 1000;

QString fakeFilePath(const QString &folder)
{
    return folder + QLatin1Char('/') + fakeFileName;
}

// The opening renders a sample library's PDFs through the creation services that the program
// installs at start-up; only that one is installed here, so nothing else joins the measure.
class SampleRendering final : public LibraryCreationServices
{
public:
    void offerMigration(const QUrl &) override { }
    void startSampleRendering(QKFolvaraLibrary &library) override
    {
        startFakeDataGeneration(library);
    }
    void saveCopy(QKFolvaraLibrary &, bool) override { }
};

// Runs `work` on a thread of its own while the main thread keeps serving its event loop, as
// the script calls expect; false when it did not end within the bound.
bool runOffMain(const std::function<void()> &work, std::chrono::minutes bound)
{
    std::atomic<bool> done {false};
    std::thread thread([&] {
        work();
        done = true;
    });
    const bool finished = vqWaitWithEventLoop([&] { return done.load(); }, bound);
    thread.join();
    return finished;
}

platform::DocumentController &controller()
{
    static platform::DocumentController made(
        [](const QUrl &, const QString &) { return std::make_shared<QKFolvaraLibrary>(); });
    return made;
}

QVariantList invoices; // the "pdf" entries of the last generated library

void makeSampleLibrary(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir root;
        const QString folder = root.path() + QStringLiteral("/Sample.folvara-space");
        const StateCreate create;
        const QVariantList defaults = newLibraryDefaultRecords(create);
        state.ResumeTiming();

        QElapsedTimer clock;
        clock.start();
        bool written = false;
        runOffMain(
            [&] {
                written = generateFakeData(QUrl::fromLocalFile(folder), QStringLiteral("EUR"),
                                           {19, 7}, defaults, documents, std::nullopt);
            },
            std::chrono::minutes(10));
        const qint64 generated = clock.elapsed();
        if (!written) {
            state.SkipWithError("the sample library was not written");
            break;
        }
        {
            QFile file(fakeFilePath(folder));
            file.open(QIODevice::ReadOnly);
            invoices = vqJSONParse(file.readAll()).toMap().value(QStringLiteral("pdf")).toList();
        }
        std::shared_ptr<QKFolvaraLibrary> library;
        controller().openDocument(
            QUrl::fromLocalFile(folder), false,
            [&](std::shared_ptr<platform::Document> document, bool, std::exception_ptr) {
                library = std::dynamic_pointer_cast<QKFolvaraLibrary>(document);
            });
        const bool rendered = library
            && vqWaitWithEventLoop([&] { return !QFile::exists(fakeFilePath(folder)); },
                                   std::chrono::minutes(30));
        const qint64 total = clock.elapsed();
        state.PauseTiming();
        if (!rendered)
            state.SkipWithError("the PDFs were not all rendered");
        std::printf("SAMPLE %d documents: generation %.2f ms, generation and rendering %.2f ms "
                    "per document\n",
                    documents, double(generated) / documents, double(total) / documents);
        if (library)
            library->close();
        state.ResumeTiming();
    }
}
BENCHMARK(makeSampleLibrary)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: the same invoices rendered by the script alone, as many at once as the
// import queue runs.
void renderInvoicesAlone(benchmark::State &state)
{
    for (auto _ : state) {
        if (invoices.size() != documents) {
            state.SkipWithError("no invoices to render");
            break;
        }
        QElapsedTimer clock;
        clock.start();
        std::atomic<int> next {0};
        std::atomic<int> made {0};
        runOffMain(
            [&] {
                std::vector<std::thread> workers;
                for (int n = 0; n < QKImport::startedMaxConcurrentOperations; ++n) {
                    workers.emplace_back([&] {
                        JavascriptEInvoiceAPI api;
                        for (int i = next++; i < documents; i = next++) {
                            if (api.pdfFromJson(invoices.at(i).toMap()))
                                ++made;
                        }
                    });
                }
                for (std::thread &worker : workers)
                    worker.join();
            },
            std::chrono::minutes(30));
        if (made != documents)
            state.SkipWithError("not every invoice was rendered");
        std::printf("RENDER %d invoices alone: %.2f ms per document\n", documents,
                    double(clock.elapsed()) / documents);
    }
}
BENCHMARK(renderInvoicesAlone)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    const bench::BenchHome home;
    QCoreApplication application(argc, argv); // the main context's thread
    libraryCreationServices().set(std::make_shared<SampleRendering>());
    return bench::runWithGoals(argc, argv,
                               {{"sample", "makeSampleLibrary/iterations:1/real_time",
                                 "renderInvoicesAlone/iterations:1/real_time", "<=", 30}});
}
