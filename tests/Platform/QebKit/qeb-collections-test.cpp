/*
 * Runs the collection helpers on small inputs with known results, empty ones included.
 */
#include "Platform/QebKit/qeb-collections.h"

#include <QString>
#include <gtest/gtest.h>

using namespace platform;

TEST(QebCollections, MapFirstAndSet)
{
    const QList<int> numbers {3, 1, 4, 1, 5};
    EXPECT_EQ(qkMap(numbers, [](int n) { return QString::number(n * 2); }),
              (QList<QString> {"6", "2", "8", "2", "10"}));
    // 1, 2 and 3 map to 1, 0 and 1, and the equal results merge.
    EXPECT_EQ(qkMap(QSet<int> {1, 2, 3}, [](int n) { return n % 2; }), (QSet<int> {0, 1}));
    // 5 matches too, but 4 comes earlier.
    EXPECT_EQ(qkFirst(numbers, [](int n) { return n > 3; }), 4);
    EXPECT_EQ(qkFirst(numbers, [](int n) { return n > 9; }), std::nullopt);
    EXPECT_EQ(qkSetFromList(numbers), (QSet<int> {1, 3, 4, 5}));
    EXPECT_TRUE(qkMap(QList<int>(), [](int n) { return n; }).isEmpty());
}
