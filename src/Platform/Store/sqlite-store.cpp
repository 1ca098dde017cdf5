/*
 * Keeps a model's records in a SQLite file and runs fetches, counts and saves on it. Opening
 * claims the path for this process, loads the schema and finds the next primary keys. Reads borrow
 * a connection from a pool, turn a StoreQuery into SQL text with a matching list of bound values,
 * and decode rows through a cached column layout. Saves run one at a time on a connection of their
 * own, inside a transaction that compares versions before it writes. These calls hold the open
 * lock shared and close() takes it exclusively, so connections, schema and caches outlast the
 * calls using them.
 */
#include "Platform/Store/sqlite-store.h"

#include "Platform/Store/managed-object-model.h"
#include "Platform/Store/predicate-error.h"
#include "Platform/Store/predicate-sql.h"
#include "Platform/Store/sqlite-connection.h"
#include "Platform/Store/store-error.h"
#include "Platform/Store/store-identity.h"
#include "Platform/Store/store-schema.h"
#include "Platform/Store/store-stamp.h"
#include "Platform/Store/store-value-codec.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <atomic>
#include <sqlite3.h>

namespace platform {

namespace {

// Guards openPaths(). close() takes it while holding m_openLock, so code that holds it must not go
// on to wait for a store's m_openLock.
std::mutex openPathsLock;
// The cleaned absolute paths claimed by the stores of this process. Callers hold openPathsLock for
// as long as they use the reference.
QSet<QString> &openPaths()
{
    static QSet<QString> paths;
    return paths;
}

// Bound parameters per statement stay well below SQLite's limit.
constexpr std::size_t keyChunk = 500;

// The keys as one JSON array text, for json_each().
QString keyArray(const std::vector<std::int64_t> &keys)
{
    // Keys 3 and 15 give "[3,15]", and no keys give "[]", which json_each() turns into zero rows.
    // The reserved eight characters per key are an estimate; longer keys just make the text grow.
    QString text;
    text.reserve(qsizetype(keys.size() * 8 + 2));
    text += QLatin1Char('[');
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i)
            text += QLatin1Char(',');
        text += QString::number(keys[i]);
    }
    text += QLatin1Char(']');
    return text;
}

// Three give "?,?,?". The count is part of the statement text, so chunks of equal size share one
// cached statement.
QString placeholders(std::size_t count)
{
    QString text;
    text.reserve(qsizetype(count * 2));
    for (std::size_t i = 0; i < count; ++i)
        text += i ? QStringLiteral(",?") : QStringLiteral("?");
    return text;
}

// Codes 3 and 5 give "3,5". They are integers, so they can stand in the SQL text without quoting
// or binding.
QString codeList(const QList<int> &codes)
{
    QStringList list;
    for (int code : codes)
        list.append(QString::number(code));
    return list.join(QLatin1Char(','));
}

// Resets a statement when a read ends, so that no read stays open across calls.
struct StatementReset
{
    // Borrowed from the connection's cache, so it is reset here and not finalized. Bindings may
    // stay, as prepare() clears them before the next use.
    sqlite3_stmt *statement;
    ~StatementReset() { sqlite3_reset(statement); }
};

// A write whose texts are bound without a copy (bindAttributeValue's `kept`): when it ends,
// the statement lets go of them before they are freed.
struct BoundWrite
{
    sqlite3_stmt *statement;
    // Must be declared before this guard, so that the buffers are still alive when the destructor
    // runs.
    std::vector<QByteArray> &kept;
    ~BoundWrite()
    {
        // The order matters: the statement stops running, then drops its pointers to the texts,
        // and then the buffers are freed. Clearing `kept` first would leave the cached statement
        // pointing at freed memory.
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        kept.clear();
    }
};

// What every connection of a store works with. Reads go through a map of the file (writes
// still go through the journal as before): a library's table is larger than the page cache,
// and the opening reads it whole more than once, which would copy every page into the cache
// again each time.
void tuneConnection(SqliteConnection &connection)
{
    // These settings belong to a connection and not to the file, so each new reader needs them
    // too. A negative cache size counts KiB, so -16384 is 16 MiB; the mapped part of the file is
    // at most 268435456 bytes, or 256 MiB.
    connection.execute(QStringLiteral("PRAGMA synchronous = FULL; PRAGMA cache_size = -16384; "
                                      "PRAGMA temp_store = MEMORY; "
                                      "PRAGMA mmap_size = 268435456;"));
}

// Shared by all stores of the process and atomic, because it may be set while a save runs on
// another thread.
std::atomic<void (*)()> saveHook {nullptr};

} // namespace

