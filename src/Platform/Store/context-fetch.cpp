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
    for (auto context = parentContext(); context; context = context->parentContext()) {
        if (context->hasChanges())
            return context;
    }
    return nullptr;
}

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

// ---- fetch requests ------------------------------------------------------------------------

std::vector<ManagedObjectPtr> ManagedObjectContext::fetch(const FetchRequest &request)
{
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
    plan.request = &request;
    plan.entity = coordinator->managedObjectModel().entityNamed(request.entityName());
    if (!plan.entity)
        throw StoreError(
            StoreError::Code::unknownEntity,
            QStringLiteral("The model has no entity \"%1\"").arg(request.entityName()));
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
    StoreQuery query;
    query.entity = &entity;
    query.includesSubentities = request.includesSubentities();
    query.predicate = request.predicate() ? &*request.predicate() : nullptr;
    query.sortDescriptors = &request.sortDescriptors();
    // With changes to merge, offset and limit apply after merging.
    query.limit = inMemory ? 0 : request.fetchLimit();
    query.offset = inMemory ? 0 : request.fetchOffset();
    return query;
}

template<class T>
void applyOffsetAndLimit(std::vector<T> &items, int offset, int limit)
{
    if (offset > 0)
        items.erase(items.begin(),
                    items.begin() + std::min<std::size_t>(std::size_t(offset), items.size()));
    if (limit > 0 && items.size() > std::size_t(limit))
        items.resize(std::size_t(limit));
}

} // namespace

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
    const bool inMemory = !view.empty() || plan.stores.size() > 1;
    const StoreQuery query = storeQuery(request, entity, inMemory);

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
            if (inMemory)
                seen.insert(id);
            ManagedObjectPtr object = registeredObject(id);
            if (object && object->m_pending) {
                // The context's own state decides.
                if (!object->m_deleted && matches(*object))
                    results.push_back(std::move(object));
                continue;
            }
            if (inMemory) {
                const auto entry = view.overlay.entries.constFind(id);
                if (entry != view.overlay.entries.constEnd()) {
                    if (entry->deleted || !matches(ValuesSource(*entry->entity, entry->values)))
                        continue;
                    if (!object)
                        object = materialize(*entry->entity, id, entry->values, entry->stamp);
                    results.push_back(std::move(object));
                    continue;
                }
            }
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
        if (seen.contains(object->m_id) || object->m_deleted
            || !entityMatches(*object->m_entity, entity, sub) || !matches(*object))
            continue;
        seen.insert(object->m_id);
        results.push_back(object);
    }

    // The store's order: the sort descriptors, then the primary key.
    const QList<SortDescriptor> &sort = request.sortDescriptors();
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

    // The final state of every unsaved record of the tree: the context's own, else its parents'.
    PendingOverlay view = parentsOverlay(entity.rootEntity());
    addOwnPending(view, entity.rootEntity());
    if (view.entries.isEmpty() && plan.stores.size() == 1)
        return plan.stores.front()->count(storeQuery(request, entity, false));

    const StoreQuery query = storeQuery(request, entity, true);
    std::int64_t total = 0;
    for (const auto &store : plan.stores) {
        total += store->count(query);
        // Stored rows whose unsaved state may judge differently: take them out, then count
        // their unsaved state instead.
        std::vector<std::int64_t> keys;
        for (const PendingOverlay::Entry &entry : std::as_const(view.entries)) {
            if (!entry.inserted && entry.id.storeSerial() == store->serial())
                keys.push_back(entry.id.primaryKey());
        }
        if (!keys.empty())
            total -= std::int64_t(store->matchingKeys(query, keys).size());
    }
    for (const PendingOverlay::Entry &entry : std::as_const(view.entries)) {
        if (entry.deleted || !entityMatches(*entry.entity, entity, sub))
            continue;
        if (!predicate || predicate->evaluate(ValuesSource(*entry.entity, entry.values)))
            ++total;
    }
    total = std::max<std::int64_t>(0, total - request.fetchOffset());
    if (request.fetchLimit() > 0)
        total = std::min<std::int64_t>(total, request.fetchLimit());
    return total;
}

namespace {

QStringList fetchedProperties(const FetchRequest &request, const EntityDescription &entity)
{
    return request.propertiesToFetch().isEmpty() ? entity.attributeNames()
                                                 : request.propertiesToFetch();
}

} // namespace

