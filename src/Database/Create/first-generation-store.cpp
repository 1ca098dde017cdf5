/*
 * Copies an object store's SQLite file into a temporary folder, reads that copy in one pass and
 * answers later queries from memory. The constructor does all the SQL: it maps entity numbers to
 * class names, picks columns for each class's properties, loads the rows as BaseEntity records,
 * then indexes to-many links from to-one keys and join tables. Afterwards fetch, record, toOne and
 * toMany work on the shared Graph alone. Relations are held as primary keys and turned into
 * pointers on request, so rows can load in any order, and a link whose target is gone or of the
 * wrong class is dropped at that point.
 */
#include "Database/Create/first-generation-store.h"

#include "Database/Create/first-generation-model.h"
#include "Platform/Foundation/decimal.h"
#include "Platform/Store/sqlite-connection.h"
#include "Platform/Store/store-error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <map>
#include <sqlite3.h>

using Code = FirstGenerationError::Code;
using Kind = FirstGenerationRelation::Kind;

namespace {

// The object store's dates count seconds from the start of 2001 in UTC.
constexpr qint64 referenceDateSeconds = 978307200;

// Names that go into SQL come from the file's own schema; only the object store's plain
// upper-case names are taken, so a crafted name never changes a statement.
bool isPlainName(const QString &name)
{
    // The anchors and the leading Z matter, because accepted names are pasted into statements as
    // they are, without quoting. A lower-case letter, a space or a quote mark anywhere makes the
    // name fail.
    static const QRegularExpression plain(QStringLiteral("^Z[A-Z0-9_]*$"));
    return plain.match(name).hasMatch();
}

// Gives the unnumbered column of a property: "iban" becomes "ZIBAN". Numbered variants are added
// by candidateColumns.
QString columnName(const QString &property)
{
    return QLatin1Char('Z') + property.toUpper();
}

// Converts one cell of the current row to the QVariant form promised for the attribute's type. An
// invalid QVariant means there is no usable value, and the row loop then tries the property's next
// candidate column. Text and blobs are copied, so the result outlives the next step of the
// statement.
QVariant decoded(sqlite3_stmt *statement, int column, FirstGenerationType type)
{
    // The storage class is asked for before any value is fetched, because SQLite's column getters
    // may convert the cell and the type is then no longer dependable.
    const int storage = sqlite3_column_type(statement, column);
    if (storage == SQLITE_NULL)
        return {};
    const auto text = [&] {
        return QString::fromUtf8(
            reinterpret_cast<const char *>(sqlite3_column_text(statement, column)),
            sqlite3_column_bytes(statement, column));
    };
    switch (type) {
    case FirstGenerationType::text:
        return text();
    case FirstGenerationType::data:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, column)),
                          sqlite3_column_bytes(statement, column));
    case FirstGenerationType::integer64:
        return qint64(sqlite3_column_int64(statement, column));
    // SQLite types each cell separately, so one number column can hold both integers and
    // floating-point values. Integers stay qint64 and keep all their digits; the rest is read as
    // double.
    case FirstGenerationType::number:
        if (storage == SQLITE_INTEGER)
            return qint64(sqlite3_column_int64(statement, column));
        return sqlite3_column_double(statement, column);
    case FirstGenerationType::date: {
        if (storage != SQLITE_INTEGER && storage != SQLITE_FLOAT)
            return {};
        // Fractions of a second are kept to the millisecond. For example, 86400.5 becomes 86400500
        // ms, plus 978307200000 ms for the reference date, which is 2001-01-02 00:00:00.500 UTC.
        const double seconds = sqlite3_column_double(statement, column);
        return QDateTime::fromMSecsSinceEpoch(
            qint64(std::llround(seconds * 1000)) + referenceDateSeconds * 1000, Qt::UTC);
    }
    // An integer cell is converted exactly and a text cell is parsed from its digits; a
    // floating-point cell goes through the range-checked conversion. If no number comes out, the
    // attribute counts as unset instead of becoming zero.
    case FirstGenerationType::decimal: {
        std::optional<platform::Decimal> number;
        if (storage == SQLITE_INTEGER)
            number = platform::Decimal(std::int64_t(sqlite3_column_int64(statement, column)));
        else if (storage == SQLITE_FLOAT)
            number = platform::Decimal::fromDoubleInRange(sqlite3_column_double(statement, column));
        else
            number = platform::Decimal::fromString(text());
        return number ? QVariant::fromValue(*number) : QVariant();
    }
    }
    return {};
}

} // namespace