// A reading connection lent to one call, with the store held open for it: an idle one, or a
// new one when every other is lent. It goes back to the idle ones when the call ends, its
// statements reset, so that no read transaction outlives the call.
class SqliteStore::Reader
{
public:
    // The shared lock is taken before requireOpen(), so the store cannot close between the check
    // and the use. When the constructor throws, the destructor does not run, but the m_open member
    // still releases the lock.
    explicit Reader(SqliteStore &store) : m_store(store), m_open(store.m_openLock)
    {
        store.requireOpen();
        {
            // Held just for taking a connection out. Opening a new one below reads the file, and
            // other readers need not wait for that.
            std::lock_guard guard(store.m_readersLock);
            if (!store.m_idleReaders.empty()) {
                m_connection = std::move(store.m_idleReaders.back());
                store.m_idleReaders.pop_back();
            }
        }
        // No idle connection was left. The pool therefore grows to the largest number of reads
        // that ran at once and keeps that size until close().
        if (!m_connection) {
            m_connection = std::make_unique<SqliteConnection>(store.m_path);
            tuneConnection(*m_connection);
            // Makes the engine refuse writes on this connection, which leaves m_connection as the
            // one that changes the file.
            m_connection->execute(QStringLiteral("PRAGMA query_only = 1"));
        }
    }
    ~Reader()
    {
        // The body runs before the members are destroyed, so the connection is back in the pool
        // while m_open is still held. close() can then clear the pool without missing a lent
        // connection. The fetch methods declare their StatementReset after the Reader, so the
        // statement is reset before this point.
        std::lock_guard guard(m_store.m_readersLock);
        m_store.m_idleReaders.push_back(std::move(m_connection));
    }
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    SqliteConnection &connection() const { return *m_connection; }

private:
    SqliteStore &m_store;
    std::shared_lock<std::shared_mutex> m_open;
    std::unique_ptr<SqliteConnection> m_connection;
};

// How the rows of one query read: the columns selected and, per entity, where each of its
// attributes is among them.
struct SqliteStore::Shape
{
    // Stored unquoted, so users pass it through quoteSqlIdentifier(). The names in selectList are
    // quoted already.
    QString table;
    QString selectList;
    // Limits a query to its entities, as a table holds the rows of a whole entity family: "Z_ENT =
    // 5" for one code, "Z_ENT IN (5,6)" for several.
    QString entityCondition;
    QList<int> codes;
    // Entities of one family can have different attributes, so each has its own map from attribute
    // index to result column. Columns they share are selected once.
    struct EntityColumns
    {
        int code;
        const EntityDescription *entity;
        std::vector<int> resultColumn; // attribute index → result column
    };
    std::vector<EntityColumns> entities;

    // A linear search over the entities of the shape. The result is null for a code that is not
    // among them, which readRow() reports as a damaged store.
    const EntityColumns *forCode(int code) const
    {
        for (const EntityColumns &e : entities) {
            if (e.code == code)
                return &e;
        }
        return nullptr;
    }
};

// Leaves the store without connection and schema, so requireOpen() refuses calls until open() has
// moved them in. Holding the model keeps alive the entity descriptions whose addresses are keys in
// the caches.
SqliteStore::SqliteStore(QUrl url, QString identifier, QVariantMap options,
                         std::shared_ptr<const ManagedObjectModel> model, QString path)
    : PersistentStore(QString::fromLatin1(sqliteType), std::move(url), std::move(identifier),
                      std::move(options)),
      m_model(std::move(model)), m_path(std::move(path))
{ }

SqliteStore::~SqliteStore()
{
    // Does nothing when the store was closed before, or when open() failed before handing over the
    // connection.
    close();
}

std::shared_ptr<SqliteStore> SqliteStore::open(const QUrl &url,
                                               std::shared_ptr<const ManagedObjectModel> model,
                                               const QVariantMap &options)
{
    if (!url.isLocalFile())
        throw StoreError(StoreError::Code::storeOpenFailed,
                         QStringLiteral("A store needs a file URL, not %1").arg(url.toString()));
    // The cleaned text identifies the store: /data/x/../a.db and /data/a.db both claim /data/a.db.
    const QString path = QDir::cleanPath(QFileInfo(url.toLocalFile()).absoluteFilePath());
    {
        // The check and the claim happen under one lock, so of two threads opening the same path
        // one gets the error. The lock is released before the file is opened, which keeps other
        // stores from waiting on that work.
        std::lock_guard guard(openPathsLock);
        if (openPaths().contains(path))
            throw StoreError(StoreError::Code::storeOpenFailed,
                             QStringLiteral("The store %1 is already open").arg(path));
        openPaths().insert(path);
    }
    try {
        auto connection = std::make_unique<SqliteConnection>(path);
        // The first statement reads the file: a damaged header fails here.
        connection->queryValue(QStringLiteral("PRAGMA journal_mode = WAL"));
        tuneConnection(*connection);
        // Migration has to be asked for, while inferring the mapping is on unless switched off. No
        // options give false, the first option alone gives true, and the first with the second set
        // to false gives false.
        const bool migrate
            = options.value(QLatin1String(store_options::migratePersistentStoresAutomatically))
                  .toBool()
            && options.value(QLatin1String(store_options::inferMappingModelAutomatically), true)
                   .toBool();
        QString identifier;
        // Must come before the store is constructed, because it fills in the identifier that the
        // constructor and the registration take.
        std::unique_ptr<StoreSchema> schema
            = StoreSchema::open(*connection, *model, migrate, &identifier);
        std::shared_ptr<SqliteStore> store(new SqliteStore(url, identifier, options, model, path));
        store->m_serial = registerStoreIdentifier(identifier);
        // Primary keys continue after the largest one of each table.
        for (const EntityDescription *entity : model->entities()) {
            // A subentity keeps its rows in the table of its root, so one counter per root covers
            // the family.
            if (entity->superentity())
                continue;
            // In an empty table max() is NULL, which converts to 0, so the first key is 1. With 41
            // as the largest key the next one is 42.
            const qint64 largest = connection
                                       ->queryValue(QStringLiteral("SELECT max(Z_PK) FROM %1")
                                                        .arg(quoteSqlIdentifier(entity->name())))
                                       .toLongLong();
            store->m_nextKeys.insert(entity->name(), largest + 1);
            raiseStoreStamp(connection
                                ->queryValue(QStringLiteral("SELECT max(Z_OPT) FROM %1")
                                                 .arg(quoteSqlIdentifier(entity->name())))
                                .toLongLong());
        }
        // Handed over last. If anything above throws, the half-built store is destroyed with a
        // null m_connection, its close() returns at once, and the handler below gives the path
        // back.
        store->m_connection = std::move(connection);
        store->m_schema = std::move(schema);
        return store;
    } catch (...) {
        // Without this a failed opening would keep the path claimed, and later attempts would be
        // told that the store is already open.
        std::lock_guard guard(openPathsLock);
        openPaths().remove(path);
        throw;
    }
}

