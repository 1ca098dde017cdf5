/*
 * Brings a SQLite file's layout in line with the object model and builds the lookup tables that
 * map entities and attributes to tables and columns. The file describes itself in Z_METADATA,
 * Z_ENTITY and Z_ATTRIBUTE; StoreSchema::open compares the recorded model hash with the model's
 * and, when they differ, loads that description into a Layout, refuses changes that adding cannot
 * bridge, and adds what is new. Tables and columns come first, because the index and folded-column
 * steps look up their column names in the Layout. This work runs in one transaction, after which
 * the mapping is built from what the file then records.
 */
#include "Platform/Store/store-schema.h"

#include "Platform/Store/attribute-value.h"
#include "Platform/Store/managed-object-model.h"
#include "Platform/Store/model-description.h"
#include "Platform/Store/sql-fragment.h"
#include "Platform/Store/sqlite-connection.h"
#include "Platform/Store/store-error.h"
#include "Platform/Store/store-sql-functions.h"
#include "Platform/Store/store-value-codec.h"

#include <QSet>
#include <QUuid>
#include <sqlite3.h>

namespace platform {

namespace {

// One row of Z_ENTITY. The table is the name of the tree's root entity, so a whole inheritance
// tree shares one table and the code, kept in each row's Z_ENT, tells its entities apart.
struct StoredEntity
{
    int code = 0;
    QString name;
    QString table;
    QString parent;
};

// One row of Z_ATTRIBUTE, recorded under the entity that declares the attribute and not again for
// those that inherit it. The column can differ from the name when addMissing had to avoid a clash.
struct StoredAttribute
{
    QString entity;
    QString name;
    QString column;
    AttributeType type = AttributeType::text;
    bool optional = true;
};

// The file's own description in memory. addMissing extends it and writes it back, so after that
// call it covers the model as well.
struct Layout
{
    QList<StoredEntity> entities;
    QList<StoredAttribute> attributes;
};

[[noreturn]] void migrationFailed(const QString &why)
{
    throw StoreError(StoreError::Code::migrationFailed,
                     QStringLiteral("The store cannot be used with this model: ") + why);
}

// Table and column names cannot be bound as statement parameters, so they are quoted into the SQL
// text instead.
QString q(QStringView name)
{
    return quoteSqlIdentifier(name);
}

bool tableExists(SqliteConnection &connection, const QString &name)
{
    return connection
               .queryValue(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' "
                                          "AND name = ?"),
                           {name})
               .toLongLong()
        > 0;
}

// Needs Z_METADATA to exist, since SQLite refuses to prepare a statement on a missing table;
// open() therefore checks for the table first.
QVariant metadata(SqliteConnection &connection, const QString &key)
{
    return connection.queryValue(QStringLiteral("SELECT Z_VALUE FROM Z_METADATA WHERE Z_KEY = ?"),
                                 {key});
}

// Z_KEY is the primary key, so writing a key again replaces its value; a migration overwrites the
// old modelHash this way.
void setMetadata(SqliteConnection &connection, const QString &key, const QVariant &value)
{
    connection.run(
        QStringLiteral("INSERT OR REPLACE INTO Z_METADATA (Z_KEY, Z_VALUE) VALUES (?, ?)"),
        {key, value});
}

// Reads attributes in rowid order, which is the order addMissing inserted them; buildFromStored
// numbers the columns in that order.
Layout loadLayout(SqliteConnection &connection)
{
    Layout layout;
    sqlite3_stmt *entities = connection.prepare(
        QStringLiteral("SELECT Z_ENT, Z_NAME, Z_TABLE, Z_PARENT FROM Z_ENTITY ORDER BY Z_ENT"));
    while (connection.step(entities, QStringLiteral("Cannot read the store's entities"))) {
        StoredEntity e;
        e.code = sqlite3_column_int(entities, 0);
        // SQLite's text pointer holds only until the next step or reset, so it is copied into a
        // QString at once.
        e.name
            = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(entities, 1)));
        e.table
            = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(entities, 2)));
        e.parent
            = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(entities, 3)));
        layout.entities.append(e);
    }
    sqlite3_reset(entities);
    sqlite3_stmt *attributes = connection.prepare(QStringLiteral(
        "SELECT Z_ENTITY, Z_NAME, Z_COLUMN, Z_TYPE, Z_OPTIONAL FROM Z_ATTRIBUTE ORDER BY rowid"));
    while (connection.step(attributes, QStringLiteral("Cannot read the store's attributes"))) {
        StoredAttribute a;
        const auto text = [&](int column) {
            return QString::fromUtf8(
                reinterpret_cast<const char *>(sqlite3_column_text(attributes, column)));
        };
        a.entity = text(0);
        a.name = text(1);
        a.column = text(2);
        const std::optional<AttributeType> type = attributeTypeFromName(text(3));
        // A type name this program does not know stops the load, because neither the compatibility
        // check nor the column mapping could handle such an attribute.
        if (!type)
            migrationFailed(QStringLiteral("the store records an unknown attribute type"));
        a.type = *type;
        a.optional = sqlite3_column_int(attributes, 4) != 0;
        layout.attributes.append(a);
    }
    sqlite3_reset(attributes);
    return layout;
}