struct FirstGenerationStore::Graph
{
    // Owns the temporary folder, which is removed together with the Graph.
    QTemporaryDir copy;
    // The map's key order is what gives fetch its order by primary key. Each record has its own
    // allocation, so the pointers handed out stay valid until the store is destroyed.
    std::map<qint64, std::unique_ptr<BaseEntity>> records;
    // (target key, relation of the target's side) → sources, for to-many relations whose
    // inverse is a to-one relation or that are kept in a join table.
    QHash<QPair<qint64, QString>, std::vector<qint64>> toMany;
};

namespace {

// The columns of a table, by name.
QSet<QString> tableColumns(platform::SqliteConnection &db, const QString &table)
{
    QSet<QString> columns;
    sqlite3_stmt *statement = db.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?1)"));
    const QByteArray name = table.toUtf8();
    sqlite3_bind_text(statement, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    while (db.step(statement, QStringLiteral("Reading the columns of ") + table))
        columns.insert(
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))));
    // The set has no defined order, so callers must fix the positions themselves before they read
    // columns by index.
    return columns;
}

// The columns that may hold a property: one table holds every class, so a name that two
// classes use gets a number in the second ("ZIBAN", "ZIBAN1"); in a record only its own
// class's column has a value.
std::vector<int> candidateColumns(const QHash<QString, int> &columnIndex, const QString &property)
{
    std::vector<int> found;
    const QString base = columnName(property);
    // Tries the bare name and then the suffixes 1 to 9, passing over gaps: with "ZIBAN" and
    // "ZIBAN2" present, both positions are returned in that order. An empty result means the
    // property is never set.
    for (int suffix = 0; suffix < 10; ++suffix) {
        const auto it = columnIndex.find(suffix == 0 ? base : base + QString::number(suffix));
        if (it != columnIndex.end())
            found.push_back(*it);
    }
    return found;
}

} // namespace