void SqliteStore::close()
{
    // Waits until the running reads, saves and key reservations have released their shared locks.
    // With the exclusive lock held, the pool and the shapes can be cleared without taking
    // m_readersLock or m_shapesLock.
    std::unique_lock guard(m_openLock);
    // A null connection marks the closed state, so a second call returns here and does not remove
    // a path that another store may have claimed since.
    if (!m_connection)
        return;
    m_idleReaders.clear();
    m_shapes.clear();
    m_insertStatements.clear();
    m_schema.reset();
    m_connection.reset();
    // The path is given back after the connections are gone, so a new store for the same file does
    // not overlap with this one.
    std::lock_guard paths(openPathsLock);
    openPaths().remove(m_path);
}

bool SqliteStore::isClosed() const
{
    // The answer can be out of date once the lock is released. Calls that need an open store check
    // again with requireOpen() under a lock they keep.
    std::shared_lock guard(m_openLock);
    return !m_connection;
}

// The caller must hold m_openLock, at least shared, and keep it while it uses the connection or
// schema; otherwise close() could run right after the check.
void SqliteStore::requireOpen() const
{
    if (!m_connection)
        throw StoreError(StoreError::Code::noPersistentStore,
                         QStringLiteral("The store %1 was removed").arg(url().toString()));
}

// Counts in memory and writes nothing to the file, so a key that is never saved leaves a gap. The
// write lock guards the counters, which means that a call waits for a running save.
std::int64_t SqliteStore::reservePrimaryKey(const EntityDescription &entity)
{
    std::shared_lock open(m_openLock);
    std::lock_guard guard(m_writeLock);
    requireOpen();
    // The post-increment returns the key and moves the counter on: with 42 stored, the caller gets
    // 42 and 43 remains. The root's name is the key that open() used.
    return m_nextKeys[entity.rootEntity().name()]++;
}

// Builds the column layout on first use and caches it per entity and flag. The reference stays
// valid after m_shapesLock is released, because entries are not replaced and are dropped only by
// close(). The caller must therefore hold m_openLock for as long as it uses the shape.
const SqliteStore::Shape &SqliteStore::shapeFor(const EntityDescription &entity,
                                                bool includesSubentities)
{
    const QPair<const EntityDescription *, bool> key {&entity, includesSubentities};
    std::lock_guard guard(m_shapesLock);
    if (const auto cached = m_shapes.value(key))
        return *cached;
    const StoreSchema::Entity &info = m_schema->entity(entity);
    auto shape = std::make_shared<Shape>();
    shape->table = info.table->name;
    shape->codes = includesSubentities ? info.familyCodes : info.codes;
    shape->entityCondition = shape->codes.size() == 1
        ? QStringLiteral("Z_ENT = %1").arg(shape->codes.front())
        : QStringLiteral("Z_ENT IN (%1)").arg(codeList(shape->codes));
    // The system columns are one list entry but three result columns: key, entity code and
    // version, at 0, 1 and 2, as readRow() expects.
    QStringList columns {StoreSchema::systemColumns()};
    QHash<int, int> resultOfTableColumn;
    const QList<const EntityDescription *> entities = includesSubentities
        ? entity.selfAndDescendants()
        : QList<const EntityDescription *> {&entity};
    for (const EntityDescription *e : entities) {
        const StoreSchema::Entity &ei = m_schema->entity(*e);
        Shape::EntityColumns ec {ei.code, e, std::vector<int>(ei.columnOfAttribute.size())};
        for (std::size_t i = 0; i < ei.columnOfAttribute.size(); ++i) {
            const int tableColumn = ei.columnOfAttribute[i];
            // An attribute stored in a column that is already selected reuses its result column.
            // If a parent's attribute sits at result column 3, a child that maps to the same table
            // column gets 3 as well.
            auto it = resultOfTableColumn.find(tableColumn);
            if (it == resultOfTableColumn.end()) {
                // The list holds one entry for three system columns, hence the 2 added to its
                // size: the first attribute gets 1 + 2 = 3, the next 2 + 2 = 4. Another system
                // column would change this number.
                it = resultOfTableColumn.insert(tableColumn, int(columns.size()) + 2);
                columns.append(
                    quoteSqlIdentifier(info.table->columns[std::size_t(tableColumn)].name));
            }
            ec.resultColumn[i] = it.value();
        }
        shape->entities.push_back(std::move(ec));
    }
    shape->selectList = columns.join(QStringLiteral(", "));
    m_shapes.insert(key, shape);
    return *shape;
}

