#pragma once

#include "Platform/Store/attribute-type.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace platform {

class EntityDescription;
class ManagedObjectModel;
class SqliteConnection;

// How a model lies in an SQLite file, and the creation and migration of that layout.
//
// File layout. Every entity tree (a root entity with all entities below it) is one table named
// after the root, with the columns Z_PK (the primary key), Z_ENT (the entity's code) and Z_OPT
// (the row version, raised by every write), and one column per attribute of any entity of the
// tree. Attributes of different entities share a column when name, type and optionality agree;
// otherwise the later one gets "<name>_<entity>". Z_METADATA holds the store format number,
// the model's version hash, the store identifier and the model description; Z_ENTITY and
// Z_ATTRIBUTE record the entity codes and the column of every attribute, so that later models
// extend the layout instead of recomputing it.
//
// Folded copies. A text attribute marked folded has a second column "Z_FOLD_<column>" holding
// folvara_fold(<column>, 3), its case- and diacritic-folded form, written with every insert and
// every update of the column; [cd] comparisons read it instead of folding each row. The copies
// follow the model like the indexes (added and filled, or dropped, when the model changes).
//
// Migration (when the hash differs and the options allow it): new entities and new attributes
// are added (new tables, ALTER TABLE ADD COLUMN; existing rows take the attribute's default),
// indexes follow the model. Everything else fails with StoreError::migrationFailed and
// changes nothing: a removed entity or attribute (its data would be dropped without a word), a
// changed type, optionality or parent, another store format, or a file that is not a store of
// this program. The file is a cache that sync rebuilds, so the caller's answer to that error
// is a rebuild, never a guess.
class StoreSchema
{
public:
    static constexpr int storeFormat = 1;

    struct Column
    {
        QString name;
        AttributeType type;
        bool scalar;
        QString folded = {}; // the column of its folded copy; empty for none
    };

    struct Table
    {
        QString name; // the root entity's name
        std::vector<Column> columns; // attribute columns, in creation order
    };

    struct Entity
    {
        const EntityDescription *entity = nullptr;
        int code = 0;
        const Table *table = nullptr;
        // attribute index → index into table->columns
        std::vector<int> columnOfAttribute;
        // The codes of this entity alone, and of it with every entity below it.
        QList<int> codes;
        QList<int> familyCodes;
    };

    // Opens the layout of the connection's file for `model`: creates it in an empty file,
    // adopts it when the hash matches, migrates it when `migrate` is set, and throws
    // StoreError (migrationFailed, problemsWithStore, io) otherwise. Returns the store
    // identifier kept in the file.
    static std::unique_ptr<StoreSchema> open(SqliteConnection &connection,
                                             const ManagedObjectModel &model, bool migrate,
                                             QString *identifier);

    const Entity &entity(const EntityDescription &entity) const;
    // The entity of a row's Z_ENT code (null for an unknown code).
    const EntityDescription *entityForCode(int code) const;

    // SQL for a column list of `table`: "Z_PK","Z_ENT","Z_OPT" followed by the columns.
    static QString systemColumns();
    // The folded copy of `column`, as SQL over a value (a column or a parameter).
    static QString foldedColumnName(const QString &column);
    static QString foldedValue(const QString &value);

private:
    StoreSchema() = default;
    void buildFromStored(const ManagedObjectModel &model, SqliteConnection &connection);

    std::vector<std::unique_ptr<Table>> m_tables;
    QHash<const EntityDescription *, Entity> m_entities;
    QHash<int, const EntityDescription *> m_entitiesByCode;
};

} // namespace platform