FirstGenerationStore::FirstGenerationStore(const QString &databasePath)
    : m_graph(std::make_unique<Graph>())
{
    const QFileInfo source(databasePath);
    if (!source.isFile())
        throw FirstGenerationError(
            Code::cannotOpen,
            QStringLiteral("No first-generation database at %1").arg(databasePath));
    if (!m_graph->copy.isValid())
        throw FirstGenerationError(
            Code::cannotOpen, QStringLiteral("No private folder to read %1 in").arg(databasePath));
    const QString copyPath = m_graph->copy.filePath(QStringLiteral("Database.sqlite"));
    // The main file must be copied, while the log and its index are copied only if they exist.
    // They need the same base name as the copied database, or SQLite would not connect them with
    // it and changes still in the log would be missed.
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        const QString from = databasePath + suffix;
        if ((suffix.isEmpty() || QFileInfo::exists(from)) && !QFile::copy(from, copyPath + suffix))
            throw FirstGenerationError(Code::cannotOpen,
                                       QStringLiteral("Cannot read %1").arg(from));
    }

    const FirstGenerationModel &model = FirstGenerationModel::shared();
    try {
        // The connection lives only inside this block. Everything kept is copied into the Graph,
        // so nothing refers to the database once loading ends.
        platform::SqliteConnection db(copyPath);
        const auto tableExists = [&](const QString &table) {
            return db.queryValue(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = "
                                                "'table' AND name = ?1"),
                                 {table})
                       .toInt()
                > 0;
        };
        // Both tables are needed below: one names the classes, the other holds the records. An
        // SQLite file of another origin is refused here with its own error code, which the handler
        // for StoreError at the end does not catch.
        if (!tableExists(QStringLiteral("Z_PRIMARYKEY"))
            || !tableExists(QStringLiteral("ZBASEENTITY")))
            throw FirstGenerationError(
                Code::notFirstGeneration,
                QStringLiteral("%1 is not the database of a first-generation library")
                    .arg(databasePath));

        // The class of every entity number; numbers of classes this model lacks are skipped.
        QHash<qint64, QString> entityNames;
        sqlite3_stmt *entities
            = db.prepare(QStringLiteral("SELECT Z_ENT, Z_NAME FROM Z_PRIMARYKEY"));
        while (db.step(entities, QStringLiteral("Reading the entities")))
            entityNames.insert(sqlite3_column_int64(entities, 0),
                               QString::fromUtf8(reinterpret_cast<const char *>(
                                   sqlite3_column_text(entities, 1))));

        const QSet<QString> columns = tableColumns(db, QStringLiteral("ZBASEENTITY"));
        // These two come first so that the row loop can read the key at position 0 and the entity
        // number at position 1. They also pass isPlainName, so the loop below has to leave them
        // out to avoid selecting them twice.
        QStringList selected {QStringLiteral("Z_PK"), QStringLiteral("Z_ENT")};
        for (const QString &column : columns) {
            if (isPlainName(column) && column != QLatin1String("Z_PK")
                && column != QLatin1String("Z_ENT"))
                selected << column;
        }
        // Positions in this list are the result columns of the SELECT built from it, so the list
        // must not change after this point.
        QHash<QString, int> columnIndex;
        for (int i = 0; i < selected.size(); ++i)
            columnIndex.insert(selected.at(i), i);

        // Column choices per class, made once.
        struct Property
        {
            QString name;
            FirstGenerationType type;
            std::vector<int> columns;
            bool relation;
            int orderColumn;
        };
        QHash<QString, std::vector<Property>> propertiesOf;
        for (const auto &entity : model.entities()) {
            std::vector<Property> properties;
            // Walks from the class up through its bases, so that a record also gets inherited
            // attributes and relations. An empty base name ends the walk.
            for (const FirstGenerationEntity *e = &entity; e;
                 e = e->base.isEmpty() ? nullptr : model.entity(e->base)) {
                for (const auto &attribute : e->attributes)
                    properties.push_back({attribute.name, attribute.type,
                                          candidateColumns(columnIndex, attribute.name), false,
                                          -1});
                // Only to-one relations have a key column in the record's own row. The to-many
                // sides are derived after all records are loaded.
                for (const auto &relation : e->relations) {
                    if (relation.kind != Kind::toOne)
                        continue;
                    // A member of an ordered list keeps its place in "Z_FOK_<relation>".
                    const auto order
                        = columnIndex.find(QStringLiteral("Z_FOK_") + relation.name.toUpper());
                    properties.push_back({relation.name, FirstGenerationType::integer64,
                                          candidateColumns(columnIndex, relation.name), true,
                                          order == columnIndex.end() ? -1 : *order});
                }
            }
            propertiesOf.insert(entity.name, std::move(properties));
        }

        const QString select = QStringLiteral("SELECT ") + selected.join(QStringLiteral(", "))
            + QStringLiteral(" FROM ZBASEENTITY ORDER BY Z_PK");
        sqlite3_stmt *rows = db.prepare(select);
        while (db.step(rows, QStringLiteral("Reading the records"))) {
            const QString entity = entityNames.value(sqlite3_column_int64(rows, 1));
            const auto properties = propertiesOf.constFind(entity);
            if (properties == propertiesOf.constEnd())
                continue; // a class the migration does not know
            // The record keeps a plain pointer back to this store. That pointer stays right
            // because the store cannot be copied and owns the record.
            auto record = std::make_unique<BaseEntity>();
            record->m_store = this;
            record->m_entity = entity;
            record->m_primaryKey = sqlite3_column_int64(rows, 0);
            for (const Property &property : *properties) {
                // The first candidate that decodes to a value wins. For a record with NULL in
                // "ZIBAN" and text in "ZIBAN1", the text is stored under the property's name.
                for (const int column : property.columns) {
                    const QVariant value = decoded(rows, column, property.type);
                    if (!value.isValid())
                        continue;
                    if (property.relation) {
                        // Only the key is stored, since the target may have a higher key and not
                        // be loaded yet. BaseEntity::toOne checks that it exists and has the right
                        // class.
                        record->m_toOne.insert(property.name, value.toLongLong());
                        if (property.orderColumn >= 0
                            && sqlite3_column_type(rows, property.orderColumn) != SQLITE_NULL)
                            record->m_order.insert(
                                property.name, sqlite3_column_double(rows, property.orderColumn));
                    } else {
                        record->m_values.insert(property.name, value);
                    }
                    break;
                }
            }
            m_graph->records.emplace(record->m_primaryKey, std::move(record));
        }

        // The to-many sides of to-one relations.
        for (const auto &[key, record] : m_graph->records) {
            // Turns each key around: if record 7 names record 3 through "document", the entry {3,
            // "document"} gains 7. BaseEntity::toMany looks it up under the name of the inverse.
            for (auto it = record->m_toOne.cbegin(); it != record->m_toOne.cend(); ++it)
                m_graph->toMany[{it.value(), it.key()}].push_back(key);
        }

        // Many-to-many relations live in join tables "Z_<n><RELATION>" whose two columns
        // "Z_<n><NAME>" hold the keys of either side; which side a key is on is told by the
        // record it names.
        static const QRegularExpression joinColumn(QStringLiteral("^Z_\\d+([A-Z0-9]+)$"));
        // The underscore is escaped because LIKE would otherwise take it for any character and
        // also list tables such as "ZBASEENTITY".
        sqlite3_stmt *tables
            = db.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND "
                                        "name LIKE 'Z\\_%' ESCAPE '\\'"));
        QStringList joinTables;
        while (db.step(tables, QStringLiteral("Listing the tables"))) {
            const QString table
                = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(tables, 0)));
            if (isPlainName(table))
                joinTables << table;
        }
        for (const auto &entity : model.entities()) {
            for (const auto &relation : entity.relations) {
                // The relation is kept in a join table only if both sides are to-many; with a
                // to-one inverse its links were already collected above.
                const FirstGenerationRelation *inverse
                    = model.relation(relation.target, relation.inverse);
                if (relation.kind == Kind::toOne || !inverse || inverse->kind == Kind::toOne
                    || entity.name > relation.target)
                    continue; // one table serves both directions; it is read from the first
                for (const QString &table : std::as_const(joinTables)) {
                    QStringList pair;
                    for (const QString &column : tableColumns(db, table)) {
                        const auto match = joinColumn.match(column);
                        if (match.hasMatch() && isPlainName(column)
                            && (match.captured(1) == relation.name.toUpper()
                                || match.captured(1) == relation.inverse.toUpper()))
                            pair << column;
                    }
                    // Both columns must be recognised, one for each side. Other "Z_" tables, such
                    // as "Z_PRIMARYKEY", drop out here.
                    if (pair.size() != 2)
                        continue;
                    sqlite3_stmt *links = db.prepare(
                        QStringLiteral("SELECT %1, %2 FROM %3").arg(pair.at(0), pair.at(1), table));
                    while (db.step(links, QStringLiteral("Reading ") + table)) {
                        const qint64 a = sqlite3_column_int64(links, 0);
                        const qint64 b = sqlite3_column_int64(links, 1);
                        const BaseEntity *first = record(a);
                        const BaseEntity *second = record(b);
                        if (!first || !second)
                            continue; // a link to a record that is gone
                        // The two columns come from an unordered set, so either may hold the
                        // owner. If a = 4 is not of this entity's class and b = 9, then 9 is the
                        // owner and 4 the member.
                        const bool forward = first->isKindOf(entity.name);
                        const qint64 owner = forward ? a : b;
                        const qint64 member = forward ? b : a;
                        // The link is entered for both sides, each under its own relation's name,
                        // because toMany looks up join-table relations by the name it is asked
                        // for.
                        m_graph->toMany[{member, relation.inverse}].push_back(owner);
                        m_graph->toMany[{owner, relation.name}].push_back(member);
                    }
                    // One matching table is enough; the search stops even if that table holds no
                    // links.
                    break;
                }
            }
        }
    } catch (const platform::StoreError &error) {
        // Callers thus need to handle only FirstGenerationError for store failures: problems
        // within the store are reported as damaged, any other store error as cannotOpen.
        throw FirstGenerationError(
            error.code() == platform::StoreError::Code::problemsWithStore ? Code::damaged
                                                                          : Code::cannotOpen,
            QStringLiteral("Cannot read %1: %2").arg(databasePath, error.message()));
    }
}

