#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariantList>
#include <list>

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

// One SQLite connection of a store, with the store's functions registered, a cache of
// prepared statements and the mapping of engine failures onto StoreError: SQLITE_CORRUPT and
// SQLITE_NOTADB become problemsWithStore, everything else io. Not thread-safe: one call of
// the store at a time uses it.
class SqliteConnection
{
public:
    // Opens (creating when absent) the file; throws StoreError storeOpenFailed or
    // problemsWithStore.
    explicit SqliteConnection(const QString &path);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    sqlite3 *handle() const { return m_db; }

    // A prepared statement for `sql`, reset and with its bindings cleared, kept for reuse.
    sqlite3_stmt *prepare(const QString &sql);
    // Runs SQL without results (several statements allowed, no bindings).
    void execute(const QString &sql);
    // Runs one statement with bound storage values; returns sqlite3_changes().
    int run(const QString &sql, const QVariantList &bindings = {});
    // The first column of the first row, or an invalid QVariant.
    QVariant queryValue(const QString &sql, const QVariantList &bindings = {});

    // Throws the StoreError for an engine result code (with the engine's message).
    [[noreturn]] void fail(int code, const QString &what) const;
    // Checks a result code: passes SQLITE_OK, SQLITE_ROW and SQLITE_DONE, throws for others.
    int check(int code, const QString &what) const;
    // Steps a statement: true for a row, false when done; throws on failure.
    bool step(sqlite3_stmt *statement, const QString &what) const;

    void begin();
    void commit();
    void rollback() noexcept;

private:
    struct Cached
    {
        sqlite3_stmt *statement;
        std::list<QString>::iterator use;
    };
    static constexpr int cacheLimit = 96;

    sqlite3 *m_db = nullptr;
    QHash<QString, Cached> m_statements;
    std::list<QString> m_useOrder; // most recent first
};

} // namespace platform
