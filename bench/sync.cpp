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
#include "Platform/Store/persistent-store-coordinator.h"
#include "Platform/Store/store-sql-functions.h"
#include "support/bench-library.h"
#include "support/bench-logs.h"
#include "support/ratio.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sqlite3.h>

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

// What the rebuild left in its database, taken after it (untimed): the definition of every
// table it filled, with its indexes, as the store's schema made them, and every row it wrote.
struct RebuiltRows
{
    QList<QByteArray> schema; // CREATE TABLE and CREATE INDEX statements
    struct Table
    {
        QByteArray insert; // INSERT INTO … VALUES (?, …) over every column
        int columns = 0;
        std::vector<sqlite3_value *> values; // row by row, `columns` a row
    };
    std::vector<Table> tables;

    RebuiltRows() = default;
    RebuiltRows(const RebuiltRows &) = delete;
    RebuiltRows &operator=(const RebuiltRows &) = delete;
    ~RebuiltRows()
    {
        for (Table &table : tables) {
            for (sqlite3_value *value : table.values)
                sqlite3_value_free(value);
        }
    }
};

std::unique_ptr<RebuiltRows> &rebuiltRows()
{
    static std::unique_ptr<RebuiltRows> rows;
    return rows;
}

// The store's own bookkeeping tables are made when the database is opened, before the rebuild.
bool isStoreBookkeeping(const QByteArray &table)
{
    return table.startsWith("Z_") || table.startsWith("sqlite_");
}

std::unique_ptr<RebuiltRows> readRebuiltRows(const QString &path)
{
    auto rows = std::make_unique<RebuiltRows>();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *tables = nullptr;
    sqlite3_prepare_v2(db, "SELECT name, sql FROM sqlite_master WHERE type = 'table'", -1, &tables,
                       nullptr);
    while (sqlite3_step(tables) == SQLITE_ROW) {
        const QByteArray name(reinterpret_cast<const char *>(sqlite3_column_text(tables, 0)));
        if (isStoreBookkeeping(name))
            continue;
        RebuiltRows::Table table;
        sqlite3_stmt *select = nullptr;
        sqlite3_prepare_v2(db, "SELECT * FROM \"" + name + "\" ORDER BY rowid", -1, &select,
                           nullptr);
        table.columns = sqlite3_column_count(select);
        while (sqlite3_step(select) == SQLITE_ROW) {
            for (int c = 0; c < table.columns; ++c)
                table.values.push_back(sqlite3_value_dup(sqlite3_column_value(select, c)));
        }
        sqlite3_finalize(select);
        if (table.values.empty())
            continue;
        rows->schema.append(reinterpret_cast<const char *>(sqlite3_column_text(tables, 1)));
        QByteArray placeholders = "?";
        for (int c = 1; c < table.columns; ++c)
            placeholders += ",?";
        table.insert = "INSERT INTO \"" + name + "\" VALUES (" + placeholders + ")";
        sqlite3_stmt *indexes = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ?"
                           " AND sql IS NOT NULL",
                           -1, &indexes, nullptr);
        sqlite3_bind_text(indexes, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(indexes) == SQLITE_ROW)
            rows->schema.append(reinterpret_cast<const char *>(sqlite3_column_text(indexes, 0)));
        sqlite3_finalize(indexes);
        rows->tables.push_back(std::move(table));
    }
    sqlite3_finalize(tables);
    sqlite3_close(db);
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
        platform::FetchRequest count(QStringLiteral("DocumentSchema"));
        if (main->count(count) != documents)
            state.SkipWithError("not every document was built");
        for (const auto &store : main->persistentStoreCoordinator()->persistentStores())
            main->persistentStoreCoordinator()->removePersistentStore(store);
        if (!rebuiltRows())
            rebuiltRows() = readRebuiltRows(database.toLocalFile());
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
BENCHMARK(rebuildFromLogs)->Iterations(1)->Unit(benchmark::kMillisecond);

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
    const RebuiltRows &rows = *rebuiltRows();
    QTemporaryDir folder;
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = folder.path() + QStringLiteral("/hand.sqlite");
        QFile::remove(path);
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(path).constData(), &db);
        // The decimal columns' collation is named in the table definition.
        platform::registerStoreFunctions(db);
        sqlite3_exec(db,
                     "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;"
                     " PRAGMA cache_size = -16384; PRAGMA temp_store = MEMORY;",
                     nullptr, nullptr, nullptr);
        for (const QByteArray &statement : rows.schema) {
            if (sqlite3_exec(db, statement.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
                state.SkipWithError("the store's schema did not apply");
                sqlite3_close(db);
                return;
            }
        }
        state.ResumeTiming();

        std::string failure;
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (const RebuiltRows::Table &table : rows.tables) {
            sqlite3_stmt *insert = nullptr;
            sqlite3_prepare_v2(db, table.insert.constData(), -1, &insert, nullptr);
            for (std::size_t row = 0; row < table.values.size(); row += table.columns) {
                for (int c = 0; c < table.columns; ++c)
                    sqlite3_bind_value(insert, c + 1, table.values[row + std::size_t(c)]);
                if (sqlite3_step(insert) != SQLITE_DONE && failure.empty())
                    failure = sqlite3_errmsg(db);
                sqlite3_reset(insert);
            }
            sqlite3_finalize(insert);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);

        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
        if (!failure.empty()) {
            state.SkipWithError(("a row was refused: " + failure).c_str());
            break;
        }
    }
}
BENCHMARK(handWrittenInsert)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv); // the main context's thread
    return bench::runWithGoals(
        argc, argv,
        {{"sync", "rebuildFromLogs/iterations:1", "handWrittenInsert/iterations:1", "<=", 3}});
}
