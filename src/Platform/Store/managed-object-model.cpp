/*
 * Turns a model description into a graph of entities and attributes and answers lookups on it by
 * name. fromDescription() checks the names, puts parents before children, builds each entity on a
 * copy of its parent's attributes, then fills the families and hashes a sorted text of the result.
 * Each step leans on the ones before it, so their order matters. The model owns the entities and
 * attributes, while the links among them are raw pointers. A broken rule throws through fail(),
 * and the half-built model goes with the exception.
 */
#include "Platform/Store/managed-object-model.h"

#include "Platform/Store/attribute-value.h"
#include "Platform/Store/store-error.h"

#include <QCryptographicHash>
#include <QSet>
#include <algorithm>

namespace platform {

namespace {

[[noreturn]] void fail(const QString &message)
{
    throw StoreError(StoreError::Code::invalidModel, QStringLiteral("Invalid model: ") + message);
}

// The text that the version hash is taken of: one line per entity and attribute, sorted, so
// that the order of the description does not change the hash.
QByteArray canonicalForm(const QList<const EntityDescription *> &entities)
{
    QStringList lines;
    for (const EntityDescription *entity : entities) {
        lines.append(QStringLiteral("E %1 < %2%3")
                         .arg(entity->name(),
                              entity->superentity() ? entity->superentity()->name() : QString(),
                              entity->isAbstract() ? QStringLiteral(" abstract") : QString()));
        for (const AttributeDescription *a : entity->attributes()) {
            // Inherited attributes get their line from the entity that declares them; the parent's
            // name in the E line ties the two together.
            if (&a->entity() != entity)
                continue;
            const QVariant &d = a->defaultValue();
            QString defaultText;
            if (d.isValid()) {
                if (d.metaType() == QMetaType::fromType<Decimal>())
                    defaultText = d.value<Decimal>().toString();
                else if (d.typeId() == QMetaType::QDateTime)
                    defaultText = QString::number(d.toDateTime().toMSecsSinceEpoch());
                else if (d.typeId() == QMetaType::QByteArray)
                    defaultText = QString::fromLatin1(d.toByteArray().toBase64());
                else
                    defaultText = d.toString();
            }
            // The quotes keep a text default of "none", written ='none', apart from no default at
            // all, written =none.
            lines.append(QStringLiteral("A %1.%2 %3%4%5%6 =%7")
                             .arg(entity->name(), a->name(), attributeTypeName(a->type()),
                                  a->isOptional() ? QStringLiteral(" optional") : QString(),
                                  a->isIndexed() ? QStringLiteral(" indexed") : QString(),
                                  a->isFolded() ? QStringLiteral(" folded") : QString(),
                                  d.isValid()
                                      ? QStringLiteral("'") + defaultText + QStringLiteral("'")
                                      : QStringLiteral("none")));
        }
        // Names inside one index keep their order: "a,b" and "b,a" make different lines and so
        // different hashes.
        for (const QStringList &index : entity->compoundIndexes())
            lines.append(
                QStringLiteral("I %1 %2").arg(entity->name(), index.join(QLatin1Char(','))));
    }
    lines.sort();
    return lines.join(QLatin1Char('\n')).toUtf8();
}

} // namespace

bool isValidModelName(QStringView name)
{
    if (name.isEmpty() || name.size() > 128)
        return false;
    // The ranges are ASCII, so accented letters are refused. "a1" passes, while "1a" fails because
    // digits count from the second position on.
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        const bool letter = (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('_');
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!letter && !(digit && i > 0))
            return false;
    }
    return true;
}

// A separate test because isValidModelName() accepts "Z_x"; the builder below applies both to
// entity and attribute names.
static bool isReservedName(QStringView name)
{
    // The store's own tables and columns begin with "Z_".
    return name.startsWith(QLatin1String("Z_")) || name.startsWith(QLatin1String("z_"));
}

bool EntityDescription::isKindOfEntity(const EntityDescription &other) const
{
    // Starts at this entity, so an entity is a kind of itself. The comparison is by address:
    // entities of the same name from two models do not match.
    for (const EntityDescription *e = this; e; e = e->m_superentity) {
        if (e == &other)
            return true;
    }
    return false;
}

