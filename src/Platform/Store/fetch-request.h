#pragma once

#include "Platform/Store/managed-object-id.h"
#include "Platform/Store/managed-object.h"
#include "Platform/Store/predicate.h"
#include "Platform/Store/sort-descriptor.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

// What a fetch asks for: records of an entity (with its sub-entities by default) that match a
// predicate, in the order of the sort descriptors, within offset and limit, answered as
// records, ids, dictionaries of values, rows of values or a count.
//
// A fetch sees the context as it is: records inserted or changed in it (and in its parent
// contexts) and not yet saved are judged by their current values, records deleted there are
// left out. Dictionary results (distinct values, grouped counts) follow the same rule.
class FetchRequest
{
public:
    // values: the dictionary results' values as rows, in the order of propertiesToFetch (a
    // property named twice is there twice), the group count last; for readers of many records
    // that need no keyed access.
    enum class ResultType { managedObject, managedObjectID, dictionary, values, count };

    FetchRequest() = default;
    explicit FetchRequest(QString entityName) : m_entityName(std::move(entityName)) { }

    const QString &entityName() const { return m_entityName; }
    void setEntityName(const QString &name) { m_entityName = name; }

    const std::optional<Predicate> &predicate() const { return m_predicate; }
    void setPredicate(std::optional<Predicate> predicate) { m_predicate = std::move(predicate); }

    const QList<SortDescriptor> &sortDescriptors() const { return m_sortDescriptors; }
    void setSortDescriptors(QList<SortDescriptor> descriptors)
    {
        m_sortDescriptors = std::move(descriptors);
    }

    int fetchLimit() const { return m_fetchLimit; } // 0: no limit
    void setFetchLimit(int limit) { m_fetchLimit = std::max(0, limit); }
    int fetchOffset() const { return m_fetchOffset; }
    void setFetchOffset(int offset) { m_fetchOffset = std::max(0, offset); }

    bool includesSubentities() const { return m_includesSubentities; }
    void setIncludesSubentities(bool include) { m_includesSubentities = include; }

    ResultType resultType() const { return m_resultType; }
    void setResultType(ResultType type) { m_resultType = type; }

    // Dictionary results: the attributes to read (all attributes of the entity when empty).
    const QStringList &propertiesToFetch() const { return m_propertiesToFetch; }
    void setPropertiesToFetch(QStringList properties)
    {
        m_propertiesToFetch = std::move(properties);
    }
    // Dictionary results: each distinct combination of the fetched values once.
    bool returnsDistinctResults() const { return m_distinct; }
    void setReturnsDistinctResults(bool distinct) { m_distinct = distinct; }
    // Dictionary results: one dictionary per group of equal values of these attributes, with
    // the number of records of the group under groupCountKey().
    const QStringList &propertiesToGroupBy() const { return m_groupBy; }
    void setPropertiesToGroupBy(QStringList properties) { m_groupBy = std::move(properties); }
    const QString &groupCountKey() const { return m_groupCountKey; }
    void setGroupCountKey(const QString &key) { m_groupCountKey = key; }

private:
    QString m_entityName;
    std::optional<Predicate> m_predicate;
    QList<SortDescriptor> m_sortDescriptors;
    int m_fetchLimit = 0;
    int m_fetchOffset = 0;
    bool m_includesSubentities = true;
    ResultType m_resultType = ResultType::managedObject;
    QStringList m_propertiesToFetch;
    bool m_distinct = false;
    QStringList m_groupBy;
    QString m_groupCountKey = QStringLiteral("count");
};

// The answer of ManagedObjectContext::execute(): the member of the request's result type.
struct FetchResult
{
    FetchRequest::ResultType type = FetchRequest::ResultType::managedObject;
    std::vector<ManagedObjectPtr> objects;
    std::vector<ManagedObjectID> objectIDs;
    QList<QVariantMap> dictionaries;
    std::vector<QVariantList> rows;
    std::int64_t count = 0;
};

} // namespace platform
