// A library rebuilt from its transaction logs: 100,000 documents written by another machine as
// 300,000 change lines (each made, then edited twice) in transactions of 100 lines, read,
// applied and saved by a fresh build; against a hand-written sqlite3 insert of the rows that
// rebuild wrote, in the same run.
#include "Database/CoreData/core-data-stack.h"
#include "Database/Storage/numbered-file-path.h"
#include "Database/Storage/storage-file-coordinator.h"
#include "Database/Storage/storage-system.h"
#include "Database/Storage/sync-presenter.h"
#include "Database/Sync/sync-manager.h"
#include "Database/Sync/sync-state-files.h"
#include "Database/Sync/transaction-file.h"
#include "Platform/Foundation/bundle.h"
#include "Platform/Foundation/local-time.h"
#include "Platform/Store/persistent-store-coordinator.h"
#include "support/bench-home.h"
#include "support/bench-library.h"
#include "support/bench-logs.h"
#include "support/bench-rebuilt-rows.h"
#include "support/ratio.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>

namespace {

constexpr int documents = 100000;
constexpr int linesPerTransaction = 100;
const QString writer = QStringLiteral("writerclient");

// The library of the other machine: info file and its chain.
void writeLogs(const QString &folder)
{
    bench::writeBenchLogs(folder, writer, documents, 3, linesPerTransaction);
}

QTemporaryDir &logsFolder()
{
    static QTemporaryDir folder;
    static const bool written = (writeLogs(folder.path()), true);
    (void)written;
    return folder;
}

// The peak of the first rebuild, taken before the reference rows are held.
double &rebuildPeakMiB()
{
    static double peak = 0;
    return peak;
}

std::unique_ptr<bench::RebuiltRows> &rebuiltRows()
{
    static std::unique_ptr<bench::RebuiltRows> rows;
    return rows;
}

void rebuildFromLogs(benchmark::State &state)
{
    const QString folder = logsFolder().path();
    for (auto _ : state) {
        state.PauseTiming();
        auto library = std::make_shared<BenchLibrary>(folder);
        library->open(std::nullopt, true);
        const auto &manager = library->manager();
        const QUrl database = localDatabaseUrl(manager->config().workspaceId, *library->fileURL());
        const QUrl localFolder
            = localLocationFolderUrl(manager->config().workspaceId, *library->fileURL());
        auto main = vqSetupCoreDataStack(database, platform::Bundle::mainBundle(), nullptr);
        auto moc = platform::ManagedObjectContext::create(
            platform::ManagedObjectContext::ConcurrencyType::privateQueue);
        moc->setParentContext(main);
        moc->setOrigin(vqSyncRemoteOrigin);
        state.ResumeTiming();

        if (!manager->applyRemoteChangesAndSave(moc))
            state.SkipWithError("the rebuild did not save");

        state.PauseTiming();
        // Only the first run's peak is the rebuild's own: later runs start with the reference
        // rows held.
        if (!rebuiltRows())
            rebuildPeakMiB() = bench::peakMiB();
        platform::FetchRequest count(QStringLiteral("DocumentSchema"));
        if (main->count(count) != documents)
            state.SkipWithError("not every document was built");
        for (const auto &store : main->persistentStoreCoordinator()->persistentStores())
            main->persistentStoreCoordinator()->removePersistentStore(store);
        if (!rebuiltRows())
            rebuiltRows() = bench::readRebuiltRows(database.toLocalFile());
        // The library's caches are freed here, like the reference's connection, outside the
        // rebuild.
        moc.reset();
        main.reset();
        library.reset();
        // Each run's logs are in a new folder, so its per-machine data would never be used again.
        QDir(localFolder.toLocalFile()).removeRecursively();
        state.ResumeTiming();
    }
}

// The reference inserts exactly the rows the rebuild wrote: the same tables and indexes (from
// the store's own schema), the same column values, in one transaction through one prepared
// statement per table, with the store's journal settings. Anything less (fewer columns, fewer
// indexes) would measure another job than the one the store does.
void handWrittenInsert(benchmark::State &state)
{
    if (!rebuiltRows()) {
        state.SkipWithError("the rebuild did not run first");
        return;
    }
    QTemporaryDir folder;
    bench::benchmarkRebuiltRowsInsert(state, *rebuiltRows(),
                                      folder.path() + QStringLiteral("/hand.sqlite"));
}

} // namespace

int main(int argc, char **argv)
{
    platform::pinLocalTimeZoneFile(); // as the program's start does
    const bench::BenchHome home;
    QCoreApplication application(argc, argv); // the main context's thread
    const auto once = [](benchmark::internal::Benchmark *b) {
        b->Iterations(1)->Unit(benchmark::kMillisecond);
    };
    bench::registerInTurns({{"rebuildFromLogs", rebuildFromLogs, once},
                            {"handWrittenInsert", handWrittenInsert, once}});
    const int result = bench::runWithGoals(
        argc, argv,
        {{"sync", "rebuildFromLogs/iterations:1", "handWrittenInsert/iterations:1", "<=", 3}});
    std::printf("PEAK-MEMORY %.1f MiB\n", rebuildPeakMiB());
    return result;
}