// Defined here because destroying the unique_ptr needs the complete Graph, which the header only
// declares.
FirstGenerationStore::~FirstGenerationStore() = default;

// Goes through all records on each call and tests each one's class, so a caller that needs the
// result repeatedly should keep it.
std::vector<const BaseEntity *> FirstGenerationStore::fetch(const QString &entity) const
{
    std::vector<const BaseEntity *> found;
    for (const auto &[key, record] : m_graph->records) {
        if (record->isKindOf(entity))
            found.push_back(record.get());
    }
    return found;
}

// Returns null for a key without a record, including rows skipped because their class is not in
// the model.
const BaseEntity *FirstGenerationStore::record(qint64 primaryKey) const
{
    const auto it = m_graph->records.find(primaryKey);
    return it == m_graph->records.end() ? nullptr : it->second.get();
}

bool BaseEntity::isKindOf(const QString &entity) const
{
    return FirstGenerationModel::shared().isKindOf(m_entity, entity);
}

// A name that was never stored gives an invalid QVariant, so an unset attribute and an unknown one
// look the same.
QVariant BaseEntity::value(const QString &attribute) const
{
    return m_values.value(attribute);
}

// Compares as double so that a stored integer 1 and a stored 1.0 both count. Unset gives false,
// and so does another number such as 2.
bool BaseEntity::flag(const QString &attribute) const
{
    const QVariant number = value(attribute);
    return number.isValid() && number.toDouble() == 1;
}

