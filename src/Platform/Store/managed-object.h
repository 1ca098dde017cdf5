#pragma once

#include "Platform/Store/attribute-value.h"
#include "Platform/Store/key-value-source.h"
#include "Platform/Store/managed-object-id.h"

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

class AttributeDescription;
class EntityDescription;
class ManagedObjectContext;
class ManagedObject;
struct DependentKeyTable;

using ManagedObjectPtr = std::shared_ptr<ManagedObject>;

// The base of every record class: one record of an entity, living in one context.
//
// Values. Each attribute of the entity has a value, addressed by name (key-value access) or by
// its index in the entity (typed accessors). Optional attributes may hold no value (an invalid
// QVariant); scalar attributes always hold one. Values are in the canonical form of
// attribute-value.h; writes convert into it and refuse what does not fit (StoreError
// ::validation). A key that is neither an attribute nor a computed property of the class is
// refused with StoreError::unknownAttribute: no write ever adds a key.
//
// Writes. setValue() and setValueAt() are tracked changes: observers of the key (and of the
// computed keys that depend on it) are told, the change joins the context's pending changes,
// the current event (objects-did-change, changedValuesForCurrentEvent()) and the undo manager.
// setPrimitiveValue() is silent: no observer, no event, no undo; the record still counts as
// changed, and the value is saved. willChangeValue() / didChangeValue() around a primitive
// write make it a tracked change again (for setters written by hand).
//
// Threads. A record belongs to its context's queue and is touched only there. Records are
// shared objects (ManagedObjectPtr); the context keeps changed records alive until they are
// saved and forgets unchanged ones nobody holds.
class ManagedObject : public KeyValueSource, public std::enable_shared_from_this<ManagedObject>
{
public:
    ManagedObject();
    ~ManagedObject() override;
    ManagedObject(const ManagedObject &) = delete;
    ManagedObject &operator=(const ManagedObject &) = delete;

    const EntityDescription &entity() const { return *m_entity; }
    // The context the record lives in; null once it has left it (deleted and saved, reset, or
    // its context is gone).
    ManagedObjectContext *managedObjectContext() const { return m_context; }
    const ManagedObjectID &objectID() const { return m_id; }

    // Key-value access by name: attributes and the computed properties of the class.
    QVariant value(QStringView key) const;
    void setValue(QStringView key, const QVariant &value);
    // Attributes only, bypassing the class's own accessors and every notification.
    QVariant primitiveValue(QStringView key) const;
    void setPrimitiveValue(QStringView key, const QVariant &value);
    // True for the entity's attributes and the class's computed keys.
    bool hasKey(QStringView key) const;

    // The same by attribute index (EntityDescription::attributeIndex()).
    const QVariant &valueAt(int index) const;
    void setValueAt(int index, const QVariant &value);
    void setPrimitiveValueAt(int index, const QVariant &value);

    // Typed access for generated accessors: T is std::optional<QString>, std::optional<QDateTime>,
    // std::optional<QByteArray>, std::optional<Decimal>, std::optional<bool>, std::optional<int>,
    // bool, int, qint16, qint64, float, double… (attribute-value.h).
    template<class T>
    T typedValue(int index) const
    {
        return AttributeValueTraits<T>::fromVariant(valueAt(index));
    }
    template<class T>
    void setTypedValue(int index, const T &value)
    {
        setValueAt(index, AttributeValueTraits<T>::toVariant(value));
    }
    template<class T>
    void setTypedPrimitiveValue(int index, const T &value)
    {
        setPrimitiveValueAt(index, AttributeValueTraits<T>::toVariant(value));
    }

    // Brackets for a hand-written setter; the key may be an attribute or a computed key.
    void willChangeValue(QStringView key);
    void didChangeValue(QStringView key);

    // Observation of one key (an attribute or a computed key). Observers run synchronously on
    // the context's queue, after the value changed, also for changes that arrive from a child
    // save or a refresh.
    struct Change
    {
        ManagedObject *object;
        QString key;
        QVariant oldValue;
        QVariant newValue;
    };
    using Observer = std::function<void(const Change &)>;
    using ObserverId = std::uint64_t;
    ObserverId addObserver(const QString &key, Observer observer);
    void removeObserver(ObserverId id);

