/*
 * Keeps one record's values in m_values, by attribute index, together with what changed in them
 * and who observes them. Access by name resolves the key to an index and then joins the indexed
 * path. A tracked write captures old values first, stores the new one, updates the change flags
 * and the event entry, informs the context and tells observers last. A silent write shares the
 * change flags but skips the event entry and the observers. m_changes is created on demand and
 * must exist before a value is overwritten, because its snapshot is copied from m_values.
 */
#include "Platform/Store/managed-object.h"

#include "Platform/Store/managed-object-class.h"
#include "Platform/Store/managed-object-context.h"
#include "Platform/Store/managed-object-model.h"
#include "Platform/Store/managed-object-state.h"
#include "Platform/Store/store-error.h"

#include <algorithm>

namespace platform {

// One open bracket between beginObservation() and endObservation(): the key being changed, and the
// earlier values of those affected keys that have an observer.
struct ManagedObject::PendingObservation
{
    QString key;
    std::vector<std::pair<QString, QVariant>> oldValues;
};

ManagedObject::ManagedObject() = default;
ManagedObject::~ManagedObject() = default;

void ManagedObject::awakeFromInsert() { }
void ManagedObject::awakeFromFetch() { }

std::optional<QVariant> ManagedObject::customValue(QStringView) const
{
    return std::nullopt;
}

bool ManagedObject::setCustomValue(QStringView, const QVariant &)
{
    return false;
}

bool ManagedObject::hasCustomKey(QStringView) const
{
    return false;
}

int ManagedObject::attributeIndexOrThrow(QStringView key) const
{
    const int index = m_entity->attributeIndex(key);
    if (index < 0)
        throw StoreError(
            StoreError::Code::unknownAttribute,
            QStringLiteral("The entity %1 has no key \"%2\"").arg(m_entity->name(), key));
    return index;
}

QVariant ManagedObject::canonicalOrThrow(int index, const QVariant &value) const
{
    const AttributeDescription &a = *m_entity->attributes()[std::size_t(index)];
    // Two kinds of emptiness meet here: an empty optional means the value does not fit the type,
    // while an invalid QVariant inside it is an accepted "no value".
    std::optional<QVariant> canonical = canonicalAttributeValue(a.type(), value);
    if (!canonical)
        throw StoreError(StoreError::Code::validation,
                         QStringLiteral("A %1 cannot be stored in %2.%3 (%4)")
                             .arg(QString::fromLatin1(value.typeName()), m_entity->name(), a.name(),
                                  attributeTypeName(a.type())));
    if (!canonical->isValid() && !a.isOptional())
        return a.initialValue(); // a scalar never holds "no value"
    return std::move(*canonical);
}

// Reads do not call this, so a record that has left its context can still be read. The indexed
// setters depend on it before they use m_context.
void ManagedObject::ensureWritable() const
{
    if (!m_context)
        throw StoreError(StoreError::Code::invalidObject,
                         QStringLiteral("%1 is no longer in a context").arg(description()));
}

QVariant ManagedObject::value(QStringView key) const
{
    if (std::optional<QVariant> custom = customValue(key))
        return std::move(*custom);
    return valueAt(attributeIndexOrThrow(key));
}

void ManagedObject::setValue(QStringView key, const QVariant &value)
{
    // A class that answers true has handled the whole write. No bookkeeping follows here, so such
    // a setter brackets its own primitive write with willChangeValue() and didChangeValue().
    if (setCustomValue(key, value))
        return;
    setValueAt(attributeIndexOrThrow(key), value);
}

QVariant ManagedObject::primitiveValue(QStringView key) const
{
    return valueAt(attributeIndexOrThrow(key));
}

void ManagedObject::setPrimitiveValue(QStringView key, const QVariant &value)
{
    setPrimitiveValueAt(attributeIndexOrThrow(key), value);
}

bool ManagedObject::hasKey(QStringView key) const
{
    return m_entity->attributeIndex(key) >= 0 || hasCustomKey(key);
}

// The reference points into m_values, so a later write to the same attribute changes what it
// shows. The index must belong to this entity.
const QVariant &ManagedObject::valueAt(int index) const
{
    Q_ASSERT(index >= 0 && std::size_t(index) < m_values.size());
    return m_values[std::size_t(index)];
}

void ManagedObject::ensureChangeState()
{
    if (m_changes)
        return;
    m_changes = std::make_unique<ChangeState>();
    m_changes->changed.assign(m_values.size(), 0);
    // The snapshot is the values as they are right now, so this must run before the new value is
    // stored. An inserted record has nothing committed and gets flags only.
    if (!m_inserted) {
        m_changes->hasCommitted = true;
        m_changes->committed = m_values;
    }
}

void ManagedObject::takeSnapshot()
{
    if (!m_changes)
        return;
    m_changes->hasCommitted = true;
    m_changes->committed = m_values;
    std::fill(m_changes->changed.begin(), m_changes->changed.end(), 0);
}

void ManagedObject::clearChanges()
{
    if (!m_changes)
        return;
    // Event entries still waiting or being delivered are read by changedValuesForCurrentEvent(),
    // so the state is dropped only when there are none. Otherwise just the snapshot and the flags
    // are renewed.
    if (m_changes->event.empty() && !m_changes->isDelivering) {
        m_changes.reset(); // the snapshot equals the values again
        return;
    }
    takeSnapshot();
}

// Must run before the store, as it reads the old value from m_values. The first entry of an event
// wins: for 1, then 2, then 3, the entry keeps 1.
void ManagedObject::recordEventOldValue(int index, bool local)
{
    ensureChangeState();
    for (ChangeState::EventEntry &entry : m_changes->event) {
        if (entry.index == index) {
            // Once a local change has touched the key, a later merge or refresh does not take the
            // mark away.
            entry.local = entry.local || local;
            return;
        }
    }
    m_changes->event.push_back({index, m_values[std::size_t(index)], local});
}

void ManagedObject::settleEventEntry(int index)
{
    // A key set back to its value before the event did not change in this event.
    auto &event = m_changes->event;
    const auto it
        = std::find_if(event.begin(), event.end(),
                       [index](const ChangeState::EventEntry &e) { return e.index == index; });
    // This is independent of the `changed` flag. With 1 committed and 2 at the start of the event,
    // writing 3 and then 2 removes the entry, yet the attribute still differs from the committed
    // 1.
    if (it != event.end() && it->oldValue == m_values[std::size_t(index)])
        event.erase(it);
}

void ManagedObject::markAttributeChanged(int index)
{
    ensureChangeState();
    const std::size_t i = std::size_t(index);
    // The flag is computed anew, not just set: with 5 committed, writing 7 sets it and writing 5
    // again clears it. Without a snapshot, every call sets it.
    m_changes->changed[i] = !m_changes->hasCommitted || !(m_changes->committed[i] == m_values[i]);
}

bool ManagedObject::isUpdated() const
{
    if (m_inserted || m_deleted || !m_changes)
        return false;
    // The flags decide, not the presence of m_changes, which can remain after all values were set
    // back.
    return std::any_of(m_changes->changed.begin(), m_changes->changed.end(),
                       [](char c) { return c != 0; });
}

void ManagedObject::setValueAt(int index, const QVariant &value)
{
    ensureWritable();
    // Conversion comes before any bookkeeping, so a refused value leaves no open observation and
    // no event entry.
    QVariant canonical = canonicalOrThrow(index, value);
    const QString &key = m_entity->attributes()[std::size_t(index)]->name();
    beginObservation(key);
    // Writing an equal value records nothing and does not reach the context, but the observation
    // bracket lies outside this test, so observers are called even then.
    if (!(m_values[std::size_t(index)] == canonical)) {
        recordEventOldValue(index, true);
        m_values[std::size_t(index)] = std::move(canonical);
        markAttributeChanged(index);
        settleEventEntry(index);
        m_context->noteChange(*this, true);
    }
    endObservation(key);
}

void ManagedObject::setPrimitiveValueAt(int index, const QVariant &value)
{
    ensureWritable();
    QVariant canonical = canonicalOrThrow(index, value);
    if (m_values[std::size_t(index)] == canonical)
        return;
    // Needed before the store. If markAttributeChanged() created the state afterwards, a write
    // from 5 to 7 would take 7 as the snapshot, compare 7 with 7 and miss the change.
    ensureChangeState();
    m_values[std::size_t(index)] = std::move(canonical);
    markAttributeChanged(index);
    m_context->noteChange(*this, false);
}

void ManagedObject::willChangeValue(QStringView key)
{
    beginObservation(key);
    const int index = m_entity->attributeIndex(key);
    // A computed key has no index and gets the observation only; no old value is kept for it in
    // the event.
    if (index >= 0 && m_context)
        recordEventOldValue(index, true);
}

void ManagedObject::didChangeValue(QStringView key)
{
    const int index = m_entity->attributeIndex(key);
    // settleEventEntry() needs m_changes, which may not exist if no willChangeValue() came first.
    if (index >= 0 && m_context && m_changes) {
        markAttributeChanged(index);
        settleEventEntry(index);
        m_context->noteChange(*this, true);
    }
    endObservation(key);
}

ManagedObject::ObserverId ManagedObject::addObserver(const QString &key, Observer observer)
{
    if (!hasKey(key))
        throw StoreError(StoreError::Code::unknownAttribute,
                         QStringLiteral("The entity %1 has no key \"%2\" to observe")
                             .arg(m_entity->name(), key));
    // One counter serves all records, and it is atomic because records of different contexts may
    // live on different queues.
    static std::atomic<ObserverId> nextId {1};
    if (!m_observers)
        m_observers = std::make_unique<std::vector<ObserverEntry>>();
    // Fetched with the first observer and then kept. beginObservation() uses the table without a
    // null test, since it goes on only when there are observers.
    if (!m_dependentKeys)
        m_dependentKeys = ManagedObjectClassRegistry::shared().dependentKeys(*m_entity);
    const ObserverId id = nextId++;
    m_observers->push_back({id, key, std::move(observer)});
    return id;
}

void ManagedObject::removeObserver(ObserverId id)
{
    if (m_observers)
        std::erase_if(*m_observers, [id](const ObserverEntry &e) { return e.id == id; });
}

void ManagedObject::beginObservation(QStringView key)
{
    if (!hasObservers())
        return;
    PendingObservation pending;
    pending.key = key.toString();
    const auto observe = [&](const QString &k) {
        const bool observed = std::any_of(m_observers->begin(), m_observers->end(),
                                          [&](const ObserverEntry &e) { return e.key == k; });
        // Computed keys are evaluated only if somebody observes them. This has to happen before
        // the write, as their old value cannot be worked out later.
        if (observed)
            pending.oldValues.emplace_back(k, valueForKeyPath(k));
    };
    observe(pending.key);
    if (const QStringList *dependents = m_dependentKeys->dependentsOf(key)) {
        for (const QString &k : *dependents)
            observe(k);
    }
    if (!m_pendingObservations)
        m_pendingObservations = std::make_unique<std::vector<PendingObservation>>();
    m_pendingObservations->push_back(std::move(pending));
}

void ManagedObject::endObservation(QStringView key)
{
    if (!m_pendingObservations || m_pendingObservations->empty())
        return;
    auto &stack = *m_pendingObservations;
    // Searched from the newest entry back, so nested brackets for the same key close innermost
    // first, and brackets for different keys may overlap.
    auto it = std::find_if(stack.rbegin(), stack.rend(),
                           [&](const PendingObservation &p) { return p.key == key; });
    // Happens when the key's bracket was opened while the record had no observers; without old
    // values there is nothing to report.
    if (it == stack.rend())
        return;
    // Taken off the stack before any observer runs: an observer that writes to this record pushes
    // onto the same vector, which could invalidate the iterator.
    PendingObservation pending = std::move(*it);
    // A reverse iterator's base() lies one element further on, hence the step. With three entries
    // and a match on the last, it.base() is the end and std::next(it).base() is index 2.
    stack.erase(std::next(it).base());
    for (auto &[k, oldValue] : pending.oldValues)
        notifyObservers(k, oldValue);
}

void ManagedObject::notifyObservers(QStringView key, const QVariant &oldValue)
{
    if (!hasObservers())
        return;
    // A copy: an observer may add or remove observers.
    std::vector<Observer> observers;
    for (const ObserverEntry &e : *m_observers) {
        if (e.key == key)
            observers.push_back(e.observer);
    }
    if (observers.empty())
        return;
    // The new value is read once, so if one observer writes the key again, those after it in this
    // round still get this value. An observer removed during the round is still called, as the
    // loop runs over the copy.
    const Change change {this, key.toString(), oldValue, valueForKeyPath(key)};
    for (const Observer &observer : observers)
        observer(change);
}

QVariantMap ManagedObject::changedValues() const
{
    QVariantMap values;
    if (!m_changes)
        return values;
    const auto &attributes = m_entity->attributes();
    for (std::size_t i = 0; i < m_values.size(); ++i) {
        if (m_changes->changed[i])
            values.insert(attributes[i]->name(), m_values[i]);
    }
    return values;
}

QVariantMap ManagedObject::changedValuesForCurrentEvent() const
{
    QVariantMap values;
    const auto &attributes = m_entity->attributes();
    const bool delivering = m_changes && m_changes->isDelivering;
    // Tested before m_changes, because a record deleted without any write has no change state.
    // During delivery the saved flag counts, so that it matches the saved entries.
    if (delivering ? m_changes->deliveringDeleted : m_deletedInEvent) {
        for (std::size_t i = 0; i < m_values.size(); ++i)
            values.insert(attributes[i]->name(), m_values[i]);
        return values;
    }
    if (!m_changes)
        return values;
    for (const ChangeState::EventEntry &e : delivering ? m_changes->delivering : m_changes->event)
        values.insert(attributes[std::size_t(e.index)]->name(), e.oldValue);
    return values;
}

QVariantMap ManagedObject::committedValues(const QStringList &keys) const
{
    QVariantMap values;
    if (m_changes && !m_changes->hasCommitted)
        return values;
    // Without change state there is no separate copy, and the current values serve as the
    // committed ones.
    const std::vector<QVariant> &source = m_changes ? m_changes->committed : m_values;
    const auto &attributes = m_entity->attributes();
    if (keys.isEmpty()) {
        for (std::size_t i = 0; i < source.size(); ++i)
            values.insert(attributes[i]->name(), source[i]);
        return values;
    }
    for (const QString &key : keys) {
        const int index = m_entity->attributeIndex(key);
        // Unknown keys are left out of the result, unlike value(), which throws for them.
        if (index >= 0)
            values.insert(key, source[std::size_t(index)]);
    }
    return values;
}

QString ManagedObject::description() const
{
    if (!m_entity)
        return QStringLiteral("<ManagedObject>");
    return QStringLiteral("<%1 %2>").arg(m_entity->name(), m_id.uriRepresentation().toString());
}

QVariant ManagedObject::valueForKeyPath(QStringView keyPath) const
{
    const qsizetype dot = keyPath.indexOf(QLatin1Char('.'));
    const QStringView head = dot < 0 ? keyPath : keyPath.first(dot);
    QVariant v;
    if (std::optional<QVariant> custom = customValue(head))
        v = std::move(*custom);
    else if (const int index = m_entity->attributeIndex(head); index >= 0)
        v = m_values[std::size_t(index)];
    else
        return {};
    if (dot < 0)
        return v;
    // Only a record can be followed further. For "a.b.c" the head is "a", and the record found
    // there is asked for "b.c"; with any other value the path gives no value.
    if (v.metaType() != QMetaType::fromType<ManagedObjectPtr>())
        return {};
    const ManagedObjectPtr next = v.value<ManagedObjectPtr>();
    return next ? next->valueForKeyPath(keyPath.sliced(dot + 1)) : QVariant();
}

QVariant ManagedObject::evaluatedObject() const
{
    // The record must already be owned by a shared_ptr, or shared_from_this() throws. The const is
    // cast away because valueForKeyPath() recognises exactly ManagedObjectPtr.
    return QVariant::fromValue(std::const_pointer_cast<ManagedObject>(shared_from_this()));
}

} // namespace platform
