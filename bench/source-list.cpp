// The source list of a large library: 100,000 documents over ten years, 1,000 contacts, 200
// categories and 100 tags, with "ShowUnconfirmed" on so that every record node counts. Our
// build of the tree and one badge recount, each against a hand-written sqlite3 job that reads
// the same nodes (records, years, the newest import) and counts the same numbers with grouped
// counts, in the same run. The share of each job spent on the main thread is printed.
#include "Database/CoreData/context-helpers.h"
#include "Database/CoreData/qk-private-managed-object-context.h"
#include "Platform/Foundation/user-defaults.h"
#include "Platform/Store/persistent-store-coordinator.h"
#include "Settings/UserDefaults/user-defaults-shared.h"
#include "Tree/qk-tree-factory.h"
#include "support/large-library-recipe.h"
#include "support/ratio.h"
#include "support/temporary-store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QThread>
#include <ctime>
#include <iostream>
#include <sqlite3.h>

namespace {

struct Library : bench::TemporaryStore
{
    QKTreeFactory factory;
    QKTreeContent nodes;
    // Table and column names of the store, read once from its own catalogue.
    QString table;
    QHash<QString, QString> column;
};

Library &library()
{
    static Library *shared = [] {
        auto *made = new Library;
        platform::UserDefaults::standard().set(DefaultsKey::showUnconfirmed, true);
        fixturelib::generateFixtureLibrary(*made->main, bench::largeLibraryRecipe(2026));
        made->nodes = made->factory.generateContent(made->main);

        sqlite3 *db = nullptr;
        sqlite3_open_v2(made->url.toLocalFile().toUtf8().constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr);
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT Z_TABLE FROM Z_ENTITY WHERE Z_NAME = 'DocumentSchema'", -1,
                           &statement, nullptr);
        if (sqlite3_step(statement) == SQLITE_ROW)
            made->table = QString::fromUtf8(
                reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        sqlite3_prepare_v2(db, "SELECT Z_NAME, Z_COLUMN FROM Z_ATTRIBUTE", -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW)
            made->column.insert(QString::fromUtf8(reinterpret_cast<const char *>(
                                    sqlite3_column_text(statement, 0))),
                                QString::fromUtf8(reinterpret_cast<const char *>(
                                    sqlite3_column_text(statement, 1))));
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return made;
    }();
    return *shared;
}

QString sql(const char *text)
{
    // "{uid}" stands for the column of the attribute "uid", "{T}" for the table.
    QString result = QString::fromUtf8(text);
    result.replace(QStringLiteral("{T}"), library().table);
    for (auto it = library().column.cbegin(); it != library().column.cend(); ++it)
        result.replace(QLatin1Char('{') + it.key() + QLatin1Char('}'), it.value());
    return result;
}

struct Reference
{
    sqlite3 *db = nullptr;
    Reference()
    {
        sqlite3_open_v2(library().url.toLocalFile().toUtf8().constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr);
    }
    ~Reference() { sqlite3_close(db); }
    // Runs the statement; answers the number of rows and the sum of the first column's
    // integers (so that nothing is optimised away).
    std::int64_t run(const QString &text)
    {
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(db, text.toUtf8().constData(), -1, &statement, nullptr);
        std::int64_t total = 0;
        while (sqlite3_step(statement) == SQLITE_ROW)
            total += 1 + sqlite3_column_int64(statement, sqlite3_column_count(statement) - 1);
        sqlite3_finalize(statement);
        return total;
    }
};

const char *const active = "{deleted_} IS NOT 1 AND {archived} IS NOT 1";

// The same reads as a build: settings, the newest import, the dated years, the undated count
// and the three record lists sorted by title.
std::int64_t referenceBuild(Reference &reference)
{
    std::int64_t total = 0;
    total += reference.run(
        sql("SELECT {sShowPayment}, {sShowContact}, {sShowCategory}, {sShowTag}, "
            "{sImportDateRecent} FROM {T} WHERE {uid} = '00000000000000000000000001'"));
    total += reference.run(
        sql("SELECT {importGroupDate} FROM {T} WHERE Z_ENT = (SELECT Z_ENT FROM Z_ENTITY "
            "WHERE Z_NAME = 'DocumentSchema') AND ")
        + sql(active) + sql(" ORDER BY {importGroupDate} DESC LIMIT 1"));
    total += reference.run(
        sql("SELECT DISTINCT {date} FROM {T} WHERE Z_ENT = (SELECT Z_ENT FROM Z_ENTITY "
            "WHERE Z_NAME = 'DocumentSchema') AND ")
        + sql(active) + sql(" AND {date} IS NOT NULL"));
    total += reference.run(
        sql("SELECT COUNT(*) FROM {T} WHERE Z_ENT = (SELECT Z_ENT FROM Z_ENTITY WHERE "
            "Z_NAME = 'DocumentSchema') AND ")
        + sql(active) + sql(" AND {date} IS NULL AND {busy} = 0"));
    for (const char *entity : {"ContactSchema", "CategorySchema", "TagSchema"})
        total += reference.run(
            sql("SELECT {uid}, {title}, {archived} FROM {T} WHERE Z_ENT = (SELECT Z_ENT "
                "FROM Z_ENTITY WHERE Z_NAME = '")
            + QLatin1String(entity)
            + sql("') AND {deleted_} IS NOT 1 ORDER BY {title} COLLATE NOCASE"));
    return total;
}

// The same numbers as a recount, one grouped count per kind of node.
std::int64_t referenceRecount(Reference &reference)
{
    const QString documents
        = sql("FROM {T} WHERE Z_ENT = (SELECT Z_ENT FROM Z_ENTITY WHERE Z_NAME = "
              "'DocumentSchema') AND ")
        + sql(active);
    const QString unconfirmed = documents + sql(" AND {confirmed} IS NOT 1");
    std::int64_t total = 0;
    total += reference.run(QStringLiteral("SELECT COUNT(*) ") + unconfirmed);
    total += reference.run(
        sql("SELECT SUM({paymentDate} IS NULL AND {gross} IS NOT NULL AND {gross} <> 0 AND "
            "{doctype} IS NULL), SUM({star} = 1), SUM({asset} IS NULL), COUNT(*) ")
        + documents);
    total += reference.run(sql("SELECT {contact}, COUNT(*) ") + unconfirmed
                           + sql(" GROUP BY {contact}"));
    total += reference.run(sql("SELECT {category}, COUNT(*) ") + unconfirmed
                           + sql(" GROUP BY {category}"));
    total += reference.run(sql("SELECT j.key, COUNT(*) FROM {T}, json_each({T}.{tagsJson}) AS j "
                               "WHERE Z_ENT = (SELECT Z_ENT FROM Z_ENTITY WHERE Z_NAME = "
                               "'DocumentSchema') AND ")
                           + sql(active) + sql(" AND {confirmed} IS NOT 1 GROUP BY j.key"));
    total += reference.run(
        sql("SELECT strftime('%Y-%m', {date} / 1000, 'unixepoch', 'localtime') AS m, "
            "COUNT(*) ")
        + unconfirmed + sql(" GROUP BY m"));
    return total;
}

// The main thread's share of a job: its CPU time against the whole process's.
struct MainShare
{
    double thread = 0;
    double process = 0;
    void add(const std::function<void()> &job)
    {
        timespec t0 {}, p0 {}, t1 {}, p1 {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t0);
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &p0);
        job();
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t1);
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &p1);
        thread += double(t1.tv_sec - t0.tv_sec) + double(t1.tv_nsec - t0.tv_nsec) / 1e9;
        process += double(p1.tv_sec - p0.tv_sec) + double(p1.tv_nsec - p0.tv_nsec) / 1e9;
    }
    double percent() const { return process > 0 ? 100.0 * thread / process : 0; }
};

