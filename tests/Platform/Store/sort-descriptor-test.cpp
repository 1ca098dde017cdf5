/*
 * Checks that sort descriptors order records alike in memory and in SQL. Each case is sorted once
 * with SortDescriptor::compare and once by the ORDER BY text from sqlForSortDescriptors, and both
 * results must equal the same list of ids. A second test covers the ranking of values of different
 * types and the keys that are refused.
 */
#include "Platform/Store/predicate-error.h"
#include "Platform/Store/sort-descriptor.h"
#include "store-fixture.h"

#include <QDateTime>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

using platform::SortDescriptor;
using Comparison = SortDescriptor::Comparison;

QList<int> sortedInMemory(const storetest::StoreFixture &fixture,
                          const QList<SortDescriptor> &descriptors)
{
    QList<int> ids = fixture.records().keys();
    // The sort must be stable: records that compare as 0 keep the order in which keys() lists
    // them. Amounts 1 and 4 are equal, so they come out as 1, 4 in the ascending and the
    // descending case alike.
    std::stable_sort(ids.begin(), ids.end(), [&](int a, int b) {
        return SortDescriptor::compare(descriptors, storetest::MapSource(fixture.records()[a]),
                                       storetest::MapSource(fixture.records()[b]))
            < 0;
    });
    return ids;
}

TEST(SortDescriptor, MemoryAndSqlOrderAlike)
{
    storetest::StoreFixture fixture;
    const struct
    {
        QList<SortDescriptor> descriptors;
        QList<int> expected;
    } cases[] = {
        // Decimals in numeric order, the absent one first; equal amounts keep id order.
        {{SortDescriptor("gross")}, {5, 6, 7, 8, 2, 1, 4, 3}},
        {{SortDescriptor("gross", false)}, {3, 1, 4, 2, 8, 7, 6, 5}},
        {{SortDescriptor("title")}, {5, 8, 7, 4, 2, 1, 6, 3}},
        {{SortDescriptor("title", true, Comparison::caseInsensitive)}, {5, 8, 7, 4, 3, 1, 2, 6}},
        {{SortDescriptor("title", true, Comparison::localized)}, {5, 8, 7, 4, 3, 1, 2, 6}},
        {{SortDescriptor("title", false, Comparison::localizedCaseInsensitive)},
         {6, 1, 2, 3, 4, 7, 8, 5}},
        {{SortDescriptor("date")}, {4, 7, 8, 5, 6, 1, 2, 3}},
        {{SortDescriptor("confirmed", false), SortDescriptor("dueDays")}, {4, 1, 2, 5, 6, 8, 7, 3}},
    };
    for (const auto &c : cases) {
        const QString orderBy
            = platform::sqlForSortDescriptors(c.descriptors, fixture.resolver()).sql;
        EXPECT_EQ(sortedInMemory(fixture, c.descriptors), c.expected) << orderBy.toStdString();
        EXPECT_EQ(fixture.idsOrderedInSql({orderBy, {}}), c.expected) << orderBy.toStdString();
    }
}

TEST(SortDescriptor, ClassesOrderAndKeysAreChecked)
{
    const SortDescriptor ascending("x");
    // Listed in rank order: null, numbers, date, text, bytes. The int and the double share a rank
    // and compare by value, 1 before 2.5. Reversing turns each result round, so null then comes
    // last.
    const QVariant values[]
        = {QVariant(), 1, 2.5, QDateTime(QDate(2024, 1, 1), QTime()), "a", QByteArray("b")};
    for (size_t i = 0; i + 1 < std::size(values); ++i) {
        EXPECT_EQ(ascending.compare(values[i], values[i + 1]), -1) << i;
        EXPECT_EQ(ascending.reversed().compare(values[i], values[i + 1]), 1) << i;
    }
    // NaN ranks with null, which gives it a fixed place; by its own rules it is neither less than,
    // equal to nor greater than a number.
    EXPECT_EQ(ascending.compare(std::nan(""), QVariant()), 0);
    // The constructor already refuses a key with a direction in it, before any SQL is made.
    EXPECT_THROW(SortDescriptor("title DESC"), platform::PredicateError);
    storetest::StoreFixture fixture;
    EXPECT_THROW(
        platform::sqlForSortDescriptors({SortDescriptor("vqContact.title")}, fixture.resolver()),
        platform::PredicateError);
    EXPECT_TRUE(platform::sqlForSortDescriptors({}, fixture.resolver()).sql.isEmpty());
}

} // namespace