ColumnResolver SqliteStore::resolverFor(const EntityDescription &entity) const
{
    // Names come from the model alone: a key path that is no attribute of the entity is
    // refused, and the translator turns that into an error.
    const StoreSchema::Entity &info = m_schema->entity(entity);
    // Captures references to the entity and to the schema's entry, so the resolver must not
    // outlive the call that holds m_openLock.
    return [&entity, &info](QStringView keyPath) -> std::optional<SqlColumn> {
        const AttributeDescription *a = entity.attributeNamed(keyPath);
        if (!a)
            return std::nullopt;
        const StoreSchema::Column &c
            = info.table->columns[std::size_t(info.columnOfAttribute[std::size_t(a->index())])];
        return SqlColumn {c.name, c.type, c.scalar, c.folded};
    };
}

// Returns the condition without the word WHERE and appends its values to `bindings`. The values
// are matched to the question marks by position, so the text and the list must grow in the same
// order: predicate, excluded keys, included keys.
QString SqliteStore::whereClause(const StoreQuery &query, QVariantList &bindings)
{
    const Shape &shape = shapeFor(*query.entity, query.includesSubentities);
    QString condition = shape.entityCondition;
    try {
        if (query.predicate) {
            SqlFragment fragment = sqlForPredicate(*query.predicate, resolverFor(*query.entity));
            bindings.append(fragment.bindings);
            // The parentheses keep an OR inside the predicate from escaping the entity condition:
            // "Z_ENT = 5 AND a OR b" would also return rows of other entities that match b.
            condition += QStringLiteral(" AND (") + fragment.sql + QLatin1Char(')');
        }
    } catch (const PredicateError &error) {
        throw StoreError(
            StoreError::Code::invalidPredicate,
            QStringLiteral("%1 (entity %2)").arg(error.message(), query.entity->name()));
    }
    if (query.excludedKeys && !query.excludedKeys->empty()) {
        // One bound JSON array, however many keys: no statement per chunk of keys.
        condition += QStringLiteral(" AND Z_PK NOT IN (SELECT value FROM json_each(?))");
        bindings.append(keyArray(*query.excludedKeys));
    }
    // Unlike the excluded keys, an empty list counts here: it is bound as "[]" and the query
    // matches nothing. A null list sets no restriction.
    if (query.includedKeys) {
        condition += QStringLiteral(" AND Z_PK IN (SELECT value FROM json_each(?))");
        bindings.append(keyArray(*query.includedKeys));
    }
    return condition;
}

// Its text follows the WHERE clause, so it has to be called after whereClause() with the same
// `bindings`.
QString SqliteStore::orderClause(const StoreQuery &query, QVariantList &bindings) const
{
    QString sql;
    if (query.sortDescriptors && !query.sortDescriptors->isEmpty()) {
        try {
            SqlFragment fragment
                = sqlForSortDescriptors(*query.sortDescriptors, resolverFor(*query.entity));
            bindings.append(fragment.bindings);
            // The primary key breaks ties, so that equal sort keys keep a stable order.
            sql = QStringLiteral(" ORDER BY ") + fragment.sql + QStringLiteral(", Z_PK");
        } catch (const PredicateError &error) {
            throw StoreError(
                StoreError::Code::invalidPredicate,
                QStringLiteral("%1 (entity %2)").arg(error.message(), query.entity->name()));
        }
    } else {
        // fetchValues() cuts this exact text, and the ", Z_PK" added above, out of the clause
        // again. A change of wording here has to be made there too.
        sql = QStringLiteral(" ORDER BY Z_PK");
    }
    // A limit of 0 means no limit. SQLite takes OFFSET only after a LIMIT and reads a negative
    // limit as none, so limit 0 with offset 20 binds -1 and 20. A negative offset counts as 0.
    if (query.limit > 0 || query.offset > 0) {
        sql += QStringLiteral(" LIMIT ? OFFSET ?");
        bindings.append(qint64(query.limit > 0 ? query.limit : -1));
        bindings.append(qint64(std::max(0, query.offset)));
    }
    return sql;
}

