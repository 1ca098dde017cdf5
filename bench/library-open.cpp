// Reopening a library of 100,000 documents through the application's shell until its window
// shows the content, against the raw work that reopening needs: the local database's count of
// documents and its asset keys read with sqlite3, and a walk of the library folder. And the
// cloud-drive check before the first sync alone against that walk.
#include "App/app-services.h"
#include "Database/Sync/sync-state-files.h"
#include "Library/cloud-download-scan.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Web2PDF/vq-web-to-pdf.h"
#include "Platform/Foundation/local-time.h"
#include "support/bench-home.h"
#include "support/bench-logs.h"
#include "support/library-window.h"
#include "support/offscreen-platform.h"
#include "support/ratio.h"

#include <QApplication>
#include <QDirIterator>
#include <QTemporaryDir>
#include <sqlite3.h>

namespace {

constexpr int documents = 100000;
const QString writer = QStringLiteral("writerclient");

struct Library
{
    QTemporaryDir root;
    QString folder;
};

Library &library()
{
    static Library made = [] {
        Library l;
        l.folder = l.root.path() + QStringLiteral("/Bench.folvara-space");
        QDir().mkpath(l.folder);
        bench::writeBenchLogs(l.folder, writer, documents, 1, 100);
        return l;
    }();
    return made;
}

bench::AppWindowShell &shell()
{
    static bench::AppWindowShell made(library().root.path() + QStringLiteral("/defaults.ini"));
    return made;
}

std::shared_ptr<QKFolvaraLibrary> openToContent()
{
    return bench::openLibraryWindow(shell(), library().folder);
}

void reopenToContent(benchmark::State &state)
{
    static const bool built = [] {
        // The first opening builds the local database; its close writes the status.
        const auto first = openToContent();
        if (first)
            first->close();
        return first != nullptr;
    }();
    if (!built) {
        state.SkipWithError("the first opening did not build the local database");
        return;
    }
    for (auto _ : state) {
        const auto opened = openToContent();
        if (!opened || opened->count() != documents)
            state.SkipWithError("the library did not open with every document");
        state.PauseTiming();
        if (opened)
            opened->close();
        state.ResumeTiming();
    }
}

qint64 walkFolder()
{
    qint64 files = 0;
    QDirIterator walk(library().folder, QDir::Files | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        walk.next();
        files += walk.fileInfo().size() >= 0 ? 1 : 0;
    }
    return files;
}

// The reference: what the opening must at least read.
void rawReads(benchmark::State &state)
{
    const QString database
        = localDatabaseUrl(QStringLiteral("bench"), QUrl::fromLocalFile(library().folder))
              .toLocalFile();
    for (auto _ : state) {
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(database.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr)
            != SQLITE_OK) {
            state.SkipWithError("no local database");
            sqlite3_close(db);
            break;
        }
        const char *entity = "(SELECT Z_ENT FROM Z_ENTITY WHERE Z_NAME = 'DocumentSchema')";
        qint64 count = 0;
        qint64 keys = 0;
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(
            db, (std::string("SELECT COUNT(*) FROM BaseSchema WHERE Z_ENT = ") + entity).c_str(),
            -1, &statement, nullptr);
        if (statement && sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
        sqlite3_prepare_v2(
            db,
            (std::string("SELECT uid, asset, assetOriginal FROM BaseSchema WHERE Z_ENT = ")
             + entity)
                .c_str(),
            -1, &statement, nullptr);
        while (statement && sqlite3_step(statement) == SQLITE_ROW)
            keys += sqlite3_column_bytes(statement, 0) > 0 ? 1 : 0;
        sqlite3_finalize(statement);
        sqlite3_close(db);
        benchmark::DoNotOptimize(walkFolder());
        if (count != documents || keys != documents)
            state.SkipWithError("the database does not hold every document");
    }
}

void cloudCheck(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(
            vqDirectoryNeedsICloudDownload(QUrl::fromLocalFile(library().folder)));
}
BENCHMARK(cloudCheck)->Iterations(5)->Unit(benchmark::kMillisecond);

void folderWalk(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(walkFolder());
}
BENCHMARK(folderWalk)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    platform::pinLocalTimeZoneFile(); // as the program's start does
    bench::useOffscreenPlatformByDefault();
    VqWebToPDF::prepareProcessEnvironment(); // the window's web views, as the program starts them
    const bench::BenchHome home;
    QApplication application(argc, argv);
    installAppServices();
    library();
    // One reopening against the reads a time, three times in turn, each counting with its best.
    bench::registerInTurns({{"reopenToContent", reopenToContent,
                             [](benchmark::internal::Benchmark *b) {
                                 b->Iterations(1)->Unit(benchmark::kMillisecond);
                             }},
                            {"rawReads", rawReads, [](benchmark::internal::Benchmark *b) {
                                 b->Iterations(3)->Unit(benchmark::kMillisecond);
                             }}});
    return bench::runWithGoals(
        argc, argv,
        {{"library-open", "reopenToContent/iterations:1", "rawReads/iterations:3", "<=", 3},
         {"cloud-check", "cloudCheck/iterations:5", "folderWalk/iterations:5", "<=", 1.5}});
}
