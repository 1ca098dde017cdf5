#pragma once

#include "Platform/Store/managed-object-model.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace platform {

class EntityDescription;
class ManagedObject;

// For one entity: which computed keys change with which key (the platform's key paths
// affecting a value), closed transitively.
struct DependentKeyTable
{
    // key → the computed keys whose observers must hear of its changes.
    StringViewMap<QStringList> dependents;
    const QStringList *dependentsOf(QStringView key) const
    {
        const auto it = dependents.find(key);
        return it == dependents.end() ? nullptr : &it->second;
    }
};

// The object runtime of the store: which C++ class makes the records of an entity (by the
// class name the model gives it), and which computed keys each class declares. Register at
// start-up, before records are made; every member may be called from any thread.
class ManagedObjectClassRegistry
{
public:
    using Factory = std::function<std::shared_ptr<ManagedObject>()>;

    static ManagedObjectClassRegistry &shared();

    template<class RecordClass>
    void registerClass(const QString &className)
    {
        registerFactory(className, [] { return std::make_shared<RecordClass>(); });
    }
    void registerFactory(const QString &className, Factory factory);

    // Observers of `key` on records of `className` (and its sub-classes) are told when any of
    // `affectingKeys` changes, as if `key` itself had changed.
    void registerDependentKeys(const QString &className, const QString &key,
                               const QStringList &affectingKeys);

    // A record for `entity`: made by the factory of its class, else of the nearest parent
    // entity's class, else a plain ManagedObject.
    std::shared_ptr<ManagedObject> makeObject(const EntityDescription &entity) const;
    // Declarations of the entity's class and of its parent entities' classes.
    std::shared_ptr<const DependentKeyTable> dependentKeys(const EntityDescription &entity) const;

private:
    ManagedObjectClassRegistry();
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace platform
