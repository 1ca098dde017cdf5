/*
 * Keeps a process-wide table of record factories and declared key dependencies, and answers
 * questions about an entity by walking from it up through its parent entities. Object creation
 * stops at the nearest class with a factory, while dependency lookup merges the declarations of
 * the whole chain. The merged tables are built on first request and cached until another
 * dependency is registered. One mutex guards all of this state.
 */
#include "Platform/Store/managed-object-class.h"

#include "Platform/Store/managed-object.h"

#include <QHash>
#include <QSet>
#include <mutex>

namespace platform {

struct ManagedObjectClassRegistry::State
{
    mutable std::mutex lock;
    QHash<QString, Factory> factories;
    // class name → key → affecting keys, as registered
    QHash<QString, QHash<QString, QStringList>> declarations;
    // by the chain of class names of an entity ("DocumentSchema<BaseSchema")
    mutable QHash<QString, std::shared_ptr<const DependentKeyTable>> tables;
};

ManagedObjectClassRegistry::ManagedObjectClassRegistry() : m_state(std::make_unique<State>()) { }

ManagedObjectClassRegistry &ManagedObjectClassRegistry::shared()
{
    // Created on the first call; the language makes this initialisation safe when several threads
    // arrive at once.
    static ManagedObjectClassRegistry registry;
    return registry;
}

void ManagedObjectClassRegistry::registerFactory(const QString &className, Factory factory)
{
    std::lock_guard guard(m_state->lock);
    // A second registration for the same class name replaces the first.
    m_state->factories.insert(className, std::move(factory));
}

void ManagedObjectClassRegistry::registerDependentKeys(const QString &className, const QString &key,
                                                       const QStringList &affectingKeys)
{
    std::lock_guard guard(m_state->lock);
    // Repeated registrations for one key add to its list instead of replacing it, and duplicates
    // are dropped.
    QStringList &list = m_state->declarations[className][key];
    for (const QString &k : affectingKeys) {
        if (!list.contains(k))
            list.append(k);
    }
    // Any cached table may include this class in its chain, so all are dropped. Callers still
    // holding one keep it alive, unchanged, through their shared pointer.
    m_state->tables.clear();
}

std::shared_ptr<ManagedObject>
ManagedObjectClassRegistry::makeObject(const EntityDescription &entity) const
{
    Factory factory;
    {
        std::lock_guard guard(m_state->lock);
        // value() gives an empty function for an unregistered class, which keeps the walk going to
        // the parent entity.
        for (const EntityDescription *e = &entity; e && !factory; e = e->superentity())
            factory = m_state->factories.value(e->managedObjectClassName());
    }
    // The factory is copied out and called after the lock is released: the mutex is not recursive,
    // so a record constructor that used the registry would otherwise deadlock.
    return factory ? factory() : std::make_shared<ManagedObject>();
}

std::shared_ptr<const DependentKeyTable>
ManagedObjectClassRegistry::dependentKeys(const EntityDescription &entity) const
{
    QStringList chain;
    for (const EntityDescription *e = &entity; e; e = e->superentity())
        chain.append(e->managedObjectClassName());
    const QString cacheKey = chain.join(QLatin1Char('<'));

    // Held until the new table is stored, so no registration can slip in between reading the
    // declarations and caching the result.
    std::lock_guard guard(m_state->lock);
    if (auto cached = m_state->tables.value(cacheKey))
        return cached;

    // computed key → affecting keys, over the whole class chain
    QHash<QString, QStringList> affecting;
    for (const QString &className : chain) {
        const auto declared = m_state->declarations.value(className);
        for (auto it = declared.begin(); it != declared.end(); ++it) {
            // A key declared by both a class and its parent gets the union of the two lists.
            QStringList &list = affecting[it.key()];
            for (const QString &k : it.value()) {
                if (!list.contains(k))
                    list.append(k);
            }
        }
    }
    // Invert and close transitively: a change of k reaches every computed key that depends on
    // k directly or through another computed key.
    auto table = std::make_shared<DependentKeyTable>();
    QSet<QString> keys;
    for (auto it = affecting.begin(); it != affecting.end(); ++it) {
        for (const QString &k : it.value())
            keys.insert(k);
    }
    for (const QString &key : keys) {
        QStringList reached;
        // Breadth-first search from one key. If b is affected by a, and c by b, then a reaches b
        // first and c through it, giving a → [b, c] and b → [c].
        QList<QString> work {key};
        while (!work.isEmpty()) {
            const QString current = work.takeFirst();
            for (auto it = affecting.begin(); it != affecting.end(); ++it) {
                // Skipping keys already reached, and the starting key itself, ends the search even
                // when declarations form a cycle.
                if (it.value().contains(current) && !reached.contains(it.key())
                    && it.key() != key) {
                    reached.append(it.key());
                    work.append(it.key());
                }
            }
        }
        // Empty only for a key listed solely under itself; dependentsOf() then answers nullptr.
        if (!reached.isEmpty())
            table->dependents.emplace(key, reached);
    }
    m_state->tables.insert(cacheKey, table);
    return table;
}

} // namespace platform
