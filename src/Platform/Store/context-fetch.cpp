// Reading through a context: records of the parent chain and the store, and fetch requests
// over the merged view (unsaved changes of the context and its parents on top of the store).
#include "Platform/Store/context-internals.h"
#include "Platform/Store/managed-object-context.h"
#include "Platform/Store/persistent-store-coordinator.h"
#include "Platform/Store/store-error.h"
#include "Platform/Store/value-comparison.h"

#include <QSet>
#include <algorithm>

namespace platform {

namespace {

// Entities are compared by address, so both must come from the same model object. With `sub` set,
// descendants of the asked entity match too.
bool entityMatches(const EntityDescription &candidate, const EntityDescription &asked, bool sub)
{
    return &candidate == &asked || (sub && candidate.isKindOfEntity(asked));
}

[[noreturn]] void noStore()
{
    throw StoreError(StoreError::Code::noPersistentStore,
                     QStringLiteral("The context has no persistent store to read from"));
}

} // namespace

// ---- the parent chain ----------------------------------------------------------------------

std::shared_ptr<ManagedObjectContext> ManagedObjectContext::nearestChangedAncestor() const
{
    // The nearest changed context is enough, because its own recordForChild() or overlayForChild()
    // carries on upward from there.
    for (auto context = parentContext(); context; context = context->parentContext()) {
        if (context->hasChanges())
            return context;
    }
    return nullptr;
}

// Finds a record's state as it is beneath this context. The nearest changed ancestor answers on
// its own queue, and may in turn ask further up; without one the row is read from the store. An
// empty result means that no source has the record.
std::optional<ManagedObjectContext::SourceRecord>
ManagedObjectContext::sourceRecord(const ManagedObjectID &id)
{
    // Parents without unsaved changes hold nothing the store does not: read past them.
    if (const auto ancestor = nearestChangedAncestor())
        return ancestor->performAndWaitResult([&] { return ancestor->recordForChild(id); });
    const auto coordinator = persistentStoreCoordinator();
    if (!coordinator)
        noStore();
    const auto store = coordinator->storeForSerial(id.storeSerial());
    // A temporary id has no row to look for, so it ends here without a query, as does an id whose
    // store is not attached.
    if (!store || id.isTemporaryID())
        return std::nullopt;
    std::optional<StoreRow> row = store->fetchRow(*id.entity(), id.primaryKey());
    if (!row)
        return std::nullopt;
    return SourceRecord {row->entity, std::move(row->values), row->version, false};
}

std::optional<ManagedObjectContext::SourceRecord>
ManagedObjectContext::recordForChild(const ManagedObjectID &id)
{
    // A registered record answers from memory, with its unsaved values if it has some. A deleted
    // one is reported as deleted, without values, instead of being passed over; otherwise the
    // search would go on to the store and bring back the old row.
    if (const ManagedObjectPtr object = registeredObject(id)) {
        if (object->m_deleted)
            return SourceRecord {object->m_entity, {}, object->currentStamp(), true};
        return SourceRecord {object->m_entity, object->m_values, object->currentStamp(), false};
    }
    return sourceRecord(id);
}

void ManagedObjectContext::addOwnPending(PendingOverlay &overlay,
                                         const EntityDescription &root) const
{
    for (const ManagedObjectPtr &object : m_pending) {
        // Selection is by the root of the entity tree, not by the asked entity. The callers narrow
        // it down later with entityMatches().
        if (&object->m_entity->rootEntity() != &root)
            continue;
        PendingOverlay::Entry entry;
        entry.id = object->m_id;
        entry.entity = object->m_entity;
        entry.deleted = object->m_deleted;
        entry.inserted = object->m_inserted;
        entry.stamp = object->currentStamp();
        if (!entry.deleted)
            entry.values = object->m_values;
        // insert() replaces an entry of the same id. overlayForChild() relies on this: it starts
        // from the parents' entries and then adds its own, so the context nearer to the child
        // wins.
        overlay.entries.insert(entry.id, std::move(entry));
    }
}

PendingOverlay ManagedObjectContext::parentsOverlay(const EntityDescription &root)
{
    if (const auto ancestor = nearestChangedAncestor())
        return ancestor->performAndWaitResult([&] { return ancestor->overlayForChild(root); });
    return {};
}

PendingOverlay ManagedObjectContext::overlayForChild(const EntityDescription &root)
{
    PendingOverlay overlay = parentsOverlay(root);
    addOwnPending(overlay, root);
    return overlay;
}

// Collects one state for each unsaved record of the tree, the context's own taking precedence over
// a parent's. The states point at values inside the pending records and inside view.parents, so
// neither may change while the view is in use. A deleted record has a null values pointer.
void ManagedObjectContext::gatherUnsaved(const EntityDescription &root, UnsavedView &view)
{
    view.parents = parentsOverlay(root);
    QSet<ManagedObjectID> own;
    for (const ManagedObjectPtr &object : std::as_const(m_pending)) {
        if (&object->m_entity->rootEntity() != &root)
            continue;
        // The set serves only to skip parents' entries in the next loop, so it stays empty when
        // there are none.
        if (!view.parents.entries.isEmpty())
            own.insert(object->m_id);
        view.states.push_back({object->m_id, object->m_entity, object->m_deleted,
                               object->m_inserted,
                               object->m_deleted ? nullptr : &object->m_values});
    }
    for (const PendingOverlay::Entry &entry : std::as_const(view.parents.entries)) {
        if (!own.contains(entry.id))
            view.states.push_back({entry.id, entry.entity, entry.deleted, entry.inserted,
                                   entry.deleted ? nullptr : &entry.values});
    }
    // Afterwards the states follow the primary key, whatever order the two sources gave them in.
    std::sort(view.states.begin(), view.states.end(),
              [](const auto &a, const auto &b) { return a.id.primaryKey() < b.id.primaryKey(); });
}

// ---- fetch requests ------------------------------------------------------------------------

std::vector<ManagedObjectPtr> ManagedObjectContext::fetch(const FetchRequest &request)
{
    // The caller's request is const and may ask for another result type, so a copy is changed.
    // execute() then fills only the member that belongs to that type.
    FetchRequest objects = request;
    objects.setResultType(FetchRequest::ResultType::managedObject);
    return execute(objects).objects;
}

std::int64_t ManagedObjectContext::count(const FetchRequest &request)
{
    FetchRequest counting = request;
    counting.setResultType(FetchRequest::ResultType::count);
    return execute(counting).count;
}

FetchResult ManagedObjectContext::execute(const FetchRequest &request)
{
    assertOnQueue();
    const auto coordinator = persistentStoreCoordinator();
    if (!coordinator)
        noStore();
    FetchPlan plan;
    // The plan keeps only the address of the request, so it must not outlive this call.
    plan.request = &request;
    plan.entity = coordinator->managedObjectModel().entityNamed(request.entityName());
    if (!plan.entity)
        throw StoreError(
            StoreError::Code::unknownEntity,
            QStringLiteral("The model has no entity \"%1\"").arg(request.entityName()));
    // The cast is unchecked: each store of the coordinator has to be an SqliteStore.
    for (const auto &store : coordinator->persistentStores())
        plan.stores.push_back(std::static_pointer_cast<SqliteStore>(store));
    if (plan.stores.empty())
        noStore();

    FetchResult result;
    result.type = request.resultType();
    switch (request.resultType()) {
    case FetchRequest::ResultType::managedObject:
        result.objects = fetchObjects(plan);
        break;
    case FetchRequest::ResultType::managedObjectID:
        result.objectIDs = fetchIDs(plan);
        break;
    case FetchRequest::ResultType::dictionary:
        result.dictionaries = fetchDictionaries(plan);
        break;
    case FetchRequest::ResultType::values:
        result.rows = fetchValueRows(plan);
        break;
    case FetchRequest::ResultType::count:
        result.count = countRecords(plan);
        break;
    }
    return result;
}

namespace {

// The unsaved records that a fetch of one entity tree must judge in memory: those of the
// parents (an overlay) and the context's own.
struct MergedView
{
    PendingOverlay overlay;
    std::vector<ManagedObjectPtr> own; // the context's pending records of the tree
    bool empty() const { return overlay.entries.isEmpty() && own.empty(); }
};

StoreQuery storeQuery(const FetchRequest &request, const EntityDescription &entity, bool inMemory)
{
    // The query borrows the entity, the predicate and the sort descriptors by pointer, so the
    // request must stay alive and unchanged as long as the query is used.
    StoreQuery query;
    query.entity = &entity;
    query.includesSubentities = request.includesSubentities();
    query.predicate = request.predicate() ? &*request.predicate() : nullptr;
    query.sortDescriptors = &request.sortDescriptors();
    // With changes to merge, offset and limit apply after merging.
    query.limit = inMemory ? 0 : request.fetchLimit();
    // Say the limit is 2 and the first stored row is deleted but unsaved: a window applied by the
    // store would leave one record although a third row could fill the gap. A limit of 0 means
    // none.
    query.offset = inMemory ? 0 : request.fetchOffset();
    return query;
}

template<class T>
void applyOffsetAndLimit(std::vector<T> &items, int offset, int limit)
{
    // The offset goes first, so the limit counts from what is left: of five items, offset 3 and
    // limit 4 leave the last two. An offset past the end empties the list, and a limit of 0 keeps
    // everything.
    if (offset > 0)
        items.erase(items.begin(),
                    items.begin() + std::min<std::size_t>(std::size_t(offset), items.size()));
    if (limit > 0 && items.size() > std::size_t(limit))
        items.resize(std::size_t(limit));
}

} // namespace

// Answers with record objects in one of two ways. With one store and nothing unsaved in the entity
// tree, the store's answer stands as it is, in its order and window. Otherwise the rows are read
// without a window, each is judged by the nearest unsaved state, unsaved records the store did not
// return are added, and the whole is sorted and cut here.
std::vector<ManagedObjectPtr> ManagedObjectContext::fetchObjects(const FetchPlan &plan)
{
    const FetchRequest &request = *plan.request;
    const EntityDescription &entity = *plan.entity;
    const bool sub = request.includesSubentities();
    const Predicate *predicate = request.predicate() ? &*request.predicate() : nullptr;

    MergedView view;
    view.overlay = parentsOverlay(entity.rootEntity());
    for (const ManagedObjectPtr &object : m_pending) {
        if (&object->m_entity->rootEntity() == &entity.rootEntity())
            view.own.push_back(object);
    }
    // Several stores need merging even without unsaved changes, because each one sorts only its
    // own rows.
    const bool inMemory = !view.empty() || plan.stores.size() > 1;
    const StoreQuery query = storeQuery(request, entity, inMemory);
    // A fetch again of records the context still holds (a list loaded anew after a change, a
    // search narrowing it) needs their keys alone: a held record without changes is answered
    // as it is, whatever its row says, so reading and decoding its row would be wasted. Reads
    // the keys, then the rows of the few records not held; when most are not held, the plain
    // fetch below.
    const auto fetchHeld = [&](SqliteStore &store) -> std::optional<std::vector<ManagedObjectPtr>> {
        constexpr std::size_t missingShare = 32; // at most one record in 32 read row by row
        const auto keys = store.fetchKeys(query);
        std::vector<ManagedObjectPtr> held;
        held.reserve(keys.size());
        std::size_t missing = 0;
        // Missing records are kept as null entries, so that held[n] still belongs to keys[n] in
        // the second loop.
        for (const auto &[rowEntity, key] : keys) {
            ManagedObjectPtr object
                = registeredObject(ManagedObjectID::make(*rowEntity, store.serial(), key, false));
            // For 100 keys the share is 100 / 32 = 3, so the fourth missing record gives up. Below
            // 32 keys the share is 0 and a single missing record is enough.
            if (!object && ++missing > keys.size() / missingShare)
                return std::nullopt;
            held.push_back(std::move(object));
        }
        std::size_t kept = 0;
        for (std::size_t n = 0; n < keys.size(); ++n) {
            if (!held[n]) {
                std::optional<StoreRow> row = store.fetchRow(*keys[n].first, keys[n].second);
                if (!row)
                    continue; // removed since the keys were read
                const ManagedObjectID id
                    = ManagedObjectID::make(*row->entity, store.serial(), keys[n].second, false);
                held[n] = materialize(*row->entity, id, std::move(row->values), row->version);
            }
            // Moves each record to the front of the gap that vanished rows leave, so the order of
            // the keys is kept. resize() then drops the emptied tail.
            held[kept++] = std::move(held[n]);
        }
        held.resize(kept);
        return held;
    };
    if (!inMemory) {
        // Nothing is merged in this branch, so the front store is the only one and the query
        // already carries the offset and limit.
        if (std::optional<std::vector<ManagedObjectPtr>> held = fetchHeld(*plan.stores.front()))
            return std::move(*held);
    }

    std::vector<ManagedObjectPtr> results;
    QSet<ManagedObjectID> seen;
    const auto matches
        = [&](const KeyValueSource &source) { return !predicate || predicate->evaluate(source); };
    for (const auto &store : plan.stores) {
        std::vector<StoreRow> rows = store->fetchRows(query);
        results.reserve(results.size() + rows.size());
        for (StoreRow &row : rows) {
            const ManagedObjectID id
                = ManagedObjectID::make(*row.entity, store->serial(), row.primaryKey, false);
            // Noted before the row is judged, so a record rejected below is not taken up again by
            // the loops over the unsaved records.
            if (inMemory)
                seen.insert(id);
            ManagedObjectPtr object = registeredObject(id);
            // A record renamed here so that the predicate no longer holds is left out although its
            // stored row matched. This check stands before the parents' overlay because the
            // context's own change is the nearer one.
            if (object && object->m_pending) {
                // The context's own state decides.
                if (!object->m_deleted && matches(*object))
                    results.push_back(std::move(object));
                continue;
            }
            if (inMemory) {
                const auto entry = view.overlay.entries.constFind(id);
                if (entry != view.overlay.entries.constEnd()) {
                    // The parents' values replace the row's, so the predicate is evaluated again
                    // on them; the store judged only the saved values.
                    if (entry->deleted || !matches(ValuesSource(*entry->entity, entry->values)))
                        continue;
                    // A record already registered is returned as it is. A new one gets a copy of
                    // the entry's values, since the overlay is read-only here.
                    if (!object)
                        object = materialize(*entry->entity, id, entry->values, entry->stamp);
                    results.push_back(std::move(object));
                    continue;
                }
            }
            // No unsaved state applies to this row, so the store's verdict stands and the
            // predicate is not evaluated again.
            if (!object)
                object = materialize(*row.entity, id, std::move(row.values), row.version);
            results.push_back(std::move(object));
        }
    }
    if (!inMemory)
        return results;

    // Unsaved records the store could not judge: the parents' ones, then the context's own.
    for (auto it = view.overlay.entries.constBegin(); it != view.overlay.entries.constEnd(); ++it) {
        const PendingOverlay::Entry &entry = it.value();
        // The overlay covers the whole entity tree, so the asked entity is checked here; the
        // store's query did that for its rows.
        if (seen.contains(entry.id) || entry.deleted || !entityMatches(*entry.entity, entity, sub))
            continue;
        ManagedObjectPtr object = registeredObject(entry.id);
        if (object && object->m_pending)
            continue; // judged with the context's own records below
        if (!matches(ValuesSource(*entry.entity, entry.values)))
            continue;
        seen.insert(entry.id);
        if (!object)
            object = materialize(*entry.entity, entry.id, entry.values, entry.stamp);
        results.push_back(std::move(object));
    }
    for (const ManagedObjectPtr &object : view.own) {
        // What remains are new records and those whose saved row did not match but whose unsaved
        // values do.
        if (seen.contains(object->m_id) || object->m_deleted
            || !entityMatches(*object->m_entity, entity, sub) || !matches(*object))
            continue;
        seen.insert(object->m_id);
        results.push_back(object);
    }

    // The store's order: the sort descriptors, then the primary key.
    const QList<SortDescriptor> &sort = request.sortDescriptors();
    // The appended records stand behind the stores' rows until this sort puts them in place.
    // Records equal in sort and primary key, possible with several stores, keep the order in which
    // they were added.
    std::stable_sort(
        results.begin(), results.end(), [&](const ManagedObjectPtr &a, const ManagedObjectPtr &b) {
            const int order = sort.isEmpty() ? 0 : SortDescriptor::compare(sort, *a, *b);
            if (order != 0)
                return order < 0;
            return a->m_id.primaryKey() < b->m_id.primaryKey();
        });
    applyOffsetAndLimit(results, request.fetchOffset(), request.fetchLimit());
    return results;
}

std::vector<ManagedObjectID> ManagedObjectContext::fetchIDs(const FetchPlan &plan)
{
    // Keys alone suffice if nothing is unsaved here or above and there is one store. Otherwise the
    // full object fetch decides which records belong, and their ids are taken from it.
    const bool clean = !hasChanges() && !nearestChangedAncestor() && plan.stores.size() == 1;
    std::vector<ManagedObjectID> ids;
    if (clean) {
        const StoreQuery query = storeQuery(*plan.request, *plan.entity, false);
        const auto &store = plan.stores.front();
        for (const auto &[entity, key] : store->fetchKeys(query))
            ids.push_back(ManagedObjectID::make(*entity, store->serial(), key, false));
        return ids;
    }
    for (const ManagedObjectPtr &object : fetchObjects(plan))
        ids.push_back(object->m_id);
    return ids;
}

std::int64_t ManagedObjectContext::countRecords(const FetchPlan &plan)
{
    const FetchRequest &request = *plan.request;
    const EntityDescription &entity = *plan.entity;
    const bool sub = request.includesSubentities();
    const Predicate *predicate = request.predicate() ? &*request.predicate() : nullptr;

    UnsavedView view;
    gatherUnsaved(entity.rootEntity(), view);
    if (view.states.empty() && plan.stores.size() == 1)
        return plan.stores.front()->count(storeQuery(request, entity, false));

    // The stored rows without those whose unsaved state stands in for them, then the unsaved
    // states that match.
    StoreQuery query = storeQuery(request, entity, true);
    std::int64_t total = 0;
    for (const auto &store : plan.stores) {
        // The query holds a pointer to this list, so the list must live until count() has
        // returned.
        const std::vector<std::int64_t> replaced = view.storedKeys(store->serial());
        query.excludedKeys = &replaced;
        total += store->count(query);
    }
    for (const UnsavedView::State &state : view.states) {
        // The test for deletion comes first because a deleted state has no values to evaluate.
        if (state.deleted || !entityMatches(*state.entity, entity, sub))
            continue;
        if (!predicate || predicate->evaluate(ValuesSource(*state.entity, *state.values)))
            ++total;
    }
    // The window is applied to the number as it would be to the records: with 8 stored rows left,
    // 1 matching unsaved state, offset 4 and limit 3, the 9 become 5 and then 3. An offset past
    // the end gives 0.
    total = std::max<std::int64_t>(0, total - request.fetchOffset());
    if (request.fetchLimit() > 0)
        total = std::min<std::int64_t>(total, request.fetchLimit());
    return total;
}

namespace {

// An empty list of properties asks for all attributes of the entity. fetchDictionaries() calls
// this too and must get the same order as the columns of fetchValueRows().
QStringList fetchedProperties(const FetchRequest &request, const EntityDescription &entity)
{
    return request.propertiesToFetch().isEmpty() ? entity.attributeNames()
                                                 : request.propertiesToFetch();
}

// A row of fetched values as sort descriptors see it, its columns named by `keys`.
class RowSource : public KeyValueSource
{
public:
    RowSource(const QStringList &keys, const QVariantList &row) : m_keys(keys), m_row(row) { }
    QVariant valueForKeyPath(QStringView keyPath) const override
    {
        // The first column of that name counts. A key that is no column reads as no value, so it
        // sorts all rows alike.
        const qsizetype column = m_keys.indexOf(keyPath);
        return column < 0 || column >= m_row.size() ? QVariant() : m_row[column];
    }

private:
    const QStringList &m_keys;
    const QVariantList &m_row;
};

// Agrees with valuesEqual(): equal values hash alike.
std::size_t valueHash(const QVariant &value)
{
    switch (valueClass(value)) {
    case ValueClass::null:
        return 0;
    case ValueClass::number: {
        // All numeric kinds go through double, so an integer 1 and a decimal 1 hash alike. Large
        // numbers that round to the same double merely collide, and valuesEqual() tells them
        // apart.
        const double number = toDouble(*numberValue(value));
        return number == 0 ? 1 : ::qHash(number); // 0 and -0 are one number
    }
    case ValueClass::text:
        return ::qHash(value.toString());
    case ValueClass::date:
        return ::qHash(value.toDateTime().toMSecsSinceEpoch());
    case ValueClass::bytes:
        return ::qHash(value.toByteArray());
    default:
        return 2; // lists and others: equality alone decides
    }
}

// The distinct rows of the rows added in turn, by their first `width` values (two nulls are
// alike, the rest as predicates compare); counted rows carry their count after those values,
// and equal ones add up.
class DistinctRows
{
public:
    DistinctRows(qsizetype width, bool counted) : m_width(width), m_counted(counted) { }

