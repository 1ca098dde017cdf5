#pragma once

#include "Platform/Store/attribute-type.h"
#include "Platform/Store/model-description.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <unordered_map>
#include <vector>

namespace platform {

class EntityDescription;
class ManagedObjectModel;

// Hashing for maps keyed by QString that are searched with a QStringView (no allocation).
struct StringViewHash
{
    using is_transparent = void;
    std::size_t operator()(QStringView s) const noexcept { return qHash(s); }
    std::size_t operator()(const QString &s) const noexcept { return qHash(QStringView(s)); }
};
struct StringViewEqual
{
    using is_transparent = void;
    bool operator()(QStringView a, QStringView b) const noexcept { return a == b; }
};
template<class Value>
using StringViewMap = std::unordered_map<QString, Value, StringViewHash, StringViewEqual>;

// One stored attribute of an entity. Its index is its position among all attributes of the
// entity, inherited ones first, so an attribute declared by a parent has the same index in
// every sub-entity: typed accessors address values by these indexes.
class AttributeDescription
{
public:
    const QString &name() const { return m_name; }
    AttributeType type() const { return m_type; }
    bool isOptional() const { return m_optional; }
    // Canonical form (attribute-value.h); invalid when the model gives none.
    const QVariant &defaultValue() const { return m_defaultValue; }
    // What a new record starts with, and what a scalar reads as when the store holds nothing:
    // the default, else for a scalar its zero value, else no value.
    const QVariant &initialValue() const { return m_initialValue; }
    bool isIndexed() const { return m_indexed; }
    // A text whose case- and diacritic-folded copy the store keeps beside it, so that [cd]
    // searches compare stored folds instead of folding every row again.
    bool isFolded() const { return m_folded; }
    int index() const { return m_index; }
    // The entity that declares it (a parent of the entity that was asked, for inherited ones).
    const EntityDescription &entity() const { return *m_entity; }

private:
    friend class ManagedObjectModel;
    QString m_name;
    AttributeType m_type = AttributeType::text;
    bool m_optional = true;
    bool m_indexed = false;
    bool m_folded = false;
    QVariant m_defaultValue;
    QVariant m_initialValue;
    int m_index = -1;
    const EntityDescription *m_entity = nullptr;
};

// An entity of the model: a kind of record. Entities form trees by inheritance; every entity
// of one tree is stored in one table (the tree's root names it).
class EntityDescription
{
public:
    const QString &name() const { return m_name; }
    const QString &managedObjectClassName() const { return m_className; }
    bool isAbstract() const { return m_abstract; }
    const ManagedObjectModel &model() const { return *m_model; }

    const EntityDescription *superentity() const { return m_superentity; }
    const EntityDescription &rootEntity() const { return *m_root; }
    // Direct sub-entities, in model order.
    const QList<const EntityDescription *> &subentities() const { return m_subentities; }
    // This entity and every entity below it, this one first.
    const QList<const EntityDescription *> &selfAndDescendants() const { return m_family; }
    // True when this entity is `other` or derives from it.
    bool isKindOfEntity(const EntityDescription &other) const;

    // All attributes, inherited first; attributes()[i].index() == i.
    const std::vector<const AttributeDescription *> &attributes() const { return m_attributes; }
    int attributeCount() const { return int(m_attributes.size()); }
    const AttributeDescription *attributeNamed(QStringView name) const;
    int attributeIndex(QStringView name) const; // -1 when the entity has no such attribute
    QStringList attributeNames() const;
    // Compound indexes declared by this entity (attribute names).
    const QList<QStringList> &compoundIndexes() const { return m_indexes; }

private:
    friend class ManagedObjectModel;
    QString m_name;
    QString m_className;
    bool m_abstract = false;
    const ManagedObjectModel *m_model = nullptr;
    const EntityDescription *m_superentity = nullptr;
    const EntityDescription *m_root = nullptr;
    QList<const EntityDescription *> m_subentities;
    QList<const EntityDescription *> m_family;
    std::vector<const AttributeDescription *> m_attributes;
    StringViewMap<int> m_attributeIndexes;
    QList<QStringList> m_indexes;
};

// The data model: the entities with their attributes, checked once when it is built and
// immutable afterwards, so it may be shared by every thread. Shared through a shared_ptr;
// entity and attribute descriptions live as long as the model.
class ManagedObjectModel
{
public:
    // Throws StoreError::invalidModel: duplicate or malformed names (letters, digits and "_",
    // not starting with a digit or with "Z_"), unknown or cyclic parents, an attribute that
    // repeats an inherited one, a default that does not suit its type, an index over an
    // unknown attribute.
    static std::shared_ptr<const ManagedObjectModel>
    fromDescription(const ModelDescription &description);
    // The model description file (model-description.h). Throws StoreError::invalidModel.
    static std::shared_ptr<const ManagedObjectModel> fromFile(const QString &path);

    ManagedObjectModel(const ManagedObjectModel &) = delete;
    ManagedObjectModel &operator=(const ManagedObjectModel &) = delete;

    // In model order (parents before their children).
    const QList<const EntityDescription *> &entities() const { return m_entityList; }
    const EntityDescription *entityNamed(QStringView name) const;
    QStringList entityNames() const;

    // SHA-256 (hex) over everything that shapes the stored data: entities, parents, attribute
    // names, types, optionality, defaults and indexes. Class names do not count.
    const QByteArray &versionHash() const { return m_versionHash; }

    // The description the model was built from.
    const ModelDescription &description() const { return m_description; }

private:
    ManagedObjectModel() = default;

    ModelDescription m_description;
    std::vector<std::unique_ptr<EntityDescription>> m_entities;
    std::vector<std::unique_ptr<AttributeDescription>> m_attributes;
    QList<const EntityDescription *> m_entityList;
    StringViewMap<const EntityDescription *> m_entitiesByName;
    QByteArray m_versionHash;
};

// Letters, digits and "_", not starting with a digit: the names of entities and attributes.
bool isValidModelName(QStringView name);

} // namespace platform
