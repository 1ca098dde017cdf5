// Opening a library of 100,000 documents as a document: once with a current local database,
// once without one (the first sync round rebuilds it from the logs); each against reading the
// same transaction files through the storage layer alone, in the same run.
#include "Database/Storage/storage-system.h"
#include "Database/Sync/sync-state-files.h"
#include "Database/Sync/transaction-file.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/main-thread.h"
#include "Platform/Document/document-controller.h"
#include "Platform/Foundation/local-time.h"
#include "support/bench-home.h"
#include "support/bench-logs.h"
#include "support/bench-rebuilt-rows.h"
#include "support/ratio.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>

namespace {

constexpr int documents = 100000;
constexpr int linesPerTransaction = 100;
const QString writer = QStringLiteral("writerclient");

struct Logs
{
    QTemporaryDir root;
    QString folder;
    qint64 transactions = 0;
};

Logs &logs()
{
    static Logs made = [] {
        Logs l;
        l.folder = l.root.path() + QStringLiteral("/Bench.folvara-space");
        QDir().mkpath(l.folder);
        l.transactions = bench::writeBenchLogs(l.folder, writer, documents, 1, linesPerTransaction);
        return l;
    }();
    return made;
}

const QString workspace = QStringLiteral("bench");

void deleteLocalData()
{
    const QUrl url = QUrl::fromLocalFile(logs().folder);
    QDir(localLocationFolderUrl(workspace, url).toLocalFile()).removeRecursively();
}

// The rows the rebuild wrote, for the plain sqlite3 insert that shows how far the rebuild can
// come down at all; taken after it, outside every timing.
std::unique_ptr<bench::RebuiltRows> &rebuiltRows()
{
    static std::unique_ptr<bench::RebuiltRows> rows;
    return rows;
}

// The peak of the library's runs, before the reference rows are held.
double &libraryPeakMiB()
{
    static double peak = 0;
    return peak;
}

// Seconds of the floor's insert and of the reading reference, each timed as its benchmark.
double &floorInsertSeconds()
{
    static double seconds = 0;
    return seconds;
}
double &readingSeconds()
{
    static double seconds = 0;
    return seconds;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Opens the library as the application does and waits until it is ready; null on failure.
std::shared_ptr<QKFolvaraLibrary> openReady(platform::DocumentController &controller)
{
    std::shared_ptr<QKFolvaraLibrary> library;
    controller.openDocument(
        QUrl::fromLocalFile(logs().folder), false,
        [&](std::shared_ptr<platform::Document> document, bool, std::exception_ptr) {
            library = std::dynamic_pointer_cast<QKFolvaraLibrary>(document);
        });
    if (!library)
        return nullptr;
    if (!vqWaitWithEventLoop([&] { return library->libraryState() == LibraryState::ready; },
                             std::chrono::minutes(10)))
        return nullptr;
    return library;
}

platform::DocumentController &controller()
{
    static platform::DocumentController made(
        [](const QUrl &, const QString &) { return std::make_shared<QKFolvaraLibrary>(); });
    return made;
}

void openWithCurrentDatabase(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // One opening makes the database current and its close writes the status.
        deleteLocalData();
        if (const auto library = openReady(controller()))
            library->close();
        state.ResumeTiming();
        const auto library = openReady(controller());
        if (!library || library->count() != documents)
            state.SkipWithError("the library did not open with every document");
        state.PauseTiming();
        if (library)
            library->close();
        state.ResumeTiming();
    }
}

void openRebuildingTheDatabase(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        deleteLocalData();
        state.ResumeTiming();
        const auto library = openReady(controller());
        if (!library || library->count() != documents)
            state.SkipWithError("the rebuild did not make every document");
        state.PauseTiming();
        if (library)
            library->close();
        if (!rebuiltRows()) {
            // Before the reference rows are held, which the later rounds keep.
            libraryPeakMiB() = bench::peakMiB();
            const QUrl database = localDatabaseUrl(workspace, QUrl::fromLocalFile(logs().folder));
            rebuiltRows() = bench::readRebuiltRows(database.toLocalFile());
        }
        state.ResumeTiming();
    }
}

// No goal: what a plain sqlite3 insert of the rows the rebuild wrote costs, against the same
// reading reference. The rebuild cannot be cheaper than this.
void sqliteInsertOfTheRebuiltRows(benchmark::State &state)
{
    if (!rebuiltRows()) {
        state.SkipWithError("the rebuild did not run first");
        return;
    }
    QTemporaryDir folder;
    bench::benchmarkRebuiltRowsInsert(state, *rebuiltRows(),
                                      folder.path() + QStringLiteral("/floor.sqlite"),
                                      &floorInsertSeconds());
    rebuiltRows().reset();
}

// The reference: every transaction file read and parsed through the storage layer alone.
void readTransactionsWithStorage(benchmark::State &state)
{
    VqStorageSystem storage(QUrl::fromLocalFile(logs().folder));
    storage.setFileExtension(VqStorage::defaultFileExtension.toString());
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        qint64 lines = 0;
        for (qint64 index = 0; index < logs().transactions; ++index) {
            const auto stored = storage.readTransaction(writer, index);
            if (!stored)
                continue;
            lines += transactionParse(stored->content).lines.size();
        }
        const double took = secondsSince(start);
        if (readingSeconds() == 0 || took < readingSeconds())
            readingSeconds() = took; // the best of the rounds, as the goals take it
        if (lines != documents)
            state.SkipWithError("not every change line was read");
    }
}

} // namespace

int main(int argc, char **argv)
{
    platform::pinLocalTimeZoneFile(); // as the program's start does
    const bench::BenchHome home;
    QCoreApplication application(argc, argv); // the main context's thread
    logs();
    const auto once = [](benchmark::internal::Benchmark *b) {
        b->Iterations(1)->Unit(benchmark::kMillisecond);
    };
    bench::registerInTurns({{"openWithCurrentDatabase", openWithCurrentDatabase, once},
                            {"openRebuildingTheDatabase", openRebuildingTheDatabase, once},
                            {"readTransactionsWithStorage", readTransactionsWithStorage, once}});
    // After every rebuild: it inserts the rows the rebuilds wrote.
    once(
        benchmark::RegisterBenchmark("sqliteInsertOfTheRebuiltRows", sqliteInsertOfTheRebuiltRows));
    const int result
        = bench::runWithGoals(argc, argv,
                              {{"open-current", "openWithCurrentDatabase/iterations:1",
                                "readTransactionsWithStorage/iterations:1", "<=", 1.5},
                               {"open-rebuild", "openRebuildingTheDatabase/iterations:1",
                                "readTransactionsWithStorage/iterations:1", "<=", 3}});
    deleteLocalData(); // the folder of the logs goes with this run
    if (floorInsertSeconds() > 0 && readingSeconds() > 0)
        std::printf("open-rebuild floor: sqlite3 insert alone = %.2f× the reading\n",
                    floorInsertSeconds() / readingSeconds());
    std::printf("PEAK-MEMORY %.1f MiB\n",
                libraryPeakMiB() > 0 ? libraryPeakMiB() : bench::peakMiB());
    return result;
}