    // A row needs at least `width` values and, if counted, its count right after them. With width
    // 1, adding ["A", 2] and then ["A", 1] leaves the one row ["A", 3]. The first of several equal
    // rows keeps its place and its spelling of the values.
    void add(QVariantList row)
    {
        std::size_t hash = 0;
        for (qsizetype i = 0; i < m_width; ++i)
            hash = hash * 31 + valueHash(row[i]);
        // Entries with the same hash lie next to each other in a QMultiHash, so the loop ends at
        // the first other key. Equal hashes do not prove equal rows, hence the comparison.
        for (auto it = m_index.constFind(hash); it != m_index.constEnd() && it.key() == hash;
             ++it) {
            QVariantList &kept = m_rows[it.value()];
            if (!sameValues(kept, row))
                continue;
            if (m_counted)
                kept[m_width] = kept[m_width].toLongLong() + row[m_width].toLongLong();
            return;
        }
        // The size before the push is the position the new row is about to get.
        m_index.insert(hash, m_rows.size());
        m_rows.push_back(std::move(row));
    }
    // The index still refers to the rows moved out, so nothing may be added after this.
    std::vector<QVariantList> take() { return std::move(m_rows); }

private:
    bool sameValues(const QVariantList &a, const QVariantList &b) const
    {
        for (qsizetype i = 0; i < m_width; ++i) {
            if (!valuesEqual(a[i], b[i]))
                return false;
        }
        return true;
    }

