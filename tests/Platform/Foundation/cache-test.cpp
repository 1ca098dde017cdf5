/*
 * Checks that a cache drops the entry unused for longest, where reading counts as use, once its
 * entry count or total cost passes the limit.
 */
#include "Platform/Foundation/cache.h"

#include <QString>
#include <gtest/gtest.h>

namespace {

TEST(CacheTest, DropsTheLeastRecentlyUsedEntriesBeyondItsLimits)
{
    platform::Cache<QString, int> cache(2, 10);
    cache.setObject(QStringLiteral("a"), 1);
    cache.setObject(QStringLiteral("b"), 2);
    EXPECT_EQ(cache.object(QStringLiteral("a")), 1); // a is now the most recent
    cache.setObject(QStringLiteral("c"), 3);
    EXPECT_FALSE(cache.object(QStringLiteral("b")));
    EXPECT_EQ(cache.count(), 2);

    cache.setObject(QStringLiteral("big"), 4, 8);
    // Setting c again replaces its old cost and makes it the most recent, so the total is 8 + 3.
    cache.setObject(QStringLiteral("c"), 5, 3); // 11 > 10: big goes
    EXPECT_FALSE(cache.object(QStringLiteral("big")));
    EXPECT_EQ(cache.object(QStringLiteral("c")), 5);
}

} // namespace
