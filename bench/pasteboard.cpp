// Copying 10,000 selected documents to the clipboard (one writer each, the set's JSON in the
// three generations of the own type on the first, the pasteboard object put on the clipboard)
// against the document JSON form of the same documents alone, written as one JSON text.
#include "Database/CoreData/context-helpers.h"
#include "Database/Pasteboard/pasteboard-helper.h"
#include "Database/Schema/document-schema.h"
#include "Import/document-json-form.h"
#include "Import/qk-import.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/json-writer.h"
#include "Libs/Extensions/main-thread.h"
#include "Platform/Document/document-controller.h"
#include "support/bench-home.h"
#include "support/bench-logs.h"
#include "support/ratio.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTemporaryDir>

namespace {

// Opens one generated library and lets two benchmarks work on the same loaded records, one through
// the clipboard and one through plain JSON. opened() does the setup once, and main calls it before
// the run so that no benchmark pays for it. The import queue stays suspended from then on, so the
// copy benchmark has to empty it after each round. main closes the library at the end.
constexpr int documentCount = 10000;

// Members are destroyed in reverse order: the records are released first, then the library and the
// controller, and the temporary folder is deleted last. Keep root at the top.
struct Opened
{
    QTemporaryDir root;
    platform::DocumentController controller {
        [](const QUrl &, const QString &) { return std::make_shared<QKFolvaraLibrary>(); }};
    std::shared_ptr<QKFolvaraLibrary> library;
    std::vector<std::shared_ptr<DocumentSchema>> documents;
};

Opened &opened()
{
    static Opened o;
    // `o` is constructed empty by the line above; this second static runs the filling once, at the
    // first call.
    static const bool ready = [] {
        const QString folder = o.root.path() + QStringLiteral("/Bench.folvara-space");
        QDir().mkpath(folder);
        bench::writeBenchLogs(folder, QStringLiteral("writerclient"), documentCount, 1, 100);
        o.controller.openDocument(
            QUrl::fromLocalFile(folder), true,
            [&](std::shared_ptr<platform::Document> document, bool, std::exception_ptr) {
                o.library = std::dynamic_pointer_cast<QKFolvaraLibrary>(document);
            });
        vqWaitWithEventLoop(
            [&] { return o.library && o.library->libraryState() == LibraryState::ready; },
            std::chrono::minutes(5));
        // The temporary copies that a copy queues are not part of the measure.
        o.library->importModule()->importQueue().setSuspended(true);
        for (const auto &record : vqFetch(*o.library->mainContext(),
                                          DocumentSchema::entityName.toString(), std::nullopt))
            o.documents.push_back(std::dynamic_pointer_cast<DocumentSchema>(record));
        return true;
    }();
    Q_UNUSED(ready);
    return o;
}

void BM_CopyDocuments(benchmark::State &state)
{
    Opened &o = opened();
    for (auto _ : state) {
        PasteboardHelper::shared().writeDocuments(o.documents, QGuiApplication::clipboard(),
                                                  o.library);
        // Cleaning up is not timed. In a suspended queue the operations of each round would
        // otherwise pile up, and the next copy would have to replace the old clipboard content
        // within its own time.
        state.PauseTiming();
        o.library->importModule()->importQueue().cancelAllOperations();
        QGuiApplication::clipboard()->clear();
        state.ResumeTiming();
    }
    // Shows the number of records actually fetched, not the constant.
    state.counters["documents"] = double(o.documents.size());
}

void BM_DocumentJSONForm(benchmark::State &state)
{
    Opened &o = opened();
    for (auto _ : state) {
        QVariantList items;
        items.reserve(qsizetype(o.documents.size()));
        for (const auto &document : o.documents)
            items.append(toJSONObjectForPasteboard(*document, std::nullopt, std::nullopt));
        // The forms are wrapped in one map, so the whole set is written by a single call.
        QByteArray text = vqJSONData(QVariantMap {{QStringLiteral("items"), items}});
        benchmark::DoNotOptimize(text);
    }
}

// MinTime(2) puts "/min_time:2.000" into the benchmark's name; the goal in main has to change with
// it.
BENCHMARK(BM_CopyDocuments)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_DocumentJSONForm)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace

int main(int argc, char **argv)
{
    const bench::BenchHome home;
    // Set before the application is constructed, which reads it; a value from the environment is
    // overwritten.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::printf("%d documents\n", int(opened().documents.size()));
    const int result = bench::runWithGoals(argc, argv,
                                           {{"pasteboard-copy", "BM_CopyDocuments/min_time:2.000",
                                             "BM_DocumentJSONForm/min_time:2.000", "<=", 3.5}});
    // Closes while the application still exists; the static that holds the library is destroyed
    // only after main has returned.
    opened().library->close();
    return result;
}
