/*
 * Owns one SQLite handle and a cache of prepared statements, and turns SQLite's result codes into
 * StoreError. run and queryValue follow the same path: prepare finds or compiles the statement,
 * the values are bound, step runs it, and a reset ends the run so that it holds no lock while it
 * waits in the cache. execute and rollback go round the cache with sqlite3_exec. Errors that mean
 * a damaged file get a code of their own, apart from ordinary failures.
 */
#include "Platform/Store/sqlite-connection.h"

#include "Platform/Store/store-error.h"
#include "Platform/Store/store-sql-functions.h"
#include "Platform/Store/store-value-codec.h"

#include <QFile>
#include <sqlite3.h>

namespace platform {

namespace {
// Extended codes carry the primary one in their low byte: SQLITE_CORRUPT_VTAB is 267, and 267 &
// 0xff is 11, SQLITE_CORRUPT.
bool isDamage(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// SQLite counts every allocation it makes under one process-wide lock unless told not to;
// nothing here reads those counts. It only takes before SQLite's first use in the process
// (afterwards SQLite refuses it and keeps counting, which is harmless).
void configureSqliteOnce()
{
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)configured;
}
} // namespace

// With SQLITE_OPEN_NOMUTEX the handle has no lock of its own, so two threads must not use one
// connection at the same time. A throw from here skips the destructor, which is why each failure
// closes the handle itself.
SqliteConnection::SqliteConnection(const QString &path)
{
    configureSqliteOnce();
    const QByteArray file = QFile::encodeName(path);
    const int rc = sqlite3_open_v2(file.constData(), &m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually gives a handle even when opening fails. Its message must be copied before
        // the close; without a handle only the general text for the code is left.
        const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db))
                                     : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(m_db);
        m_db = nullptr;
        throw StoreError(isDamage(rc) ? StoreError::Code::problemsWithStore
                                      : StoreError::Code::storeOpenFailed,
                         QStringLiteral("Cannot open the store %1: %2").arg(path, message));
    }
    sqlite3_extended_result_codes(m_db, 1);
    // Waits up to 5000 milliseconds for another connection's lock before a call gives up with
    // SQLITE_BUSY.
    sqlite3_busy_timeout(m_db, 5000);
    if (registerStoreFunctions(m_db) != SQLITE_OK) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_close(m_db);
        m_db = nullptr;
        throw StoreError(StoreError::Code::storeOpenFailed,
                         QStringLiteral("Cannot prepare the store %1: %2").arg(path, message));
    }
}

SqliteConnection::~SqliteConnection()
{
    // Statements go first, because sqlite3_close refuses to close a connection that still has
    // unfinalized ones.
    for (const Cached &cached : std::as_const(m_statements))
        sqlite3_finalize(cached.statement);
    if (m_db)
        sqlite3_close(m_db);
}

// The message is that of the connection's latest failed call, so call this before using the handle
// for anything else.
void SqliteConnection::fail(int code, const QString &what) const
{
    const QString message = QStringLiteral("%1: %2 (%3)")
                                .arg(what, QString::fromUtf8(sqlite3_errmsg(m_db)))
                                .arg(code);
    throw StoreError(isDamage(code) ? StoreError::Code::problemsWithStore : StoreError::Code::io,
                     message);
}

int SqliteConnection::check(int code, const QString &what) const
{
    if (code != SQLITE_OK && code != SQLITE_ROW && code != SQLITE_DONE)
        fail(code, what);
    return code;
}

bool SqliteConnection::step(sqlite3_stmt *statement, const QString &what) const
{
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    fail(rc, what);
}

