/*
 * Sorts values in memory and builds the SQL terms that are to give the same order in SQLite. In
 * memory, values of different classes are ordered by rank alone, and two texts in the way the
 * descriptor's comparison asks. For SQL, orderedColumn expresses that comparison as a collation or
 * a function call on the quoted column. compareTexts and orderedColumn therefore have to change
 * together, or a fetched list and one sorted in memory would disagree.
 */
#include "Platform/Store/sort-descriptor.h"

#include "Platform/Store/expression.h"
#include "Platform/Store/key-value-source.h"
#include "Platform/Store/predicate-error.h"
#include "Platform/Store/predicate-syntax.h"
#include "Platform/Store/store-sql-functions.h"
#include "Platform/Store/text-collation.h"
#include "Platform/Store/value-comparison.h"

#include <cmath>

namespace platform {

namespace {

int classRank(ValueClass kind)
{
    switch (kind) {
    case ValueClass::null:
        return 0;
    case ValueClass::number:
        return 1;
    case ValueClass::date:
        return 2;
    case ValueClass::text:
        return 3;
    case ValueClass::bytes:
        return 4;
    default:
        return 5;
    }
}

// SQLite cannot hold a NaN (it stores NULL), so a NaN sorts as absent here too.
ValueClass sortClass(const QVariant &value)
{
    const ValueClass kind = valueClass(value);
    if (kind == ValueClass::number) {
        // The class was just found to be number, which is why the result is dereferenced without a
        // check.
        const NumberValue number = *numberValue(value);
        if (number.kind == NumberValue::Kind::real && std::isnan(number.real))
            return ValueClass::null;
    }
    return kind;
}

int compareTexts(const QString &a, const QString &b, SortDescriptor::Comparison comparison)
{
    switch (comparison) {
    case SortDescriptor::Comparison::standard:
        return compareCodePoints(a, b);
    case SortDescriptor::Comparison::caseInsensitive:
        return compareCodePoints(foldText(a, TextFoldOption::caseInsensitive),
                                 foldText(b, TextFoldOption::caseInsensitive));
    case SortDescriptor::Comparison::localized:
        return compareLocalized(a, b, false);
    case SortDescriptor::Comparison::localizedCaseInsensitive:
        return compareLocalized(a, b, true);
    }
    return 0;
}

// Only text columns heed the comparison; a decimal column takes its own collation whatever was
// asked, and other types sort by the bare column. A text column t compared without case becomes
// the fold function called with "t" and the option's number.
QString orderedColumn(const SqlColumn &column, SortDescriptor::Comparison comparison)
{
    const QString name = quoteSqlIdentifier(column.name);
    if (column.type == AttributeType::decimal)
        return name + QStringLiteral(" COLLATE ") + QLatin1String(store_sql::decimalCollation);
    if (column.type != AttributeType::text)
        return name;
    switch (comparison) {
    case SortDescriptor::Comparison::standard:
        return name;
    case SortDescriptor::Comparison::caseInsensitive:
        return QStringLiteral("%1(%2, %3)")
            .arg(QLatin1String(store_sql::foldFunction), name)
            .arg(int(TextFoldOption::caseInsensitive));
    case SortDescriptor::Comparison::localized:
        return name + QStringLiteral(" COLLATE ") + QLatin1String(store_sql::localizedCollation);
    case SortDescriptor::Comparison::localizedCaseInsensitive:
        return name + QStringLiteral(" COLLATE ")
            + QLatin1String(store_sql::localizedCaseInsensitiveCollation);
    }
    return name;
}

} // namespace

SortDescriptor::SortDescriptor(const QString &key, bool ascending, Comparison comparison)
    : m_key(key), m_ascending(ascending), m_comparison(comparison)
{
    // The key has no setter, so this one check lets comparing and SQL building use it without
    // another.
    if (!Expression::isValidKeyPath(key)) {
        throw PredicateError(
            PredicateError::Code::invalidKeyArgument,
            QStringLiteral("Not a sort key: %1").arg(predicate_syntax::quotedString(key)));
    }
}

SortDescriptor SortDescriptor::reversed() const
{
    return SortDescriptor(m_key, !m_ascending, m_comparison);
}

// Rank decides between classes before any content is read: ascending, the number 5 against the
// text "a" has ranks 1 and 3 and gives -1.
int SortDescriptor::compare(const QVariant &a, const QVariant &b) const
{
    const ValueClass classA = sortClass(a);
    const ValueClass classB = sortClass(b);
    int order = 0;
    if (classA != classB) {
        order = classRank(classA) < classRank(classB) ? -1 : 1;
    } else if (classA == ValueClass::text) {
        order = compareTexts(a.toString(), b.toString(), m_comparison);
    } else {
        // A pair that compareValues cannot order counts as equal, which leaves the decision to the
        // next descriptor.
        order = compareValues(a, b).value_or(0);
    }
    // Negating at the end reverses the class ranks along with the contents, so absent values move
    // to the end when descending.
    return m_ascending ? order : -order;
}

int SortDescriptor::compare(const KeyValueSource &a, const KeyValueSource &b) const
{
    return compare(a.valueForKeyPath(m_key), b.valueForKeyPath(m_key));
}

// Later keys are not even read once one differs. Records equal on all keys, or an empty list, give
// 0.
int SortDescriptor::compare(const QList<SortDescriptor> &descriptors, const KeyValueSource &a,
                            const KeyValueSource &b)
{
    for (const SortDescriptor &descriptor : descriptors) {
        const int order = descriptor.compare(a, b);
        if (order != 0)
            return order;
    }
    return 0;
}

// The terms keep the order of the list, so the first key weighs most: numeric columns a ascending
// and b descending give "a" ASC, "b" DESC.
SqlFragment sqlForSortDescriptors(const QList<SortDescriptor> &descriptors,
                                  const ColumnResolver &resolver)
{
    QStringList terms;
    for (const SortDescriptor &descriptor : descriptors) {
        terms.append(
            orderedColumn(resolvedColumn(resolver, descriptor.key()), descriptor.comparison())
            + (descriptor.ascending() ? QStringLiteral(" ASC") : QStringLiteral(" DESC")));
    }
    // Column and collation names cannot be bound as values, so they stand in the text and the
    // bindings stay empty.
    return {terms.join(QStringLiteral(", ")), {}};
}

} // namespace platform