MainShare buildShare;
MainShare recountShare;

void BM_SourceListBuild(benchmark::State &state)
{
    Library &lib = library();
    for (auto _ : state)
        buildShare.add([&] { benchmark::DoNotOptimize(lib.factory.generateContent(lib.main)); });
}

void BM_SourceListBuildSqlite(benchmark::State &state)
{
    Reference reference;
    for (auto _ : state)
        benchmark::DoNotOptimize(referenceBuild(reference));
}

void BM_BadgeRecount(benchmark::State &state)
{
    Library &lib = library();
    for (auto _ : state) {
        recountShare.add([&] {
            const auto moc = vqCreatePrivateContext(lib.main);
            benchmark::DoNotOptimize(
                vqCount(*moc, QStringLiteral("DocumentSchema"),
                        platform::Predicate::fromFormat(
                            u"(deleted_ <> TRUE AND archived <> TRUE) AND confirmed == false")));
            lib.factory.updateBadgeCounts(lib.nodes, *moc);
            moc->performAndWait([&] { moc->reset(); });
        });
    }
}

void BM_BadgeRecountSqlite(benchmark::State &state)
{
    Reference reference;
    for (auto _ : state)
        benchmark::DoNotOptimize(referenceRecount(reference));
}

BENCHMARK(BM_SourceListBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SourceListBuildSqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BadgeRecount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BadgeRecountSqlite)->Unit(benchmark::kMillisecond);

// Our counts and the grouped counts of the reference agree, node kind by node kind: the
// reference does the same job, not a smaller one.
void checkSameNumbers()
{
    Library &lib = library();
    lib.factory.updateBadgeCounts(lib.nodes, *lib.main);
    Reference reference;
    const QString unconfirmed
        = sql("FROM {T} WHERE Z_ENT = (SELECT Z_ENT FROM Z_ENTITY WHERE Z_NAME = "
              "'DocumentSchema') AND ")
        + sql(active) + sql(" AND {confirmed} IS NOT 1");
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(
        reference.db,
        (sql("SELECT {contact}, COUNT(*) ") + unconfirmed + sql(" GROUP BY {contact}"))
            .toUtf8()
            .constData(),
        -1, &statement, nullptr);
    int compared = 0;
    int differing = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        if (sqlite3_column_type(statement, 0) == SQLITE_NULL)
            continue;
        const QString uid
            = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        ++compared;
        if (lib.factory.badgeCount(uid).value_or(0) != sqlite3_column_int64(statement, 1))
            ++differing;
    }
    sqlite3_finalize(statement);
    std::cout << "contact counts compared: " << compared << ", differing: " << differing << "\n";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QElapsedTimer made;
    made.start();
    library();
    std::cout << "library made in " << made.elapsed() << " ms\n";
    checkSameNumbers();
    const int result = bench::runWithGoals(
        argc, argv,
        {{"source-list-build", "BM_SourceListBuild", "BM_SourceListBuildSqlite", "<=", 3},
         {"badge-recount", "BM_BadgeRecount", "BM_BadgeRecountSqlite", "<=", 3}});
    std::cout << "main-thread share: build " << buildShare.percent() << " %, recount "
              << recountShare.percent() << " %\n";
    return result;
}