// Returns a pointer into the layout's list, or null when the name is not recorded. Appending to
// the list can move its elements, so the pointer must not be kept across an append.
const StoredEntity *storedEntity(const Layout &layout, const QString &name)
{
    for (const StoredEntity &e : layout.entities) {
        if (e.name == name)
            return &e;
    }
    return nullptr;
}

// The entity must be the declaring one: asking for an inherited attribute under a subentity's name
// finds nothing, which is why callers pass a->entity().name() where the attribute may be
// inherited.
const StoredAttribute *storedAttribute(const Layout &layout, const QString &entity,
                                       const QString &name)
{
    for (const StoredAttribute &a : layout.attributes) {
        if (a.entity == entity && a.name == name)
            return &a;
    }
    return nullptr;
}

// Refuses every difference that adding cannot bridge.
void checkCompatible(const Layout &stored, const ManagedObjectModel &model)
{
    // Walks what the file records, not what the model has, so entities and attributes new in the
    // model pass here and are left to addMissing.
    for (const StoredEntity &e : stored.entities) {
        const EntityDescription *entity = model.entityNamed(e.name);
        if (!entity)
            migrationFailed(QStringLiteral("the entity \"%1\" was removed").arg(e.name));
        // A root has an empty parent name, and Qt compares a null QString equal to an empty one,
        // so roots match their stored record.
        const QString parent = entity->superentity() ? entity->superentity()->name() : QString();
        // The table is compared as well as the parent because a change higher up the tree gives
        // the entity another root, and its rows would then belong in another table.
        if (parent != e.parent || entity->rootEntity().name() != e.table)
            migrationFailed(QStringLiteral("the parent of \"%1\" changed").arg(e.name));
    }
    for (const StoredAttribute &a : stored.attributes) {
        const EntityDescription *entity = model.entityNamed(a.entity);
        const AttributeDescription *attribute = entity ? entity->attributeNamed(a.name) : nullptr;
        // The lookup can also find an inherited attribute, so the declaring entity is compared
        // too; an attribute moved up to the superentity is refused although its name still
        // resolves.
        if (!attribute || &attribute->entity() != entity)
            migrationFailed(QStringLiteral("the attribute \"%1.%2\" was removed or moved")
                                .arg(a.entity, a.name));
        if (attribute->type() != a.type || attribute->isOptional() != a.optional)
            migrationFailed(QStringLiteral("the type of \"%1.%2\" changed").arg(a.entity, a.name));
    }
}

QString columnDefinition(AttributeType type, bool optional)
{
    // The flag is turned round: the model says optional, while sqlColumnDefinition is told whether
    // the column is required.
    return sqlColumnDefinition(type, !optional);
}