std::vector<QVariantList> ManagedObjectContext::fetchValueRows(const FetchPlan &plan)
{
    const FetchRequest &request = *plan.request;
    const EntityDescription &entity = *plan.entity;
    const QStringList properties = fetchedProperties(request, entity);
    const QStringList &groupBy = request.propertiesToGroupBy();
    const bool plain = !request.returnsDistinctResults() && groupBy.isEmpty();
    if (plain && !hasChanges() && !nearestChangedAncestor() && plan.stores.size() == 1)
        return plan.stores.front()->fetchValues(storeQuery(request, entity, false), properties,
                                                false, groupBy);
    // Unsaved changes, distinct values or groups: the dictionaries' rule, laid out as rows.
    const QStringList &keys = groupBy.isEmpty() ? properties : groupBy;
    std::vector<QVariantList> rows;
    for (const QVariantMap &dictionary : fetchDictionaries(plan)) {
        QVariantList row;
        row.reserve(keys.size() + 1);
        for (const QString &key : keys)
            row.append(dictionary.value(key));
        if (!groupBy.isEmpty())
            row.append(dictionary.value(request.groupCountKey()));
        rows.push_back(std::move(row));
    }
    return rows;
}

QList<QVariantMap> ManagedObjectContext::fetchDictionaries(const FetchPlan &plan)
{
    const FetchRequest &request = *plan.request;
    const EntityDescription &entity = *plan.entity;
    const QStringList properties = fetchedProperties(request, entity);
    const QStringList &groupBy = request.propertiesToGroupBy();
    const QStringList &keys = groupBy.isEmpty() ? properties : groupBy;
    for (const QString &key : keys) {
        if (entity.attributeIndex(key) < 0)
            throw StoreError(
                StoreError::Code::invalidPredicate,
                QStringLiteral("The entity %1 has no attribute \"%2\"").arg(entity.name(), key));
    }

    QList<QVariantMap> dictionaries;
    const bool clean = !hasChanges() && !nearestChangedAncestor() && plan.stores.size() == 1;
    if (clean) {
        const StoreQuery query = storeQuery(request, entity, false);
        std::vector<QVariantList> rows = plan.stores.front()->fetchValues(
            query, properties, request.returnsDistinctResults(), groupBy);
        // Each dictionary is filled in key order, every entry added at its end: no key is
        // compared while the rows are turned into dictionaries.
        std::vector<std::pair<QString, qsizetype>> columns;
        for (qsizetype i = 0; i < keys.size(); ++i)
            columns.emplace_back(keys[i], i);
        if (!groupBy.isEmpty())
            columns.emplace_back(request.groupCountKey(), keys.size());
        // A key named twice keeps its last value, as inserting in turn would.
        std::sort(columns.begin(), columns.end(), [](const auto &a, const auto &b) {
            return a.first != b.first ? a.first < b.first : a.second > b.second;
        });
        columns.erase(std::unique(columns.begin(), columns.end(),
                                  [](const auto &a, const auto &b) { return a.first == b.first; }),
                      columns.end());
        dictionaries.reserve(qsizetype(rows.size()));
        for (QVariantList &row : rows) {
            QVariantMap dictionary;
            for (const auto &[key, column] : columns)
                dictionary.insert(dictionary.cend(), key, std::move(row[column]));
            dictionaries.append(std::move(dictionary));
        }
        return dictionaries;
    }

    // Unsaved changes to honour: gather the records in memory, then reduce.
    FetchRequest all = request;
    all.setFetchLimit(0);
    all.setFetchOffset(0);
    FetchPlan allPlan = plan;
    allPlan.request = &all;
    const bool reduce = request.returnsDistinctResults() || !groupBy.isEmpty();
    std::vector<QVariantMap> rows;
    std::vector<std::int64_t> counts;
    for (const ManagedObjectPtr &object : fetchObjects(allPlan)) {
        QVariantMap dictionary;
        for (const QString &key : keys)
            dictionary.insert(key, object->valueAt(entity.attributeIndex(key)));
        if (reduce) {
            const auto same = std::find_if(rows.begin(), rows.end(), [&](const QVariantMap &row) {
                for (const QString &key : keys) {
                    const QVariant &a = row.value(key);
                    const QVariant &b = dictionary.value(key);
                    const bool bothNull
                        = valueClass(a) == ValueClass::null && valueClass(b) == ValueClass::null;
                    if (!bothNull && !valuesEqual(a, b))
                        return false;
                }
                return true;
            });
            if (same != rows.end()) {
                ++counts[std::size_t(same - rows.begin())];
                continue;
            }
        }
        rows.push_back(std::move(dictionary));
        counts.push_back(1);
    }
    if (!groupBy.isEmpty()) {
        for (std::size_t i = 0; i < rows.size(); ++i)
            rows[i].insert(request.groupCountKey(), qint64(counts[i]));
    }
    const QList<SortDescriptor> &sort = request.sortDescriptors();
    if (reduce && !sort.isEmpty())
        std::stable_sort(rows.begin(), rows.end(), [&](const QVariantMap &a, const QVariantMap &b) {
            return SortDescriptor::compare(sort, DictionarySource(a), DictionarySource(b)) < 0;
        });
    applyOffsetAndLimit(rows, request.fetchOffset(), request.fetchLimit());
    for (QVariantMap &row : rows)
        dictionaries.append(std::move(row));
    return dictionaries;
}

} // namespace platform