    qsizetype m_width;
    bool m_counted;
    std::vector<QVariantList> m_rows;
    QMultiHash<std::size_t, std::size_t> m_index;
};

} // namespace

// Returns rows of plain values without making record objects. If nothing is unsaved and there is
// one store, the store does all the work. Otherwise distinct or grouped rows are combined in
// DistinctRows, while plain rows are merged as sorted runs; the offset and limit follow, and
// helper columns are removed last.
std::vector<QVariantList> ManagedObjectContext::fetchValueRows(const FetchPlan &plan)
{
    const FetchRequest &request = *plan.request;
    const EntityDescription &entity = *plan.entity;
    const bool sub = request.includesSubentities();
    const Predicate *predicate = request.predicate() ? &*request.predicate() : nullptr;
    const QStringList properties = fetchedProperties(request, entity);
    const QStringList &groupBy = request.propertiesToGroupBy();
    const bool grouped = !groupBy.isEmpty();
    const bool distinct = request.returnsDistinctResults();
    // A grouped result shows the grouping attributes, not the fetched properties, with the count
    // added behind them.
    const QStringList &keys = grouped ? groupBy : properties;
    for (const QString &key : keys) {
        // Checked before anything is read, because stateRow() uses the index of each key as a
        // subscript and a negative one must not get there.
        if (entity.attributeIndex(key) < 0)
            throw StoreError(
                StoreError::Code::invalidPredicate,
                QStringLiteral("The entity %1 has no attribute \"%2\"").arg(entity.name(), key));
    }

    UnsavedView view;
    gatherUnsaved(entity.rootEntity(), view);
    if (view.states.empty() && plan.stores.size() == 1)
        return plan.stores.front()->fetchValues(storeQuery(request, entity, false), properties,
                                                distinct, groupBy);

    // The store answers for its rows without those whose unsaved state stands in for them;
    // the unsaved states that match join them here, and the window applies to the whole.
    const bool reduce = distinct || grouped;
    const QList<SortDescriptor> &sort = request.sortDescriptors();
    // Plain rows carry their sort keys and, last, their primary key, to be merged in order.
    QStringList columns = keys;
    if (!reduce) {
        for (const SortDescriptor &descriptor : sort) {
            // For the property "name" sorted by "date", the columns are name, date and then the
            // primary key. Without the extra column, merging could not see the sort value.
            // Distinct and grouped rows get none, as it would be an additional value beside those
            // that are compared.
            if (entity.attributeIndex(descriptor.key()) >= 0)
                columns.append(descriptor.key());
        }
    }
    // The count column has a name, so a sort descriptor can refer to it through RowSource.
    if (grouped)
        columns.append(request.groupCountKey());
    const auto stateRow = [&](const UnsavedView::State &state) {
        QVariantList row;
        row.reserve(columns.size() + 1);
        // The index is asked of the state's own entity, since the record may belong to a
        // sub-entity. For a grouped row the loop stops before the count column, which is no
        // attribute; the record counts as 1 there.
        for (qsizetype i = 0; i < (grouped ? keys.size() : columns.size()); ++i)
            row.append((*state.values)[std::size_t(state.entity->attributeIndex(columns[i]))]);
        if (grouped)
            row.append(qint64(1));
        else if (!reduce)
            row.append(qint64(state.id.primaryKey()));
        return row;
    };
    const auto matching = [&](const UnsavedView::State &state) {
        // The order matters: a deleted state has a null values pointer, which the predicate must
        // not reach.
        return !state.deleted && entityMatches(*state.entity, entity, sub)
            && (!predicate || predicate->evaluate(ValuesSource(*state.entity, *state.values)));
    };

    StoreQuery query = storeQuery(request, entity, true);
    const QStringList fetched = grouped ? properties : columns;
    std::vector<QVariantList> rows;
    if (reduce) {
        // Each store reduces only its own rows, so the same values may come from two stores or
        // from an unsaved record as well. Adding everything to one DistinctRows brings them
        // together and sums their counts.
        DistinctRows distinctRows(keys.size(), grouped);
        for (const auto &store : plan.stores) {
            const std::vector<std::int64_t> replaced = view.storedKeys(store->serial());
            query.excludedKeys = &replaced;
            for (QVariantList &row : store->fetchValues(query, fetched, distinct, groupBy))
                distinctRows.add(std::move(row));
        }
        for (const UnsavedView::State &state : view.states) {
            if (matching(state))
                distinctRows.add(stateRow(state));
        }
        rows = distinctRows.take();
        // Without sort descriptors the rows stay in the order in which they were first added.
        if (!sort.isEmpty())
            std::stable_sort(rows.begin(), rows.end(),
                             [&](const QVariantList &a, const QVariantList &b) {
                                 return SortDescriptor::compare(sort, RowSource(columns, a),
                                                                RowSource(columns, b))
                                     < 0;
                             });
    } else {
        // Each store's rows come in the store's order (the sort, then the primary key); the
        // unsaved ones are put in that order and merged in.
        const auto before = [&](const QVariantList &a, const QVariantList &b) {
            const int order = sort.isEmpty()
                ? 0
                : SortDescriptor::compare(sort, RowSource(columns, a), RowSource(columns, b));
            if (order != 0)
                return order < 0;
            // The last column of a plain row is the primary key, in the stores' rows as in those
            // of stateRow(). It breaks ties just as the stores do.
            return a.constLast().toLongLong() < b.constLast().toLongLong();
        };
        std::vector<std::size_t> runs;
        for (const auto &store : plan.stores) {
            const std::vector<std::int64_t> replaced = view.storedKeys(store->serial());
            query.excludedKeys = &replaced;
            // The last argument asks for the primary key behind the columns, which `before` needs.
            std::vector<QVariantList> part = store->fetchValues(query, fetched, false, {}, true);
            runs.push_back(rows.size());
            rows.insert(rows.end(), std::make_move_iterator(part.begin()),
                        std::make_move_iterator(part.end()));
        }
        runs.push_back(rows.size());
        for (const UnsavedView::State &state : view.states) {
            if (matching(state))
                rows.push_back(stateRow(state));
        }
        std::sort(rows.begin() + std::ptrdiff_t(runs.back()), rows.end(), before);
        // `runs` holds where each sorted stretch begins. Two stores with 3 and 2 rows and one
        // unsaved row give 0, 3, 5: the first pass merges rows 0 to 2 with 3 and 4, the second
        // merges those five with the last. Everything before runs[i] is thus already in order when
        // pass i starts.
        for (std::size_t i = 1; i < runs.size(); ++i)
            std::inplace_merge(rows.begin(), rows.begin() + std::ptrdiff_t(runs[i]),
                               i + 1 < runs.size() ? rows.begin() + std::ptrdiff_t(runs[i + 1])
                                                   : rows.end(),
                               before);
    }
    applyOffsetAndLimit(rows, request.fetchOffset(), request.fetchLimit());
    if (!reduce) {
        // Comes after the window so that only the rows returned are trimmed: a row of name, date
        // and primary key is cut back to the name.
        for (QVariantList &row : rows)
            row.resize(keys.size()); // without the sort keys and the primary key
    }
    return rows;
}

// Turns the rows of fetchValueRows() into maps from key to value. It works out the same column
// order from the request as that method does, so the two must stay in step.
QList<QVariantMap> ManagedObjectContext::fetchDictionaries(const FetchPlan &plan)
{
    const FetchRequest &request = *plan.request;
    const QStringList properties = fetchedProperties(request, *plan.entity);
    const QStringList &groupBy = request.propertiesToGroupBy();
    const QStringList &keys = groupBy.isEmpty() ? properties : groupBy;
    std::vector<QVariantList> rows = fetchValueRows(plan);

    // Each dictionary is filled in key order, every entry added at its end: no key is compared
    // while the rows are turned into dictionaries.
    std::vector<std::pair<QString, qsizetype>> columns;
    for (qsizetype i = 0; i < keys.size(); ++i)
        columns.emplace_back(keys[i], i);
    // fetchValueRows() puts the count directly behind the grouping values, so its column number is
    // the number of keys.
    if (!groupBy.isEmpty())
        columns.emplace_back(request.groupCountKey(), keys.size());
    // A key named twice keeps its last value, as inserting in turn would.
    std::sort(columns.begin(), columns.end(), [](const auto &a, const auto &b) {
        // Equal names are ordered with the higher column first, and unique() keeps the first of
        // them. Keys a, b, a sort to a(2), a(0), b(1) and leave a(2), b(1).
        return a.first != b.first ? a.first < b.first : a.second > b.second;
    });
    columns.erase(std::unique(columns.begin(), columns.end(),
                              [](const auto &a, const auto &b) { return a.first == b.first; }),
                  columns.end());
    QList<QVariantMap> dictionaries;
    dictionaries.reserve(qsizetype(rows.size()));
    for (QVariantList &row : rows) {
        QVariantMap dictionary;
        // The hint at the end fits only because `columns` is sorted by key. The values may be
        // moved out since each column occurs once.
        for (const auto &[key, column] : columns)
            dictionary.insert(dictionary.cend(), key, std::move(row[column]));
        dictionaries.append(std::move(dictionary));
    }
    return dictionaries;
}

} // namespace platform