// Brings the file's layout up to the model: new entities, tables, columns and their defaults.
void addMissing(SqliteConnection &connection, const ManagedObjectModel &model, Layout &layout)
{
    // New codes start above the largest stored one, because existing rows carry the old codes in
    // Z_ENT. With codes 1, 2 and 5 in the file, the next new entity gets 6, not 3.
    int nextCode = 1;
    for (const StoredEntity &e : layout.entities)
        nextCode = std::max(nextCode, e.code + 1);

    // Columns are gathered first and created after the model has been walked, since a new table's
    // CREATE statement must list the columns of its whole tree.
    struct NewColumn
    {
        QString table;
        QString column;
        QString definition;
    };
    QList<NewColumn> newColumns;
    QSet<QString> newTables;
    // A default to be written into rows that existed before the attribute did.
    struct Fill
    {
        QString table;
        QString column;
        QVariant value;
        AttributeType type;
        const EntityDescription *entity;
    };
    QList<Fill> fills;

    // columns of each table: name → (type, optional)
    QHash<QString, QHash<QString, std::pair<AttributeType, bool>>> columns;
    for (const StoredAttribute &a : layout.attributes) {
        const StoredEntity *e = storedEntity(layout, a.entity);
        columns[e->table].insert(a.column, {a.type, a.optional});
    }

    // Extends the layout and collects the work; apart from asking whether a table exists, the
    // database is not touched until the loop is done.
    for (const EntityDescription *entity : model.entities()) {
        const QString table = entity->rootEntity().name();
        if (!storedEntity(layout, entity->name())) {
            StoredEntity e;
            e.code = nextCode++;
            e.name = entity->name();
            e.table = table;
            e.parent = entity->superentity() ? entity->superentity()->name() : QString();
            // Only a root can bring a new table, as subentities live in the root's table.
            if (!entity->superentity() && !tableExists(connection, table))
                newTables.insert(table);
            layout.entities.append(e);
        }
        for (const AttributeDescription *attribute : entity->attributes()) {
            // Skips inherited attributes, which are handled at their declaring entity, and those
            // the file already records, so a stored attribute keeps its column.
            if (&attribute->entity() != entity
                || storedAttribute(layout, entity->name(), attribute->name()))
                continue;
            auto &tableColumns = columns[table];
            const std::pair<AttributeType, bool> shape {attribute->type(), attribute->isOptional()};
            QString column;
            // Tries names until one is free or already has the same type and optionality. For
            // "title" in the entity Book the candidates are "title", then "title_Book", then
            // "title_Book2". If a sibling already holds "title" as optional text and Book's is
            // optional text too, both use that column; if Book's is a required one, it gets
            // "title_Book".
            for (int n = 0; column.isEmpty(); ++n) {
                const QString candidate = n == 0 ? attribute->name()
                    : n == 1
                    ? attribute->name() + QLatin1Char('_') + entity->name()
                    : attribute->name() + QLatin1Char('_') + entity->name() + QString::number(n);
                const auto existing = tableColumns.constFind(candidate);
                if (existing == tableColumns.constEnd()) {
                    column = candidate;
                    tableColumns.insert(column, shape);
                    newColumns.append(
                        {table, column,
                         columnDefinition(attribute->type(), attribute->isOptional())});
                } else if (existing.value() == shape) {
                    column = candidate; // shared with another entity of the tree
                }
            }
            layout.attributes.append({entity->name(), attribute->name(), column, attribute->type(),
                                      attribute->isOptional()});
            // A table about to be created has no rows to fill, so its defaults are not queued.
            if (attribute->defaultValue().isValid() && !newTables.contains(table))
                fills.append({table, column, attribute->defaultValue(), attribute->type(), entity});
        }
    }

    // One CREATE per new table, with the three system columns first and then each collected column
    // of that table.
    for (const QString &table : std::as_const(newTables)) {
        QString sql
            = QStringLiteral("CREATE TABLE %1 (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER NOT NULL, "
                             "Z_OPT INTEGER NOT NULL")
                  .arg(q(table));
        for (const NewColumn &c : std::as_const(newColumns)) {
            if (c.table == table)
                sql += QStringLiteral(", ") + q(c.column) + QLatin1Char(' ') + c.definition;
        }
        connection.execute(sql + QLatin1Char(')'));
    }
    for (const NewColumn &c : std::as_const(newColumns)) {
        // Columns of new tables were part of their CREATE statement; adding them again would fail
        // as duplicates. SQLite accepts a NOT NULL column here only when its definition has a
        // non-null default.
        if (!newTables.contains(c.table))
            connection.execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                                   .arg(q(c.table), q(c.column), c.definition));
    }
    // Runs after the ALTER statements, which create the columns, and after the model loop, which
    // gave the descendants their codes. The update is limited to the declaring entity and its
    // descendants because a sibling may share the column, and its values must stay as they are.
    for (const Fill &fill : std::as_const(fills)) {
        QStringList codes;
        for (const EntityDescription *e : fill.entity->selfAndDescendants())
            codes.append(QString::number(storedEntity(layout, e->name())->code));
        const std::optional<QVariant> value = storageValue(fill.value, fill.type);
        connection.run(QStringLiteral("UPDATE %1 SET %2 = ? WHERE Z_ENT IN (%3)")
                           .arg(q(fill.table), q(fill.column), codes.join(QLatin1Char(','))),
                       {value.value_or(QVariant())});
    }

    // Both description tables are emptied and written anew from the extended layout. This relies
    // on the caller's transaction: without it, an interruption between the delete and the inserts
    // would leave a store that no longer describes itself.
    connection.run(QStringLiteral("DELETE FROM Z_ENTITY"));
    for (const StoredEntity &e : std::as_const(layout.entities))
        connection.run(QStringLiteral("INSERT INTO Z_ENTITY (Z_ENT, Z_NAME, Z_TABLE, Z_PARENT) "
                                      "VALUES (?, ?, ?, ?)"),
                       {qint64(e.code), e.name, e.table, e.parent});
    connection.run(QStringLiteral("DELETE FROM Z_ATTRIBUTE"));
    for (const StoredAttribute &a : std::as_const(layout.attributes))
        connection.run(
            QStringLiteral("INSERT INTO Z_ATTRIBUTE (Z_ENTITY, Z_NAME, Z_COLUMN, Z_TYPE, "
                           "Z_OPTIONAL) VALUES (?, ?, ?, ?, ?)"),
            {a.entity, a.name, a.column, attributeTypeName(a.type), qint64(a.optional)});
}

