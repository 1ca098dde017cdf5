#pragma once

#include "Platform/Store/store-sql-functions.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace bench {

// What a rebuild left in its database, taken after it (untimed): the definition of every
// table it filled, with its indexes, as the store's schema made them, and every row it wrote.
// The reference jobs insert exactly these rows with plain sqlite3.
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

// The store's own bookkeeping tables are made when the database is opened, before the rebuild.
inline bool isStoreBookkeeping(const QByteArray &table)
{
    return table.startsWith("Z_") || table.startsWith("sqlite_");
}

inline std::unique_ptr<RebuiltRows> readRebuiltRows(const QString &path)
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

// A new database at `path` with the rows' tables and indexes (from the store's own schema),
// the store's decimal collation and its journal settings: the untimed set-up of a reference
// insert. Null when the schema does not apply.
inline sqlite3 *openReferenceDatabase(const RebuiltRows &rows, const QString &path)
{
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
            sqlite3_close(db);
            return nullptr;
        }
    }
    return db;
}

// The timed part: every row in one transaction through one prepared statement per table.
// Answers the first refusal's message, empty when every row went in.
inline std::string insertRebuiltRows(sqlite3 *db, const RebuiltRows &rows)
{
    std::string failure;
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (const RebuiltRows::Table &table : rows.tables) {
        sqlite3_stmt *insert = nullptr;
        sqlite3_prepare_v2(db, table.insert.constData(), -1, &insert, nullptr);
        for (std::size_t row = 0; row < table.values.size(); row += std::size_t(table.columns)) {
            for (int c = 0; c < table.columns; ++c)
                sqlite3_bind_value(insert, c + 1, table.values[row + std::size_t(c)]);
            if (sqlite3_step(insert) != SQLITE_DONE && failure.empty())
                failure = sqlite3_errmsg(db);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    return failure;
}

// A reference benchmark's loop: each iteration makes a new database at `path` (untimed) and
// inserts the rows (timed). `seconds`, when given, takes the last insert's time.
inline void benchmarkRebuiltRowsInsert(benchmark::State &state, const RebuiltRows &rows,
                                       const QString &path, double *seconds = nullptr)
{
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3 *db = openReferenceDatabase(rows, path);
        if (!db) {
            state.SkipWithError("the store's schema did not apply");
            return;
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const std::string failure = insertRebuiltRows(db, rows);
        if (seconds)
            *seconds
                = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
        if (!failure.empty()) {
            state.SkipWithError(("a row was refused: " + failure).c_str());
            return;
        }
    }
}

} // namespace bench