// Gives null if the relation is unset, if the key has no record, or if the record found is not of
// the class the model declares as target.
const BaseEntity *BaseEntity::toOne(const QString &relation) const
{
    const auto it = m_toOne.constFind(relation);
    if (it == m_toOne.constEnd())
        return nullptr;
    const FirstGenerationRelation *declared
        = FirstGenerationModel::shared().relation(m_entity, relation);
    const BaseEntity *target = m_store->record(*it);
    return declared && target && target->isKindOf(declared->target) ? target : nullptr;
}

// Collects the members from the index built at load time, drops those missing or of the wrong
// class, then sorts them and removes duplicates. A to-one or undeclared relation gives an empty
// list.
std::vector<const BaseEntity *> BaseEntity::toMany(const QString &relation) const
{
    const FirstGenerationRelation *declared
        = FirstGenerationModel::shared().relation(m_entity, relation);
    if (!declared || declared->kind == Kind::toOne)
        return {};
    const FirstGenerationRelation *inverse
        = FirstGenerationModel::shared().relation(declared->target, declared->inverse);
    const bool joined = inverse && inverse->kind != Kind::toOne;
    // Keys of the records that name this one through the inverse, or the join table's links.
    const auto keys
        = m_store->m_graph->toMany.value({m_primaryKey, joined ? relation : declared->inverse});
    std::vector<const BaseEntity *> members;
    for (const qint64 key : keys) {
        const BaseEntity *member = m_store->record(key);
        if (member && member->isKindOf(declared->target))
            members.push_back(member);
    }
    std::sort(members.begin(), members.end(), [&](const BaseEntity *a, const BaseEntity *b) {
        // A member's place is stored with its to-one relation back to this record, hence the
        // lookup by the inverse's name. Places 2048 and 1024 put the second member first. A member
        // without a place uses its primary key instead, and equal places are decided by primary
        // key, so the order is the same on each call.
        if (declared->kind == Kind::orderedToMany) {
            const double orderA = a->m_order.value(declared->inverse, double(a->m_primaryKey));
            const double orderB = b->m_order.value(declared->inverse, double(b->m_primaryKey));
            if (orderA != orderB)
                return orderA < orderB;
        }
        return a->m_primaryKey < b->m_primaryKey;
    });
    // Removing neighbours is enough, because the same record compares equal to itself and the sort
    // has put its repeats side by side.
    members.erase(std::unique(members.begin(), members.end()), members.end());
    return members;
}