// Makes the store's indexes (those named "Z_…") exactly the ones the model asks for.
void syncIndexes(SqliteConnection &connection, const ManagedObjectModel &model,
                 const Layout &layout)
{
    QHash<QString, QString> wanted; // index name → CREATE INDEX statement
    QSet<QString> tables;
    // A compound index may name an inherited attribute, so the record is looked up under the
    // declaring entity. The layout must already hold the model's attributes, hence the call after
    // addMissing.
    const auto columnOf = [&](const EntityDescription *entity, const QString &name) {
        const AttributeDescription *a = entity->attributeNamed(name);
        return storedAttribute(layout, a->entity().name(), name)->column;
    };
    // Attribute indexes end with the entity code: a fetch of one entity filters by both, and
    // the planner prefers an index that covers more of its equalities.
    const auto want = [&](const QString &table, QStringList columnNames) {
        if (columnNames != QStringList {QStringLiteral("Z_ENT")})
            columnNames.append(QStringLiteral("Z_ENT"));
        // The name spells out the table and columns, so comparing names is enough to compare
        // indexes. For table Book and column title it is "Z_Book_title_Z_ENT"; a changed column
        // list gives another name, and the old index is then dropped. Two entities sharing a
        // column ask for the same name and yield one index.
        const QString name
            = QStringLiteral("Z_") + table + QLatin1Char('_') + columnNames.join(QLatin1Char('_'));
        QStringList quoted;
        for (const QString &c : columnNames)
            quoted.append(q(c));
        wanted.insert(name,
                      QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                          .arg(q(name), q(table), quoted.join(QStringLiteral(", "))));
    };
    for (const EntityDescription *entity : model.entities()) {
        const QString table = entity->rootEntity().name();
        if (!tables.contains(table)) {
            tables.insert(table);
            want(table, {QStringLiteral("Z_ENT")});
            // Every opening reads the table's largest version (SqliteStore::open), which
            // without an index reads the whole table.
            want(table, {QStringLiteral("Z_OPT")});
        }
        for (const AttributeDescription *a : entity->attributes()) {
            if (&a->entity() == entity && a->isIndexed())
                want(table, {columnOf(entity, a->name())});
        }
        for (const QStringList &index : entity->compoundIndexes()) {
            QStringList names;
            for (const QString &attribute : index)
                names.append(columnOf(entity, attribute));
            want(table, names);
        }
    }
    // The names are collected and the statement reset before anything is dropped, so no read of
    // sqlite_master is open while the schema changes. The underscore is escaped because LIKE takes
    // it as a wildcard. SQLite's automatic indexes for keys and UNIQUE are named
    // "sqlite_autoindex_…", so they do not match and are left alone.
    QSet<QString> existing;
    sqlite3_stmt *list = connection.prepare(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'Z\\_%' ESCAPE '\\'"));
    while (connection.step(list, QStringLiteral("Cannot list the store's indexes")))
        existing.insert(
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(list, 0))));
    sqlite3_reset(list);
    for (const QString &name : std::as_const(existing)) {
        if (!wanted.contains(name))
            connection.execute(QStringLiteral("DROP INDEX %1").arg(q(name)));
    }
    for (auto it = wanted.constBegin(); it != wanted.constEnd(); ++it) {
        if (!existing.contains(it.key()))
            connection.execute(it.value());
    }
}