// The cache keeps ownership: callers must not finalize the statement, and a later prepare may
// evict it. The same SQL text gives the same statement, so asking again ends a run still in
// progress on it.
sqlite3_stmt *SqliteConnection::prepare(const QString &sql)
{
    const auto it = m_statements.find(sql);
    if (it != m_statements.end()) {
        // Splicing moves the node without invalidating the iterator stored in the entry. With the
        // order c, b, a, a request for a gives a, c, b, and b is the next to be evicted.
        m_useOrder.splice(m_useOrder.begin(), m_useOrder, it->use);
        sqlite3_reset(it->statement);
        sqlite3_clear_bindings(it->statement);
        return it->statement;
    }
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *statement = nullptr;
    const int rc = sqlite3_prepare_v3(m_db, text.constData(), int(text.size()),
                                      SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    if (rc != SQLITE_OK)
        fail(rc, QStringLiteral("Cannot prepare a statement"));
    // Room is made only after the new statement has compiled, so faulty SQL costs no cached one.
    if (m_statements.size() >= cacheLimit) {
        const QString oldest = m_useOrder.back();
        m_useOrder.pop_back();
        sqlite3_finalize(m_statements.take(oldest).statement);
    }
    m_useOrder.push_front(sql);
    m_statements.insert(sql, Cached {statement, m_useOrder.begin()});
    return statement;
}

// Unlike prepare, which compiles just the first statement of its text, this runs several separated
// by semicolons. It takes no bindings.
void SqliteConnection::execute(const QString &sql)
{
    char *error = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const QString message = error ? QString::fromUtf8(error) : QString();
        // The error text was allocated by SQLite and has to go back through its own free, after
        // the copy above.
        sqlite3_free(error);
        throw StoreError(isDamage(rc) ? StoreError::Code::problemsWithStore : StoreError::Code::io,
                         QStringLiteral("Store statement failed: %1 (%2)").arg(message).arg(rc));
    }
}

int SqliteConnection::run(const QString &sql, const QVariantList &bindings)
{
    sqlite3_stmt *statement = prepare(sql);
    check(bindStorageValues(statement, bindings), QStringLiteral("Cannot bind values"));
    // Rows are discarded; stepping on to the end is what completes the statement.
    while (step(statement, QStringLiteral("Store statement failed")))
        ;
    sqlite3_reset(statement);
    // SQLite leaves this count alone for statements other than INSERT, UPDATE and DELETE, so after
    // those it still tells of an earlier change.
    return sqlite3_changes(m_db);
}

// Reads the first column of the first row. No row and a NULL both give an invalid QVariant, so
// callers cannot tell them apart.
QVariant SqliteConnection::queryValue(const QString &sql, const QVariantList &bindings)
{
    sqlite3_stmt *statement = prepare(sql);
    check(bindStorageValues(statement, bindings), QStringLiteral("Cannot bind values"));
    QVariant value;
    if (step(statement, QStringLiteral("Store query failed"))) {
        switch (sqlite3_column_type(statement, 0)) {
        case SQLITE_INTEGER:
            value = qint64(sqlite3_column_int64(statement, 0));
            break;
        case SQLITE_FLOAT:
            value = sqlite3_column_double(statement, 0);
            break;
        case SQLITE_TEXT:
            value = QString::fromUtf8(
                reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)),
                sqlite3_column_bytes(statement, 0));
            break;
        case SQLITE_BLOB:
            value = QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, 0)),
                               sqlite3_column_bytes(statement, 0));
            break;
        default:
            break;
        }
    }
    // The text and blob pointers end with the reset, so the value has to be copied out before it.
    sqlite3_reset(statement);
    return value;
}

// IMMEDIATE takes the write lock now, so waiting for another writer happens here and not at the
// first change inside the transaction.
void SqliteConnection::begin()
{
    check(sqlite3_step(prepare(QStringLiteral("BEGIN IMMEDIATE"))),
          QStringLiteral("Cannot begin a transaction"));
}

void SqliteConnection::commit()
{
    check(sqlite3_step(prepare(QStringLiteral("COMMIT"))),
          QStringLiteral("Cannot commit a transaction"));
}

// Does nothing outside a transaction, for instance when SQLite has already rolled back after an
// error. It avoids prepare, whose exception would end the program in a noexcept function, and
// ignores the result.
void SqliteConnection::rollback() noexcept
{
    if (!sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

} // namespace platform