const AttributeDescription *EntityDescription::attributeNamed(QStringView name) const
{
    const int index = attributeIndex(name);
    // The -1 of a missing name has to be caught before the cast, which would turn it into a huge
    // position.
    return index < 0 ? nullptr : m_attributes[std::size_t(index)];
}

int EntityDescription::attributeIndex(QStringView name) const
{
    const auto it = m_attributeIndexes.find(name);
    return it == m_attributeIndexes.end() ? -1 : it->second;
}

QStringList EntityDescription::attributeNames() const
{
    QStringList names;
    names.reserve(qsizetype(m_attributes.size()));
    for (const AttributeDescription *a : m_attributes)
        names.append(a->name());
    return names;
}

std::shared_ptr<const ManagedObjectModel> ManagedObjectModel::fromFile(const QString &path)
{
    return fromDescription(ModelDescription::fromFile(path));
}

std::shared_ptr<const ManagedObjectModel>
ManagedObjectModel::fromDescription(const ModelDescription &description)
{
    // The constructor is private and so out of reach of std::make_shared, hence the plain new.
    std::shared_ptr<ManagedObjectModel> model(new ManagedObjectModel);
    model->m_description = description;

    QHash<QString, const EntitySpec *> specs;
    for (const EntitySpec &spec : description.entities) {
        if (!isValidModelName(spec.name) || isReservedName(spec.name))
            fail(QStringLiteral("entity name \"%1\" is not allowed").arg(spec.name));
        if (specs.contains(spec.name))
            fail(QStringLiteral("entity \"%1\" appears twice").arg(spec.name));
        specs.insert(spec.name, &spec);
    }

    // Parents before children, keeping the description's order otherwise.
    QList<const EntitySpec *> ordered;
    // Each pass places the entities whose parent is already placed. Listed as C (parent B), B
    // (parent A), A, the first pass places A, the second B and the third C; listed as A, B, C, one
    // pass is enough. The duplicate check above matters here: a second entity of the same name
    // would be skipped in every pass, and the sizes could not become equal.
    QSet<QString> placed;
    while (ordered.size() < description.entities.size()) {
        bool progress = false;
        for (const EntitySpec &spec : description.entities) {
            if (placed.contains(spec.name))
                continue;
            if (!spec.parent.isEmpty() && !specs.contains(spec.parent))
                fail(QStringLiteral("entity \"%1\" names the unknown parent \"%2\"")
                         .arg(spec.name, spec.parent));
            if (spec.parent.isEmpty() || placed.contains(spec.parent)) {
                ordered.append(&spec);
                placed.insert(spec.name);
                progress = true;
            }
        }
        // Unknown parents have thrown by now, so a pass that places nothing means that the
        // remaining entities wait for one another, or for an ancestor that does.
        if (!progress)
            fail(QStringLiteral("the parents of the entities form a cycle"));
    }

    for (const EntitySpec *spec : ordered) {
        auto entity = std::make_unique<EntityDescription>();
        EntityDescription *e = entity.get();
        e->m_name = spec->name;
        e->m_className = spec->className.isEmpty() ? spec->name : spec->className;
        e->m_abstract = spec->abstract;
        e->m_model = model.get();
        if (!spec->parent.isEmpty()) {
            // at() finds the parent because parents come first in the ordered list. The cast is
            // sound since the entity was created non-const by this same loop; it is needed to add
            // the child to the parent's list.
            EntityDescription *parent
                = const_cast<EntityDescription *>(model->m_entitiesByName.at(spec->parent));
            e->m_superentity = parent;
            e->m_root = parent->m_root;
            // Copies the parent's finished lists, which keeps inherited indexes unchanged: under a
            // parent with three attributes, 0 to 2 are inherited and the child's first own
            // attribute gets index 3.
            e->m_attributes = parent->m_attributes;
            e->m_attributeIndexes = parent->m_attributeIndexes;
            parent->m_subentities.append(e);
        } else {
            e->m_root = e;
        }
        for (const AttributeSpec &a : spec->attributes) {
            const QString where = spec->name + QLatin1Char('.') + a.name;
            if (!isValidModelName(a.name) || isReservedName(a.name))
                fail(QStringLiteral("attribute name \"%1\" is not allowed").arg(where));
            // The map already holds the inherited names, so one lookup catches both cases. Sibling
            // entities do not see each other's names here.
            if (e->m_attributeIndexes.count(a.name))
                fail(
                    QStringLiteral("attribute \"%1\" is declared twice or repeats an inherited one")
                        .arg(where));
            if (!a.optional && !isScalarType(a.type))
                fail(QStringLiteral("\"%1\" may not be non-optional: only numbers and Booleans are "
                                    "scalars")
                         .arg(where));
            auto attribute = std::make_unique<AttributeDescription>();
            attribute->m_name = a.name;
            attribute->m_type = a.type;
            attribute->m_optional = a.optional;
            attribute->m_indexed = a.indexed;
            if (a.folded && a.type != AttributeType::text)
                fail(QStringLiteral("\"%1\" may not be folded: only texts are").arg(where));
            attribute->m_folded = a.folded;
            // An empty optional means the default does not fit the type; an optional holding an
            // invalid QVariant means there is no default, which is allowed.
            const std::optional<QVariant> d = canonicalAttributeValue(a.type, a.defaultValue);
            if (!d)
                fail(QStringLiteral("the default of \"%1\" does not suit its type").arg(where));
            attribute->m_defaultValue = *d;
            // Without a default, an optional attribute starts with no value and a non-optional one
            // with its type's zero value, which exists because the check above admits only scalars
            // as non-optional.
            attribute->m_initialValue
                = d->isValid() ? *d : (a.optional ? QVariant() : zeroValue(a.type));
            // Taken before the push_back below, so the size is the position the attribute is about
            // to get; the index, the name map and the list must agree.
            attribute->m_index = int(e->m_attributes.size());
            attribute->m_entity = e;
            e->m_attributeIndexes.emplace(a.name, attribute->m_index);
            e->m_attributes.push_back(attribute.get());
            model->m_attributes.push_back(std::move(attribute));
        }
        // Runs after the entity's own attributes are in the map, so an index may combine own and
        // inherited ones, but not those of a sub-entity.
        for (const QStringList &index : spec->indexes) {
            for (const QString &name : index) {
                if (!e->m_attributeIndexes.count(name))
                    fail(QStringLiteral("an index of \"%1\" names the unknown attribute \"%2\"")
                             .arg(spec->name, name));
            }
        }
        e->m_indexes = spec->indexes;
        model->m_entitiesByName.emplace(e->m_name, e);
        model->m_entityList.append(e);
        // Moving the unique_ptr leaves the entity at its address, so the raw pointers stored in
        // the map, the list and the parent stay valid.
        model->m_entities.push_back(std::move(entity));
    }

    // Families: every entity lists itself and all below it, in model order.
    for (const EntityDescription *entity : model->m_entityList) {
        // Adds the entity to its own family and to that of each ancestor. For A, B under A and C
        // under B, A ends with A, B, C, B with B, C, and C with itself. Each entity comes first in
        // its own family because the list has parents before children.
        for (const EntityDescription *e = entity; e; e = e->m_superentity)
            const_cast<EntityDescription *>(e)->m_family.append(entity);
    }

    // Has to come after the loops above, since the text is read from the finished entities, their
    // parents and their attributes.
    model->m_versionHash
        = QCryptographicHash::hash(canonicalForm(model->m_entityList), QCryptographicHash::Sha256)
              .toHex();
    return model;
}

const EntityDescription *ManagedObjectModel::entityNamed(QStringView name) const
{
    const auto it = m_entitiesByName.find(name);
    return it == m_entitiesByName.end() ? nullptr : it->second;
}

QStringList ManagedObjectModel::entityNames() const
{
    QStringList names;
    // Walks the list and not the name map, whose unordered iteration would lose the model order.
    for (const EntityDescription *e : m_entityList)
        names.append(e->name());
    return names;
}

} // namespace platform
