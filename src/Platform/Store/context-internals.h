#pragma once

// Internal to the context implementation (managed-object-context*.cpp).

#include "Platform/Store/key-value-source.h"
#include "Platform/Store/managed-object-context.h"
#include "Platform/Store/managed-object-model.h"
#include "Platform/Store/managed-object-state.h"
#include "Platform/Store/sqlite-store.h"

#include <QHash>
#include <functional>
#include <mutex>
#include <vector>

namespace platform {

struct ManagedObjectContext::Observers
{
    template<class Function>
    struct List
    {
        std::vector<std::pair<ObserverId, Function>> entries;
        // A copy: an observer may add or remove observers.
        std::vector<Function> snapshot() const
        {
            std::vector<Function> functions;
            for (const auto &entry : entries)
                functions.push_back(entry.second);
            return functions;
        }
    };
    List<std::function<void(const ObjectsDidChangeEvent &)>> didChange;
    List<std::function<void(ManagedObjectContext &)>> willSave;
    List<std::function<void(const ContextSaveEvent &)>> didSave;
    ObserverId nextId = 1;
    std::mutex lock; // observers may be added and removed from any thread

    template<class Function>
    std::vector<Function> snapshot(const List<Function> &list)
    {
        std::lock_guard guard(lock);
        return list.snapshot();
    }
};

// A record as a context's parent chain or the store holds it.
struct ManagedObjectContext::SourceRecord
{
    const EntityDescription *entity = nullptr;
    std::vector<QVariant> values;
    std::int64_t stamp = 0;
    bool deleted = false; // deleted in a parent context, not yet saved
};

// The unsaved records of a context's parents that a fetch must see instead of the store's rows.
struct PendingOverlay
{
    struct Entry
    {
        ManagedObjectID id;
        const EntityDescription *entity = nullptr;
        bool deleted = false;
        bool inserted = false; // not in the store yet
        std::vector<QVariant> values;
        std::int64_t stamp = 0;
    };
    QHash<ManagedObjectID, Entry> entries;
};

// The final unsaved state of every record of one entity tree, as a fetch judges it: the
// context's own records on top of its parents' ones, in primary-key order. The values point
// into `parents` or into the context's records, so a view lives no longer than its fetch.
struct UnsavedView
{
    struct State
    {
        ManagedObjectID id;
        const EntityDescription *entity = nullptr;
        bool deleted = false;
        bool inserted = false; // not in the store yet
        const std::vector<QVariant> *values = nullptr; // none when deleted
    };
    PendingOverlay parents;
    std::vector<State> states;

    // The stored rows of one store that an unsaved state stands in for.
    std::vector<std::int64_t> storedKeys(std::uint32_t storeSerial) const
    {
        std::vector<std::int64_t> keys;
        for (const State &state : states) {
            if (!state.inserted && state.id.storeSerial() == storeSerial)
                keys.push_back(state.id.primaryKey());
        }
        return keys;
    }
};

// A child's save as its parent applies it.
struct ChildSave
{
    struct Entry
    {
        StoreChange::Kind kind = StoreChange::Kind::insert;
        ManagedObjectID id;
        const EntityDescription *entity = nullptr;
        std::vector<QVariant> values;
        std::vector<int> changed; // the attributes the child set
        std::int64_t baseStamp = 0; // the version of the parent's state the child started from
    };
    std::vector<Entry> entries;
    MergePolicy policy = MergePolicy::error;
};

struct ChildSaveResult
{
    struct Entry
    {
        std::int64_t stamp = 0;
        std::vector<QVariant> values; // the parent's values after applying
        // An insert that the parent holds exactly as sent (nothing wrote to it since): the
        // values are not handed back, the child sent them.
        bool asSent = false;
    };
    std::vector<Entry> entries;
};

struct ManagedObjectContext::FetchPlan
{
    const FetchRequest *request = nullptr;
    const EntityDescription *entity = nullptr;
    std::vector<std::shared_ptr<SqliteStore>> stores;
};

// Predicates over the values of a record that is not materialised.
class ValuesSource : public KeyValueSource
{
public:
    ValuesSource(const EntityDescription &entity, const std::vector<QVariant> &values)
        : m_entity(entity), m_values(values)
    { }
    QVariant valueForKeyPath(QStringView keyPath) const override
    {
        const int index = m_entity.attributeIndex(keyPath);
        return index < 0 ? QVariant() : m_values[std::size_t(index)];
    }

private:
    const EntityDescription &m_entity;
    const std::vector<QVariant> &m_values;
};

} // namespace platform