// The columns of a table as the file has them.
QSet<QString> tableColumns(SqliteConnection &connection, const QString &table)
{
    QSet<QString> names;
    sqlite3_stmt *list
        = connection.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?)"));
    // The length is in bytes, two for each UTF-16 unit, and SQLITE_TRANSIENT makes SQLite take its
    // own copy of the text.
    sqlite3_bind_text16(list, 1, table.utf16(), int(table.size() * 2), SQLITE_TRANSIENT);
    while (connection.step(list, QStringLiteral("Cannot list the columns of a table")))
        names.insert(
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(list, 0))));
    sqlite3_reset(list);
    sqlite3_clear_bindings(list);
    return names;
}

// Makes the folded copies exactly those the model asks for; a new copy is filled from its
// column.
void syncFoldedColumns(SqliteConnection &connection, const ManagedObjectModel &model,
                       const Layout &layout)
{
    QHash<QString, QSet<QString>> wanted; // table → folded columns
    QSet<QString> tables;
    for (const EntityDescription *entity : model.entities()) {
        const QString table = entity->rootEntity().name();
        // Tables without a folded attribute are noted as well, so that copies left from an earlier
        // model are found and dropped there too.
        tables.insert(table);
        for (const AttributeDescription *a : entity->attributes()) {
            if (&a->entity() == entity && a->isFolded())
                wanted[table].insert(storedAttribute(layout, entity->name(), a->name())->column);
        }
    }
    // The folded name of an empty column is the bare prefix, so cutting its length off a column
    // name gives back the source: "Z_FOLD_title" becomes "title". The copy is dropped when "title"
    // is no longer wanted.
    const QString prefix = StoreSchema::foldedColumnName(QString());
    for (const QString &table : std::as_const(tables)) {
        const QSet<QString> existing = tableColumns(connection, table);
        for (const QString &name : existing) {
            if (name.startsWith(prefix) && !wanted[table].contains(name.mid(prefix.size())))
                connection.execute(
                    QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(q(table), q(name)));
        }
        for (const QString &column : std::as_const(wanted[table])) {
            const QString folded = StoreSchema::foldedColumnName(column);
            if (existing.contains(folded))
                continue;
            connection.execute(
                QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 TEXT").arg(q(table), q(folded)));
            // A column added by ALTER TABLE is NULL in the rows already there, so they are folded
            // here once. The connection must have the folding function registered for this
            // statement to run.
            connection.execute(QStringLiteral("UPDATE %1 SET %2 = %3")
                                   .arg(q(table), q(folded), StoreSchema::foldedValue(q(column))));
        }
    }
}

} // namespace

QString StoreSchema::foldedColumnName(const QString &column)
{
    return QStringLiteral("Z_FOLD_") + column;
}

