// A library rebuilt from its transaction logs: 100,000 documents written by another machine as
// 300,000 change lines (each made, then edited twice) in transactions of 100 lines, read,
// applied and saved by a fresh build; against a hand-written sqlite3 insert of the same
// 100,000 rows, in the same run.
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
#include "support/bench-library.h"
#include "support/bench-logs.h"
#include "support/ratio.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <sqlite3.h>

namespace {

constexpr int documents = 100000;
constexpr int linesPerTransaction = 100;
const QString writer = QStringLiteral("writerclient");

QString uidOf(int n)
{
    return bench::benchDocumentUid(n);
}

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

void rebuildFromLogs(benchmark::State &state)
{
    const QString folder = logsFolder().path();
    for (auto _ : state) {
        state.PauseTiming();
        const auto library = std::make_shared<BenchLibrary>(folder);
        library->open(std::nullopt, true);
        const auto &manager = library->manager();
        const auto main = vqSetupCoreDataStack(
            localDatabaseUrl(manager->config().workspaceId, *library->fileURL()),
            platform::Bundle::mainBundle(), nullptr);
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
        state.ResumeTiming();
    }
}
BENCHMARK(rebuildFromLogs)->Iterations(1)->Unit(benchmark::kMillisecond);

void handWrittenInsert(benchmark::State &state)
{
    QTemporaryDir folder;
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = folder.path() + QStringLiteral("/hand.sqlite");
        QFile::remove(path);
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(path).constData(), &db);
        sqlite3_exec(db,
                     "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;"
                     "CREATE TABLE doc (pk INTEGER PRIMARY KEY, uid TEXT, title TEXT, notes TEXT,"
                     " amount TEXT, date INTEGER, dateCreated INTEGER, deleted_ INTEGER,"
                     " syncTime_ INTEGER, syncHistory_ BLOB);"
                     "CREATE INDEX doc_uid ON doc (uid);",
                     nullptr, nullptr, nullptr);
        state.ResumeTiming();

        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt *insert = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO doc (uid, title, notes, amount, date, dateCreated, "
                           "deleted_, syncTime_, syncHistory_) VALUES (?,?,?,?,?,?,?,?,?)",
                           -1, &insert, nullptr);
        const QByteArray history
            = R"({"amount":2,"date":2,"dateCreated":1,"deleted_":1,"notes":3,"title":1})";
        for (int n = 0; n < documents; ++n) {
            const QByteArray uid = uidOf(n).toUtf8();
            const QByteArray title = QStringLiteral("Invoice %1").arg(n).toUtf8();
            const QByteArray notes = QStringLiteral("edited %1").arg(n).toUtf8();
            const QByteArray amount = QByteArray::number(n);
            sqlite3_bind_text(insert, 1, uid.constData(), int(uid.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, title.constData(), int(title.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, notes.constData(), int(notes.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 4, amount.constData(), int(amount.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 5, 1'704'067'200'000);
            sqlite3_bind_int64(insert, 6, (1'600'000'000LL + n) * 1000);
            sqlite3_bind_int64(insert, 7, 0);
            sqlite3_bind_int64(insert, 8, 3);
            sqlite3_bind_blob(insert, 9, history.constData(), int(history.size()),
                              SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);

        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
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
