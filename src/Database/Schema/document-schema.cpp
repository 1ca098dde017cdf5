/*
 * Passes requests to forget cached titles on to the one shared title cache, where the kind keeps
 * contact and category entries with equal uids apart.
 */
#include "Database/Schema/document-schema.h"

#include "Database/Schema/title-cache.h"

void DocumentSchema::invalidateContactTitleCacheWithUid(const std::optional<QString> &uid)
{
    VqTitleCache::shared().invalidate(VqTitleCache::Kind::contact, uid);
}

void DocumentSchema::invalidateCategoryTitleCacheWithUid(const std::optional<QString> &uid)
{
    VqTitleCache::shared().invalidate(VqTitleCache::Kind::category, uid);
}

void DocumentSchema::invalidateAllTitleCaches()
{
    VqTitleCache::shared().invalidateAll();
}
