#pragma once

#include "Platform/Store/sql-fragment.h"

#include <QList>
#include <QString>
#include <QVariant>

namespace platform {

class KeyValueSource;

// One sort key of a fetch or a list: key path, direction and how texts compare. Absent values
// come first in ascending order (last in descending), as in the platform's store; values of
// different classes order null < numbers < dates < texts < bytes.
class SortDescriptor
{
public:
    enum class Comparison {
        standard, // compare: — texts by code points
        caseInsensitive, // caseInsensitiveCompare: — texts folded by case
        localized, // localizedCompare:
        localizedCaseInsensitive, // localizedCaseInsensitiveCompare:
    };

    // Throws PredicateError::invalidKeyArgument for text that is no key path.
    explicit SortDescriptor(const QString &key, bool ascending = true,
                            Comparison comparison = Comparison::standard);

    const QString &key() const { return m_key; }
    bool ascending() const { return m_ascending; }
    Comparison comparison() const { return m_comparison; }
    SortDescriptor reversed() const;

    // -1, 0 or 1 with the direction applied.
    int compare(const QVariant &a, const QVariant &b) const;
    int compare(const KeyValueSource &a, const KeyValueSource &b) const;
    // The first descriptor that tells the two apart decides.
    static int compare(const QList<SortDescriptor> &descriptors, const KeyValueSource &a,
                       const KeyValueSource &b);

    bool operator==(const SortDescriptor &other) const = default;

private:
    QString m_key;
    bool m_ascending;
    Comparison m_comparison;
};

// The ORDER BY terms (without the words ORDER BY) that sort rows as SortDescriptor::compare()
// sorts their records; empty for no descriptors. Throws PredicateError::unknownKeyPath for a
// key the resolver refuses. The connection needs registerStoreFunctions().
SqlFragment sqlForSortDescriptors(const QList<SortDescriptor> &descriptors,
                                  const ColumnResolver &resolver);

} // namespace platform