// The map has no lock of its own: save() calls this under m_writeLock. The reference is meant for
// immediate use, since a later insertion may move the map's entries.
const QString &SqliteStore::insertStatement(const EntityDescription &entity)
{
    auto it = m_insertStatements.find(&entity);
    if (it != m_insertStatements.end())
        return it.value();
    const StoreSchema::Entity &info = m_schema->entity(entity);
    QStringList columns {StoreSchema::systemColumns()};
    for (int column : info.columnOfAttribute)
        columns.append(quoteSqlIdentifier(info.table->columns[std::size_t(column)].name));
    // The folded copies from the same parameters as their columns.
    QString folds;
    // Parameters 1 to 3 are the system columns, so attribute a has number a + 4. For two
    // attributes with the first one folded, the values read "?, ?, ?, ?, ?" and then the fold of
    // ?4. The folds come last, so they do not shift the numbering of the plain question marks.
    for (std::size_t a = 0; a < info.columnOfAttribute.size(); ++a) {
        const StoreSchema::Column &c = info.table->columns[std::size_t(info.columnOfAttribute[a])];
        if (c.folded.isEmpty())
            continue;
        columns.append(quoteSqlIdentifier(c.folded));
        folds += QStringLiteral(", ") + StoreSchema::foldedValue(QStringLiteral("?%1").arg(a + 4));
    }
    const QString sql
        = QStringLiteral("INSERT INTO %1 (%2) VALUES (?, ?, ?%3%4)")
              .arg(
                  quoteSqlIdentifier(info.table->name), columns.join(QStringLiteral(", ")),
                  QString(QStringLiteral(", ?")).repeated(qsizetype(info.columnOfAttribute.size())),
                  folds);
    return m_insertStatements.insert(&entity, sql).value();
}

// The statement must stand on a row selected with this shape's selectList. Values are placed by
// the attribute index of the row's own entity, which can be a subentity of the one queried.
void SqliteStore::readRow(sqlite3_stmt *statement, const Shape &shape, StoreRow &row) const
{
    row.primaryKey = sqlite3_column_int64(statement, 0);
    const int code = sqlite3_column_int(statement, 1);
    row.version = sqlite3_column_int64(statement, 2);
    // A shape with a single entity uses it without comparing the code. With several, the code
    // decides which attributes the row has and where they are.
    const Shape::EntityColumns *columns
        = shape.entities.size() == 1 ? &shape.entities.front() : shape.forCode(code);
    if (!columns)
        throw StoreError(StoreError::Code::problemsWithStore,
                         QStringLiteral("A row of %1 has the unknown entity code %2")
                             .arg(shape.table)
                             .arg(code));
    row.entity = columns->entity;
    const auto &attributes = columns->entity->attributes();
    row.values.resize(attributes.size());
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        const AttributeDescription *a = attributes[i];
        row.values[i]
            = columnValue(statement, columns->resultColumn[i], a->type(), !a->isOptional());
    }
}

std::optional<StoreRow> SqliteStore::fetchRow(const EntityDescription &entity,
                                              std::int64_t primaryKey)
{
    const Reader reader(*this);
    SqliteConnection &db = reader.connection();
    // Uses the root's shape with all subentities, because the caller's entity may be more general
    // than the stored one. The key alone finds the row, and row.entity tells what it really is.
    const Shape &shape = shapeFor(entity.rootEntity(), true);
    sqlite3_stmt *statement
        = db.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE Z_PK = ?")
                         .arg(shape.selectList, quoteSqlIdentifier(shape.table)));
    StatementReset reset {statement};
    sqlite3_bind_int64(statement, 1, primaryKey);
    if (!db.step(statement, QStringLiteral("Cannot read a record")))
        return std::nullopt;
    StoreRow row;
    readRow(statement, shape, row);
    return row;
}

// A key without a row is simply absent from the result, which is how a caller can tell that a
// record is gone. No keys give an empty result without a query.
QHash<std::int64_t, std::int64_t> SqliteStore::fetchVersions(const EntityDescription &entity,
                                                             const std::vector<std::int64_t> &keys)
{
    const Reader reader(*this);
    SqliteConnection &db = reader.connection();
    QHash<std::int64_t, std::int64_t> versions;
    const QString table = quoteSqlIdentifier(entity.rootEntity().name());
    for (std::size_t start = 0; start < keys.size(); start += keyChunk) {
        // The last chunk takes what is left: 1200 keys are read as 500, 500 and 200.
        const std::size_t n = std::min(keyChunk, keys.size() - start);
        sqlite3_stmt *statement
            = db.prepare(QStringLiteral("SELECT Z_PK, Z_OPT FROM %1 WHERE Z_PK IN (%2)")
                             .arg(table, placeholders(n)));
        // Reset at the end of each round, before the next full chunk asks the cache for the same
        // statement.
        StatementReset reset {statement};
        for (std::size_t i = 0; i < n; ++i)
            sqlite3_bind_int64(statement, int(i) + 1, keys[start + i]);
        while (db.step(statement, QStringLiteral("Cannot read record versions")))
            versions.insert(sqlite3_column_int64(statement, 0), sqlite3_column_int64(statement, 1));
    }
    return versions;
}

// Returns a statement that is bound but not yet stepped. It belongs to the connection's cache, so
// the caller resets it and does not finalize it.
sqlite3_stmt *SqliteStore::prepareSelect(SqliteConnection &connection, const QString &columns,
                                         const StoreQuery &query)
{
    const Shape &shape = shapeFor(*query.entity, query.includesSubentities);
    QVariantList bindings;
    // The WHERE part is built before the ORDER BY part because both append to `bindings`, and the
    // values must follow the order of the question marks in the final text.
    const QString where = whereClause(query, bindings);
    const QString order = orderClause(query, bindings);
    // One arg() call fills in all four texts at once. With chained calls, a "%1" inside an earlier
    // text would be taken for a placeholder.
    sqlite3_stmt *statement
        = connection.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3%4")
                                 .arg(columns, quoteSqlIdentifier(shape.table), where, order));
    connection.check(bindStorageValues(statement, bindings), QStringLiteral("Cannot bind values"));
    return statement;
}

