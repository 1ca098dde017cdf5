#pragma once

#include "Platform/Store/merge-policy.h"
#include "Platform/Store/persistent-store.h"
#include "Platform/Store/sort-descriptor.h"
#include "Platform/Store/sql-fragment.h"

#include <QHash>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <vector>

struct sqlite3_stmt;

namespace platform {

class EntityDescription;
class ManagedObjectModel;
class Predicate;
class SqliteConnection;
class StoreSchema;

// One row of the store as contexts use it: values indexed like the entity's attributes.
struct StoreRow
{
    const EntityDescription *entity = nullptr;
    std::int64_t primaryKey = 0;
    std::int64_t version = 0;
    std::vector<QVariant> values;
};

// What a fetch asks of the store.
struct StoreQuery
{
    const EntityDescription *entity = nullptr;
    bool includesSubentities = true;
    const Predicate *predicate = nullptr; // none: every row
    const QList<SortDescriptor> *sortDescriptors = nullptr;
    int limit = 0; // 0: no limit
    int offset = 0;
    // Rows left out: stored records whose unsaved state a context judges in memory instead.
    const std::vector<std::int64_t> *excludedKeys = nullptr;
    // Only these rows (by primary key), when set.
    const std::vector<std::int64_t> *includedKeys = nullptr;
};

// One change of a save, as the store writes it.
struct StoreChange
{
    enum class Kind { insert, update, remove };
    Kind kind = Kind::insert;
    const EntityDescription *entity = nullptr;
    std::int64_t primaryKey = 0;
    std::int64_t expectedVersion = 0; // update and remove: the version the saver holds
    std::int64_t newVersion = 0; // insert and update: the version to write
    const std::vector<QVariant> *values = nullptr; // insert and update
    std::vector<int> changedAttributes; // update: the attributes to write
};

struct StoreSaveResult
{
    // Per change: the row as stored after a property-trump merge met a newer row (its other
    // attributes are the store's).
    std::vector<std::optional<StoreRow>> mergedRows;
};

// The SQLite store: file layout and migration (store-schema.h), reads, and saves that write
// one transaction each. Every member may be called from any thread. Saves go through the one
// writing connection, one after the other; each read takes a reading connection of its own
// (the file is in WAL mode), so a read never waits for a save in progress and sees every save
// that returned before it began. close() waits for the calls under way; after it every member
// throws StoreError::noPersistentStore.
class SqliteStore : public PersistentStore
{
public:
    // Opens or creates the file; throws StoreError (storeOpenFailed, migrationFailed,
    // problemsWithStore, io). A file can be open in one store of the process at a time.
    static std::shared_ptr<SqliteStore> open(const QUrl &url,
                                             std::shared_ptr<const ManagedObjectModel> model,
                                             const QVariantMap &options);
    ~SqliteStore() override;

    void close();
    bool isClosed() const;
    std::uint32_t serial() const { return m_serial; }
    const ManagedObjectModel &model() const { return *m_model; }

    // A new primary key for a record of `entity`'s tree; never handed out twice.
    std::int64_t reservePrimaryKey(const EntityDescription &entity);

    // The row of a record (any entity of `entity`'s tree), or none when it is not stored.
    std::optional<StoreRow> fetchRow(const EntityDescription &entity, std::int64_t primaryKey);
    // The current versions of these records (absent keys are missing from the answer).
    QHash<std::int64_t, std::int64_t> fetchVersions(const EntityDescription &entity,
                                                    const std::vector<std::int64_t> &keys);

    // Rows matching the query, in its order. Predicates and sorts that name keys the entity
    // does not have throw StoreError::invalidPredicate.
    std::vector<StoreRow> fetchRows(const StoreQuery &query);
    // (entity, primary key) of the matching rows, in order.
    std::vector<std::pair<const EntityDescription *, std::int64_t>>
    fetchKeys(const StoreQuery &query);
    std::int64_t count(const StoreQuery &query);
    // Values of `properties` per matching row; with `distinct` only distinct combinations;
    // with `groupBy` one row per group with the group's row count appended. With
    // `withPrimaryKeys` (plain rows only) each row ends with its record's primary key.
    std::vector<QVariantList> fetchValues(const StoreQuery &query, const QStringList &properties,
                                          bool distinct, const QStringList &groupBy,
                                          bool withPrimaryKeys = false);

    // Writes the changes in one transaction. Under MergePolicy::error a row whose version
    // moved (or that is gone) fails the whole save with StoreError::mergeConflict; under the
    // property trump only a vanished row fails it.
    StoreSaveResult save(const std::vector<StoreChange> &changes, MergePolicy policy);

    // Tests only: called by save() inside its transaction, after its writes and before the
    // commit, so that a test can hold a save open exactly there. Null (the default) in the
    // program.
    static void setSaveHookForTesting(void (*hook)());

private:
    struct Shape;
    class Reader;
    SqliteStore(QUrl url, QString identifier, QVariantMap options,
                std::shared_ptr<const ManagedObjectModel> model, QString path);

    void requireOpen() const;
    const Shape &shapeFor(const EntityDescription &entity, bool includesSubentities);
    QString whereClause(const StoreQuery &query, QVariantList &bindings);
    // "SELECT columns FROM table WHERE … ORDER BY … LIMIT …" of the query, bound.
    sqlite3_stmt *prepareSelect(SqliteConnection &connection, const QString &columns,
                                const StoreQuery &query);
    QString orderClause(const StoreQuery &query, QVariantList &bindings) const;
    ColumnResolver resolverFor(const EntityDescription &entity) const;
    const QString &insertStatement(const EntityDescription &entity);
    void readRow(sqlite3_stmt *statement, const Shape &shape, StoreRow &row) const;

    std::shared_ptr<const ManagedObjectModel> m_model;
    QString m_path;
    std::uint32_t m_serial = 0;
    // Lock order: m_openLock, then m_writeLock, then the two short ones.
    // Shared by every call, exclusive for close(): the connections and the schema stay.
    mutable std::shared_mutex m_openLock;
    // The writing connection's work: saves, keys and insert statements.
    std::mutex m_writeLock;
    std::unique_ptr<SqliteConnection> m_connection; // the writing one
    std::unique_ptr<StoreSchema> m_schema; // unchanged while open
    QHash<QString, std::int64_t> m_nextKeys; // per table
    QHash<const EntityDescription *, QString> m_insertStatements;
    std::mutex m_shapesLock; // held while looking up or adding a shape only
    QHash<QPair<const EntityDescription *, bool>, std::shared_ptr<Shape>> m_shapes;
    std::mutex m_readersLock; // held while lending or taking back a reader only
    std::vector<std::unique_ptr<SqliteConnection>> m_idleReaders;
};

} // namespace platform