// The value is placed in the SQL text as it is, so it must be an SQL expression, such as the
// quoted column name syncFoldedColumns passes, and not raw text.
QString StoreSchema::foldedValue(const QString &value)
{
    // 3: case and diacritics, the options of the search field's comparisons.
    return QStringLiteral("%1(%2, 3)").arg(QLatin1String(store_sql::foldFunction), value);
}

QString StoreSchema::systemColumns()
{
    return QStringLiteral("Z_PK, Z_ENT, Z_OPT");
}

// Tells three cases apart: an empty file is set up from scratch, a store with the model's hash is
// only read, and a store with another hash is migrated if allowed. The identifier is written
// through the pointer, which must not be null.
std::unique_ptr<StoreSchema> StoreSchema::open(SqliteConnection &connection,
                                               const ManagedObjectModel &model, bool migrate,
                                               QString *identifier)
{
    // The first read of the file: a damaged one fails here with problemsWithStore.
    const qint64 objects
        = connection.queryValue(QStringLiteral("SELECT count(*) FROM sqlite_master")).toLongLong();
    const bool known = tableExists(connection, QStringLiteral("Z_METADATA"));
    // Tables or other objects without Z_METADATA mean that something else wrote the file, so it is
    // refused before any change is made; only a file with no objects counts as new.
    if (!known && objects > 0)
        migrationFailed(QStringLiteral("the file is not a store of this program"));

    // The format is compared before the other metadata and the description tables are read, since
    // their layout is what the format number stands for.
    if (known) {
        const QVariant format = metadata(connection, QStringLiteral("format"));
        if (format.toLongLong() != storeFormat)
            migrationFailed(QStringLiteral("the store has format %1, this program writes %2")
                                .arg(format.toString())
                                .arg(storeFormat));
    }
    const bool current = known
        && metadata(connection, QStringLiteral("modelHash")).toString().toLatin1()
            == model.versionHash();
    // Only an existing store needs the caller's permission to change; a new file is set up even
    // when migration is off.
    if (known && !current && !migrate)
        migrationFailed(QStringLiteral("it was written with another model version and automatic "
                                       "migration is off"));

    if (!current) {
        // SQLite's schema changes are transactional, so a failure in any step below rolls the file
        // back to its previous layout.
        connection.begin();
        try {
            // For a new file the layout stays empty, so addMissing treats the whole model as
            // missing and creates it by the same path as a migration.
            Layout layout;
            if (known) {
                layout = loadLayout(connection);
                checkCompatible(layout, model);
            } else {
                connection.execute(QStringLiteral(
                    "CREATE TABLE Z_METADATA (Z_KEY TEXT PRIMARY KEY, Z_VALUE);"
                    "CREATE TABLE Z_ENTITY (Z_ENT INTEGER PRIMARY KEY, Z_NAME TEXT NOT NULL "
                    "UNIQUE, "
                    "Z_TABLE TEXT NOT NULL, Z_PARENT TEXT NOT NULL);"
                    "CREATE TABLE Z_ATTRIBUTE (Z_ENTITY TEXT NOT NULL, Z_NAME TEXT NOT NULL, "
                    "Z_COLUMN TEXT NOT NULL, Z_TYPE TEXT NOT NULL, Z_OPTIONAL INTEGER NOT NULL, "
                    "PRIMARY KEY (Z_ENTITY, Z_NAME));"));
                setMetadata(connection, QStringLiteral("format"), qint64(storeFormat));
                // Written only when the store is created, so the identifier survives later
                // migrations.
                setMetadata(connection, QStringLiteral("identifier"),
                            QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
            }
            addMissing(connection, model, layout);
            syncIndexes(connection, model, layout);
            syncFoldedColumns(connection, model, layout);
            // The hash is committed together with the layout it describes, so a matching hash at
            // the next opening means the steps above were completed for that model.
            setMetadata(connection, QStringLiteral("modelHash"),
                        QString::fromLatin1(model.versionHash()));
            setMetadata(connection, QStringLiteral("model"),
                        QString::fromUtf8(model.description().toJson()));
            connection.commit();
        } catch (const StoreError &error) {
            connection.rollback();
            // An engine failure during the migration is reported as migrationFailed. Other codes
            // pass unchanged, so problemsWithStore still tells the caller that the file itself is
            // damaged.
            if (error.code() == StoreError::Code::io)
                migrationFailed(error.message());
            throw;
        }
    }

    *identifier = metadata(connection, QStringLiteral("identifier")).toString();
    std::unique_ptr<StoreSchema> schema(new StoreSchema);
    schema->buildFromStored(model, connection);
    return schema;
}

// Reads the description back from the file, so opening an up-to-date store and a freshly migrated
// one go through the same code.
void StoreSchema::buildFromStored(const ManagedObjectModel &model, SqliteConnection &connection)
{
    const Layout layout = loadLayout(connection);
    QHash<QString, Table *> tables;
    for (const StoredEntity &e : layout.entities) {
        if (!tables.contains(e.table)) {
            auto table = std::make_unique<Table>();
            table->name = e.table;
            // The raw pointer stays good while m_tables grows, because the vector moves the owning
            // pointers and not the tables.
            tables.insert(e.table, table.get());
            m_tables.push_back(std::move(table));
        }
    }
    QHash<QString, QHash<QString, int>> columnIndexes; // table → column → index
    QHash<QString, QSet<QString>> fileColumns; // table → the columns of the file
    for (const StoredAttribute &a : layout.attributes) {
        const StoredEntity *e = storedEntity(layout, a.entity);
        Table *table = tables.value(e->table);
        // A column shared by several entities is entered once. If Book.title and Film.title both
        // use the first column "title", both attributes map to index 0.
        if (!columnIndexes[e->table].contains(a.column)) {
            if (!fileColumns.contains(e->table))
                fileColumns.insert(e->table, tableColumns(connection, e->table));
            // Only a copy the file has is read or written.
            const QString folded = foldedColumnName(a.column);
            // The size before push_back is the index the new column will have, so this must come
            // first.
            columnIndexes[e->table].insert(a.column, int(table->columns.size()));
            table->columns.push_back({a.column, a.type, !a.optional,
                                      fileColumns[e->table].contains(folded) ? folded : QString()});
        }
    }
    for (const EntityDescription *entity : model.entities()) {
        const StoredEntity *stored = storedEntity(layout, entity->name());
        if (!stored)
            migrationFailed(QStringLiteral("the store does not record \"%1\"").arg(entity->name()));
        Entity info;
        info.entity = entity;
        info.code = stored->code;
        info.table = tables.value(stored->table);
        // Slots start at -1 and are filled by attribute index below; an attribute the file does
        // not record throws instead of leaving its -1 behind.
        info.columnOfAttribute.resize(std::size_t(entity->attributeCount()), -1);
        for (const AttributeDescription *a : entity->attributes()) {
            const StoredAttribute *s = storedAttribute(layout, a->entity().name(), a->name());
            if (!s)
                migrationFailed(QStringLiteral("the store does not record \"%1.%2\"")
                                    .arg(a->entity().name(), a->name()));
            info.columnOfAttribute[std::size_t(a->index())]
                = columnIndexes[stored->table].value(s->column);
        }
        // Two code lists serve the two kinds of fetch: codes holds the entity alone, familyCodes
        // adds its descendants. With Item as 1 and its subentities Book and Film as 2 and 3, Item
        // has codes {1} and familyCodes 1, 2 and 3.
        info.codes = {stored->code};
        for (const EntityDescription *e : entity->selfAndDescendants())
            info.familyCodes.append(storedEntity(layout, e->name())->code);
        m_entities.insert(entity, info);
        m_entitiesByCode.insert(stored->code, entity);
    }
}

// Looks up by address, not by name, so the description must come from the same model object the
// schema was built with; one from an equal copy of the model throws unknownEntity.
const StoreSchema::Entity &StoreSchema::entity(const EntityDescription &entity) const
{
    const auto it = m_entities.constFind(&entity);
    if (it == m_entities.constEnd())
        throw StoreError(
            StoreError::Code::unknownEntity,
            QStringLiteral("The store does not hold the entity \"%1\"").arg(entity.name()));
    return it.value();
}

// Returns null for a code that no entity of the model has.
const EntityDescription *StoreSchema::entityForCode(int code) const
{
    return m_entitiesByCode.value(code);
}

} // namespace platform