std::vector<StoreRow> SqliteStore::fetchRows(const StoreQuery &query)
{
    const Reader reader(*this);
    SqliteConnection &db = reader.connection();
    // The same cached shape that prepareSelect() looks up, so the column positions used for
    // reading fit the statement.
    const Shape &shape = shapeFor(*query.entity, query.includesSubentities);
    sqlite3_stmt *statement = prepareSelect(db, shape.selectList, query);
    StatementReset reset {statement};
    std::vector<StoreRow> rows;
    while (db.step(statement, QStringLiteral("Cannot fetch records"))) {
        rows.emplace_back();
        readRow(statement, shape, rows.back());
    }
    return rows;
}

std::vector<std::pair<const EntityDescription *, std::int64_t>>
SqliteStore::fetchKeys(const StoreQuery &query)
{
    const Reader reader(*this);
    SqliteConnection &db = reader.connection();
    sqlite3_stmt *statement = prepareSelect(db, QStringLiteral("Z_PK, Z_ENT"), query);
    StatementReset reset {statement};
    std::vector<std::pair<const EntityDescription *, std::int64_t>> keys;
    while (db.step(statement, QStringLiteral("Cannot fetch record ids"))) {
        // A row of a subentity is paired with its own entity and not with the queried one. A code
        // unknown to the schema is skipped here, while readRow() throws for one it cannot place.
        const EntityDescription *entity = m_schema->entityForCode(sqlite3_column_int(statement, 1));
        if (entity)
            keys.emplace_back(entity, sqlite3_column_int64(statement, 0));
    }
    return keys;
}

std::int64_t SqliteStore::count(const StoreQuery &query)
{
    const Reader reader(*this);
    const Shape &shape = shapeFor(*query.entity, query.includesSubentities);
    QVariantList bindings;
    const QString where = whereClause(query, bindings);
    QString sql = QStringLiteral("SELECT count(*) FROM %1 WHERE %2")
                      .arg(quoteSqlIdentifier(shape.table), where);
    // count(*) yields a single row, so a LIMIT placed directly on it would not limit what is
    // counted. The inner query cuts the matches first: 25 matches with limit 10 and offset 20
    // count as 5.
    if (query.limit > 0 || query.offset > 0) {
        sql = QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM %1 WHERE %2 LIMIT ? OFFSET ?)")
                  .arg(quoteSqlIdentifier(shape.table), where);
        bindings.append(qint64(query.limit > 0 ? query.limit : -1));
        bindings.append(qint64(std::max(0, query.offset)));
    }
    return reader.connection().queryValue(sql, bindings).toLongLong();
}

// Reads single attributes in one of three forms: plain rows, distinct rows, or groups with their
// size. With groupBy given, its names replace `properties` and `distinct` has no effect. A name
// that is no attribute of the entity throws before any SQL is run.
std::vector<QVariantList> SqliteStore::fetchValues(const StoreQuery &query,
                                                   const QStringList &properties, bool distinct,
                                                   const QStringList &groupBy, bool withPrimaryKeys)
{
    // A key makes sense only where a result row stands for one record. Distinct rows and groups
    // can stand for several, so the request is dropped for them.
    withPrimaryKeys = withPrimaryKeys && !distinct && groupBy.isEmpty();
    const Reader reader(*this);
    SqliteConnection &db = reader.connection();
    const Shape &shape = shapeFor(*query.entity, query.includesSubentities);
    const EntityDescription &entity = *query.entity;
    const StoreSchema::Entity &info = m_schema->entity(entity);
    const QStringList &selected = groupBy.isEmpty() ? properties : groupBy;
    std::vector<const AttributeDescription *> attributes;
    QStringList columns;
    for (const QString &name : selected) {
        const AttributeDescription *a = entity.attributeNamed(name);
        if (!a)
            throw StoreError(
                StoreError::Code::invalidPredicate,
                QStringLiteral("The entity %1 has no attribute \"%2\"").arg(entity.name(), name));
        attributes.push_back(a);
        columns.append(quoteSqlIdentifier(
            info.table->columns[std::size_t(info.columnOfAttribute[std::size_t(a->index())])]
                .name));
    }
    QVariantList bindings;
    // The selected columns and GROUP BY bind nothing, so the values are those of the WHERE clause
    // followed by those of orderClause().
    const QString where = whereClause(query, bindings);
    QString sql
        = QStringLiteral("SELECT %1%2%3 FROM %4 WHERE %5")
              .arg(distinct && groupBy.isEmpty() ? QStringLiteral("DISTINCT ") : QString(),
                   columns.join(QStringLiteral(", ")),
                   !groupBy.isEmpty() ? QStringLiteral(", count(*)")
                                      : (withPrimaryKeys ? QStringLiteral(", Z_PK") : QString()),
                   quoteSqlIdentifier(shape.table), where);
    if (!groupBy.isEmpty())
        sql += QStringLiteral(" GROUP BY ") + columns.join(QStringLiteral(", "));
    QString order = orderClause(query, bindings);
    // A merged row has no single primary key to sort by, and selecting DISTINCT on title must not
    // be ordered by key. " ORDER BY title, Z_PK LIMIT ? OFFSET ?" keeps its title and limit, and "
    // ORDER BY Z_PK" disappears. No bound value belongs to the removed text.
    if (distinct || !groupBy.isEmpty())
        order.replace(QStringLiteral(", Z_PK"), QString())
            .replace(QStringLiteral(" ORDER BY Z_PK"), QString());
    sql += order;
    sqlite3_stmt *statement = db.prepare(sql);
    StatementReset reset {statement};
    db.check(bindStorageValues(statement, bindings), QStringLiteral("Cannot bind values"));
    std::vector<QVariantList> rows;
    while (db.step(statement, QStringLiteral("Cannot fetch values"))) {
        QVariantList row;
        row.reserve(qsizetype(attributes.size()) + 1);
        for (std::size_t i = 0; i < attributes.size(); ++i)
            row.append(columnValue(statement, int(i), attributes[i]->type(),
                                   !attributes[i]->isOptional()));
        // The extra column follows the attributes: the group's size when grouping, otherwise the
        // primary key. With two attributes it is result column 2.
        if (!groupBy.isEmpty() || withPrimaryKeys)
            row.append(qint64(sqlite3_column_int64(statement, int(attributes.size()))));
        rows.push_back(std::move(row));
    }
    return rows;
}