    // Pending state in its context.
    bool isInserted() const { return m_inserted; }
    bool isUpdated() const;
    bool isDeleted() const { return m_deleted; }
    bool hasChanges() const { return m_inserted || m_deleted || isUpdated(); }
    // Attributes changed since the record was fetched or last saved (silent writes included),
    // with their current values. For an inserted record: the attributes set after insertion.
    QVariantMap changedValues() const;
    // Attributes changed in the current event (since the last processPendingChanges()), with
    // the values they had before it. For a record deleted in this event: all of its values.
    QVariantMap changedValuesForCurrentEvent() const;
    // The values as last fetched or saved (all attributes when `keys` is empty); nothing for
    // a record never saved.
    QVariantMap committedValues(const QStringList &keys = {}) const;

    // "<Entity x-folvara://…/p12>", for log lines.
    QString description() const;

    // KeyValueSource: attributes and computed keys; a key path "a.b" follows a computed key
    // whose value is a record. Unknown keys give no value (predicates never throw).
    QVariant valueForKeyPath(QStringView keyPath) const override;
    QVariant evaluatedObject() const override;

    // The change bookkeeping of the store (managed-object-state.h); opaque to record classes.
    struct ChangeState;

protected:
    // Runs once when the record is inserted into a context, after the model's defaults are
    // set; changes made here are ordinary tracked changes of the inserting event.
    virtual void awakeFromInsert();
    // Runs when a record is made from stored values (a fetch, objectWithID, a save arriving in
    // a parent context).
    virtual void awakeFromFetch();
    // Runs once when the record is deleted from its context, before it is marked deleted.
    virtual void prepareForDeletion() { }

    // Computed properties and hand-written accessors. customValue() answers a key the class
    // computes (or reads differently), setCustomValue() handles a write and answers true.
    // Both are asked before the attribute of that name; the defaults answer nothing / false.
    // hasCustomKey() tells which keys the class knows beyond its attributes.
    virtual std::optional<QVariant> customValue(QStringView key) const;
    virtual bool setCustomValue(QStringView key, const QVariant &value);
    virtual bool hasCustomKey(QStringView key) const;

private:
    friend class ManagedObjectContext;

    struct PendingObservation;

    int attributeIndexOrThrow(QStringView key) const;
    QVariant canonicalOrThrow(int index, const QVariant &value) const;
    void ensureWritable() const;
    void ensureChangeState();
    void recordEventOldValue(int index, bool local);
    void markAttributeChanged(int index);
    void settleEventEntry(int index);
    void clearChanges();
    void takeSnapshot();
    void notifyObservers(QStringView key, const QVariant &oldValue);
    void beginObservation(QStringView key);
    void endObservation(QStringView key);
    bool hasObservers() const { return m_observers && !m_observers->empty(); }

    const EntityDescription *m_entity = nullptr;
    ManagedObjectContext *m_context = nullptr;
    ManagedObjectID m_id;
    std::vector<QVariant> m_values;
    std::unique_ptr<ChangeState> m_changes;

    struct ObserverEntry
    {
        ObserverId id;
        QString key;
        Observer observer;
    };
    std::unique_ptr<std::vector<ObserverEntry>> m_observers;
    std::unique_ptr<std::vector<PendingObservation>> m_pendingObservations;
    std::shared_ptr<const DependentKeyTable> m_dependentKeys;

    // Context bookkeeping (ManagedObjectContext only).
    bool m_inserted = false;
    bool m_deleted = false;
    bool m_pending = false; // held strongly by the context until saved
    bool m_inEvent = false; // listed in the context's current event
    bool m_insertedInEvent = false;
    bool m_deletedInEvent = false;
    std::uint64_t m_changeGeneration = 0; // bumped by every write, to see writes during a save
    // Versions (store-stamp.h): the one of the state the snapshot was taken from (the parent's
    // or the store row's), and the one of this context's own changed state (0: unchanged).
    std::int64_t m_baseStamp = 0;
    std::int64_t m_ownStamp = 0;
    std::int64_t currentStamp() const { return m_ownStamp ? m_ownStamp : m_baseStamp; }
};

} // namespace platform

Q_DECLARE_METATYPE(platform::ManagedObjectPtr)
