// A long OR of comparisons (a search for many uids written out term by term), read, translated
// to SQL and run against a table of documents, at 50,000 terms and at 5,000: the work must grow
// linearly with the chain, so the ratio of the two stays near 10 (a quadratic translation gave
// 100).
#include "Platform/Store/predicate-sql.h"
#include "Platform/Store/predicate.h"
#include "Platform/Store/store-sql-functions.h"
#include "Platform/Store/store-value-codec.h"
#include "support/ratio.h"

#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>

namespace {

using namespace platform;

constexpr int longChain = 50000;
constexpr int shortChain = 5000;
constexpr int rows = 200;

void check(int rc, sqlite3 *db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

// An in-memory table of documents with a uid each, and the store's functions.
struct Table
{
    Table()
    {
        check(sqlite3_open(":memory:", &db), db);
        check(registerStoreFunctions(db), db);
        check(sqlite3_exec(db, "CREATE TABLE t (id INTEGER PRIMARY KEY, uid TEXT)", nullptr,
                           nullptr, nullptr),
              db);
        for (int i = 0; i < rows; ++i) {
            const QByteArray insert
                = QStringLiteral("INSERT INTO t (uid) VALUES ('doc%1')").arg(i).toUtf8();
            check(sqlite3_exec(db, insert.constData(), nullptr, nullptr, nullptr), db);
        }
    }
    ~Table() { sqlite3_close(db); }

    int count(const SqlFragment &where) const
    {
        const QByteArray sql
            = (QStringLiteral("SELECT count(*) FROM t WHERE ") + where.sql).toUtf8();
        sqlite3_stmt *statement = nullptr;
        check(sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &statement, nullptr), db);
        check(bindStorageValues(statement, where.bindings), db);
        check(sqlite3_step(statement), db);
        const int found = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
        return found;
    }

    sqlite3 *db = nullptr;
};

std::optional<SqlColumn> resolve(QStringView keyPath)
{
    if (keyPath == u"uid")
        return SqlColumn {QStringLiteral("uid"), AttributeType::text, false, QString()};
    return std::nullopt;
}

// "uid == %@ OR uid == %@ …" with uids of which the last matches one row.
struct Chain
{
    explicit Chain(int terms)
    {
        QStringList parts;
        for (int i = 0; i < terms; ++i) {
            parts.append(QStringLiteral("uid == %@"));
            arguments.append(QStringLiteral("missing%1").arg(i));
        }
        arguments.last() = QStringLiteral("doc7");
        format = parts.join(QStringLiteral(" OR "));
    }
    QString format;
    QVariantList arguments;
};

void runChain(benchmark::State &state, int terms)
{
    const Table table;
    const Chain chain(terms);
    int found = 0;
    for (auto _ : state) {
        const Predicate predicate = Predicate::fromFormat(chain.format, chain.arguments);
        found = table.count(sqlForPredicate(predicate, resolve));
        benchmark::DoNotOptimize(found);
    }
    if (found != 1)
        state.SkipWithError("the chain found the wrong rows");
    state.counters["terms"] = terms;
}

void BM_OrChainLong(benchmark::State &state)
{
    runChain(state, longChain);
}

void BM_OrChainShort(benchmark::State &state)
{
    runChain(state, shortChain);
}

BENCHMARK(BM_OrChainLong)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrChainShort)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Ten times the terms: linear work is about 10 times the time, quadratic 100 times.
    return bench::runWithGoals(
        argc, argv, {{"predicate-or-chain-growth", "BM_OrChainLong", "BM_OrChainShort", "<=", 20}});
}
