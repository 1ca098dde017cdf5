// "GET_/all" of the web-app views: the JSON array of 100,000 documents as the route builds it
// (fetch through the object store, the record JSON form of each, the canonical writer), against
// the raw rows of the same SQLite file written by the same canonical writer.
#include "Database/Schema/document-schema.h"
#include "Libs/Extensions/json-writer.h"
#include "Platform/Foundation/decimal.h"
#include "Platform/Store/managed-object-context.h"
#include "Web/Vue/Plugins/webview-plugin-items.h"
#include "support/bench-sqlite.h"
#include "support/ratio.h"
#include "support/temporary-store.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimeZone>
#include <memory>
#include <sqlite3.h>
#include <string>

namespace {

// rawRows writes every row of its table, so this is also how many objects both sides turn into
// JSON in each iteration.
constexpr int documentCount = 100000;

bench::TemporaryStore &library()
{
    // Built on the first call and kept until the process ends, so webAll and rawRows read the same
    // file and whichever runs first pays for the filling, outside its timed loop.
    static bench::TemporaryStore *made = [] {
        auto *lib = new bench::TemporaryStore(QStringLiteral("data/database-18.sqlite"));
        for (int n = 0; n < documentCount; ++n) {
            auto doc = vqInsertRecord<DocumentSchema>(
                *lib->main, std::nullopt, QStringLiteral("Invoice %1 Bürobedarf").arg(n));
            // With 100,000 documents the remainder is n itself, so each amount is different: n =
            // 1234 gives 1234.95.
            doc->setAmount(platform::Decimal::fromLeadingNumber(QString::number(n % 100000)
                                                                + QStringLiteral(".95")));
            doc->setContact(QStringLiteral("contact-%1").arg(n % 50));
            doc->setCategory(QStringLiteral("category-%1").arg(n % 12));
            // The day stays within 1 to 28, so every month gives a valid date: n = 100 becomes 17
            // May 2024, 12:00 UTC. Month and day together repeat after 84 documents.
            doc->setDate(QDateTime(QDate(2020 + n % 6, 1 + n % 12, 1 + n % 28), QTime(12, 0),
                                   QTimeZone::utc()));
            doc->setCredit(n % 7 == 0);
        }
        // The save has to come before the reset and before rawRows, which opens the file through
        // its own connection and sees only committed rows.
        lib->main->save();
        lib->main->reset();
        return lib;
    }();
    return *made;
}

void webAll(benchmark::State &state)
{
    bench::TemporaryStore &lib = library();
    std::size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        lib.main->reset(); // every request reads the store, as a fresh page does
        state.ResumeTiming();
        const std::optional<QByteArray> body
            = PluginBridge::recordsBody(*lib.main, QStringLiteral("(deleted_ <> TRUE)"), {});
        // A missing body counts as 0 bytes, which then shows in the "bytes" counter.
        bytes = body ? body->size() : 0;
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = double(bytes);
}

// Every row of the records' table as a map of column to value, through the same writer.
void rawRows(benchmark::State &state)
{
    bench::TemporaryStore &lib = library();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(lib.url.toLocalFile().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const std::string table = bench::largestTable(db);
    const std::string sql = "SELECT * FROM \"" + table + "\"";
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Prepared and finalized inside the loop, so each iteration pays for its own statement, as
        // a separate request would.
        sqlite3_stmt *rows = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &rows, nullptr);
        const int columns = sqlite3_column_count(rows);
        QStringList names;
        for (int c = 0; c < columns; ++c)
            names.append(QString::fromUtf8(sqlite3_column_name(rows, c)));
        std::string out = "[";
        bool first = true;
        while (sqlite3_step(rows) == SQLITE_ROW) {
            // A new map for each row, so a column that is NULL here cannot keep the value of the
            // row before. The map sorts its keys, so the JSON follows column names, not table
            // order.
            QVariantMap row;
            for (int c = 0; c < columns; ++c) {
                // SQLite keeps a type per value, not per column, so it is asked for in every row,
                // and before the value is read, since a conversion would make the answer
                // undefined.
                switch (sqlite3_column_type(rows, c)) {
                case SQLITE_INTEGER:
                    row.insert(names.at(c), qint64(sqlite3_column_int64(rows, c)));
                    break;
                case SQLITE_FLOAT:
                    row.insert(names.at(c), sqlite3_column_double(rows, c));
                    break;
                case SQLITE_TEXT:
                    // The text belongs to the statement and is valid only until the next step;
                    // fromUtf8 makes the copy that the row keeps.
                    row.insert(names.at(c),
                               QString::fromUtf8(
                                   reinterpret_cast<const char *>(sqlite3_column_text(rows, c))));
                    break;
                case SQLITE_BLOB:
                    row.insert(names.at(c),
                               QByteArray(static_cast<const char *>(sqlite3_column_blob(rows, c)),
                                          sqlite3_column_bytes(rows, c)));
                    break;
                // NULL ends here: its key is left out of the object.
                default:
                    break;
                }
            }
            // The comma goes before every row but the first, so no rows give "[]" and two give
            // "[{...},{...}]".
            if (!first)
                out.push_back(',');
            first = false;
            vqJSONAppend(out, row, true);
        }
        out.push_back(']');
        sqlite3_finalize(rows);
        bytes = out.size();
        benchmark::DoNotOptimize(bytes);
    }
    sqlite3_close(db);
    state.counters["bytes"] = double(bytes);
}

// The goal in main finds the runs by these names plus the "/iterations:3" that Iterations(3) adds;
// change them together.
BENCHMARK(webAll)->Name("web-all")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(rawRows)->Name("raw-rows")->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // If raw-rows takes 500 ms, web-all may take up to 1000 ms.
    return bench::runWithGoals(
        argc, argv, {{"web-all", "web-all/iterations:3", "raw-rows/iterations:3", "<=", 2.0}});
}
