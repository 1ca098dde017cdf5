#pragma once

#include <QString>
#include <vector>

// The data model of a first-generation library's "Database.sqlite": its record classes with
// their attributes and relations, as far as the migration reads them. Every class derives from
// BaseEntity; no code makes or changes such records.

enum class FirstGenerationType { text, date, decimal, number, data, integer64 };

struct FirstGenerationAttribute
{
    QString name;
    FirstGenerationType type;
};

struct FirstGenerationRelation
{
    enum class Kind { toOne, toMany, orderedToMany };
    QString name;
    Kind kind;
    QString target; // entity name
    QString inverse; // relation of the target that points back
};

struct FirstGenerationEntity
{
    QString name;
    QString base; // empty for BaseEntity
    std::vector<FirstGenerationAttribute> attributes;
    std::vector<FirstGenerationRelation> relations;
};

class FirstGenerationModel
{
public:
    static const FirstGenerationModel &shared();

    const std::vector<FirstGenerationEntity> &entities() const { return m_entities; }
    const FirstGenerationEntity *entity(const QString &name) const;
    // Whether `name` is `ancestor` or derives from it.
    bool isKindOf(const QString &name, const QString &ancestor) const;
    // The attribute or relation declared by the entity or one of its bases; null for none.
    const FirstGenerationAttribute *attribute(const QString &entity, const QString &name) const;
    const FirstGenerationRelation *relation(const QString &entity, const QString &name) const;

private:
    FirstGenerationModel();
    template<typename Member, typename Members>
    const Member *declared(const QString &entity, const QString &name, Members members) const;
    std::vector<FirstGenerationEntity> m_entities;
};