void SqliteStore::setSaveHookForTesting(void (*hook)())
{
    // A null pointer switches the hook off again.
    saveHook.store(hook);
}

// Works in four steps inside one transaction: compare versions, write the changes in the order
// given, read back the merged rows, commit. An exception at any step rolls everything back and
// reaches the caller. Reads on other connections can go on meanwhile, since the open lock is only
// shared; m_writeLock keeps a second save off the connection.
StoreSaveResult SqliteStore::save(const std::vector<StoreChange> &changes, MergePolicy policy)
{
    std::shared_lock open(m_openLock);
    std::lock_guard guard(m_writeLock);
    requireOpen();
    StoreSaveResult result;
    // Has one slot per change at the same index. A slot stays empty unless an update was written
    // over a version other than the expected one.
    result.mergedRows.resize(changes.size());
    SqliteConnection &db = *m_connection;
    db.begin();
    try {
        // Versions first, so that a conflict under the error policy writes nothing.
        std::vector<std::int64_t> current(changes.size(), -1);
        // Marks the changes whose stored version differs from the expected one, for example 9
        // where 7 was expected. Policies other than error still write them, and the last step
        // reads the updated ones back.
        std::vector<bool> moved(changes.size(), false);
        QStringList conflicts;
        for (std::size_t i = 0; i < changes.size(); ++i) {
            const StoreChange &change = changes[i];
            if (change.kind == StoreChange::Kind::insert)
                continue;
            sqlite3_stmt *statement
                = db.prepare(QStringLiteral("SELECT Z_OPT FROM %1 WHERE Z_PK = ?")
                                 .arg(quoteSqlIdentifier(change.entity->rootEntity().name())));
            StatementReset reset {statement};
            sqlite3_bind_int64(statement, 1, change.primaryKey);
            const QString uri
                = QStringLiteral("%1/p%2").arg(change.entity->name()).arg(change.primaryKey);
            if (!db.step(statement, QStringLiteral("Cannot read a record version"))) {
                // An update of a vanished row is a conflict under every policy, as there is
                // nothing left to merge into. A removal already has its result, and its DELETE
                // will match no row.
                if (change.kind == StoreChange::Kind::update)
                    conflicts.append(
                        uri + QStringLiteral(": removed from the store since it was fetched"));
                continue;
            }
            current[i] = sqlite3_column_int64(statement, 0);
            if (current[i] != change.expectedVersion) {
                moved[i] = true;
                if (policy == MergePolicy::error)
                    conflicts.append(QStringLiteral("%1: changed in the store since it was fetched "
                                                    "(version %2, now %3)")
                                         .arg(uri)
                                         .arg(change.expectedVersion)
                                         .arg(current[i]));
            }
        }
        // Thrown after the loop, so that the error lists all conflicts of the save and not just
        // the first one.
        if (!conflicts.isEmpty())
            throw StoreError(StoreError::Code::mergeConflict,
                             QStringLiteral("The save met changes made elsewhere:\n")
                                 + conflicts.join(QLatin1Char('\n')),
                             conflicts);

        // Lives outside the loop, but each BoundWrite empties it when its change is done, so it
        // holds the texts of one record at a time.
        std::vector<QByteArray> kept; // the texts bound to the write in progress
        for (std::size_t i = 0; i < changes.size(); ++i) {
            const StoreChange &change = changes[i];
            const StoreSchema::Entity &info = m_schema->entity(*change.entity);
            const auto &attributes = change.entity->attributes();
            // Tells two failures apart: an empty result means that the value does not suit the
            // attribute's type and gives a validation error, while an engine code goes through
            // check().
            const auto bindValue = [&](sqlite3_stmt *statement, int parameter, int attribute) {
                const AttributeDescription *a = attributes[std::size_t(attribute)];
                const std::optional<int> bound = bindAttributeValue(
                    statement, parameter, (*change.values)[std::size_t(attribute)], a->type(),
                    &kept);
                if (!bound)
                    throw StoreError(StoreError::Code::validation,
                                     QStringLiteral("The value of %1.%2 does not suit its type")
                                         .arg(change.entity->name(), a->name()));
                db.check(*bound, QStringLiteral("Cannot bind a value"));
            };
            const auto table = [&] { return quoteSqlIdentifier(info.table->name); };
            switch (change.kind) {
            case StoreChange::Kind::insert: {
                sqlite3_stmt *statement = db.prepare(insertStatement(*change.entity));
                // Created before the first value is bound, so that a failing bind also releases
                // the texts bound so far.
                BoundWrite write {statement, kept};
                sqlite3_bind_int64(statement, 1, change.primaryKey);
                sqlite3_bind_int(statement, 2, info.code);
                sqlite3_bind_int64(statement, 3, change.newVersion);
                // Binds every attribute in index order from parameter 4, matching the text of
                // insertStatement(). Folded columns need no binding, as they reuse these
                // parameters.
                for (std::size_t a = 0; a < attributes.size(); ++a)
                    bindValue(statement, int(a) + 4, int(a));
                db.step(statement, QStringLiteral("Cannot insert a record"));
                break;
            }
            case StoreChange::Kind::update: {
                // The version takes parameter 1, so each changed attribute's number equals the
                // size of `sets` right after it is appended: the first is 2, the second 3.
                QStringList sets {QStringLiteral("Z_OPT = ?")};
                QStringList folds; // from the parameters of their columns, numbered from 2
                for (int a : change.changedAttributes) {
                    const StoreSchema::Column &c
                        = info.table->columns[std::size_t(info.columnOfAttribute[std::size_t(a)])];
                    sets.append(quoteSqlIdentifier(c.name) + QStringLiteral(" = ?"));
                    if (!c.folded.isEmpty())
                        folds.append(
                            quoteSqlIdentifier(c.folded) + QStringLiteral(" = ")
                            + StoreSchema::foldedValue(QStringLiteral("?%1").arg(sets.size())));
                }
                // Appended after all plain assignments, because a plain "?" is numbered one above
                // the highest so far. With two changed attributes the folds refer to ?2 or ?3, and
                // the key in the WHERE clause becomes 4.
                sets.append(folds);
                sqlite3_stmt *statement
                    = db.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE Z_PK = ?")
                                     .arg(table(), sets.join(QStringLiteral(", "))));
                BoundWrite write {statement, kept};
                sqlite3_bind_int64(statement, 1, change.newVersion);
                // Has to visit changedAttributes in the same order as the loop that built the
                // text. After the loop `parameter` is the number of the key.
                int parameter = 2;
                for (int a : change.changedAttributes)
                    bindValue(statement, parameter++, a);
                sqlite3_bind_int64(statement, parameter, change.primaryKey);
                db.step(statement, QStringLiteral("Cannot update a record"));
                break;
            }
            case StoreChange::Kind::remove: {
                sqlite3_stmt *statement
                    = db.prepare(QStringLiteral("DELETE FROM %1 WHERE Z_PK = ?").arg(table()));
                // No text is bound here, so a plain reset is enough.
                StatementReset reset {statement};
                sqlite3_bind_int64(statement, 1, change.primaryKey);
                db.step(statement, QStringLiteral("Cannot delete a record"));
                break;
            }
            }
        }
        // Rows that a property-trump merge wrote over a newer version: the saver takes the
        // other attributes from here.
        for (std::size_t i = 0; i < changes.size(); ++i) {
            // Inserts are never marked as moved, and a removed row has nothing to read back.
            if (!moved[i] || changes[i].kind != StoreChange::Kind::update)
                continue;
            // Read on the writing connection before the commit, so the row shows this save's
            // values together with the newer ones it left untouched. The root's shape fits
            // whichever entity of the family the row has.
            const Shape &shape = shapeFor(changes[i].entity->rootEntity(), true);
            sqlite3_stmt *statement
                = db.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE Z_PK = ?")
                                 .arg(shape.selectList, quoteSqlIdentifier(shape.table)));
            StatementReset reset {statement};
            sqlite3_bind_int64(statement, 1, changes[i].primaryKey);
            if (db.step(statement, QStringLiteral("Cannot read a merged record"))) {
                StoreRow row;
                readRow(statement, shape, row);
                result.mergedRows[i] = std::move(row);
            }
        }
        // Runs when everything is written but not committed, so an exception from the hook undoes
        // the save. The pointer is loaded once, so resetting it meanwhile cannot make the call go
        // through null.
        if (const auto hook = saveHook.load())
            hook();
        db.commit();
    } catch (...) {
        // The guards inside the try block have already reset their statements at this point.
        // rollback() is noexcept, so the original error is the one that gets rethrown.
        db.rollback();
        throw;
    }
    return result;
}

} // namespace platform
