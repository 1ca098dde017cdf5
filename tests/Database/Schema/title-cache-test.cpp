/*
 * Exercises the shared title cache, both directly and through the invalidation functions of
 * DocumentSchema. Entries are told apart by kind and uid, and storing a title takes the generation
 * read beforehand, so a title fetched before an invalidation is turned away. The first two tests
 * work on the cache alone; the last two add a library database to see how a rename and a deletion
 * affect entries that SetUp stored.
 */
#include "Database/Schema/base-schema.h"
#include "Database/Schema/contact-schema.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/title-cache.h"
#include "support/library-database.h"

#include <gtest/gtest.h>

namespace {

using Kind = VqTitleCache::Kind;

// The cache is one shared object that outlives a test, so SetUp empties it before storing its
// three titles.
class TitleCache : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cache.invalidateAll();
        store(Kind::contact, "c1", "Acme");
        store(Kind::contact, "c2", "Beta");
        store(Kind::category, "k1", "Travel");
    }
    void store(Kind kind, const char *uid, const char *title)
    {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(
            cache.storeTitle(kind, QLatin1String(uid), QLatin1String(title), cache.generation()));
    }
    bool has(Kind kind, const char *uid)
    {
        return cache.title(kind, QLatin1String(uid)).has_value();
    }

    VqTitleCache &cache = VqTitleCache::shared();
};

TEST_F(TitleCache, InvalidationRemovesOneEntryOrAll)
{
    EXPECT_EQ(cache.title(Kind::contact, QStringLiteral("c1")), QStringLiteral("Acme"));
    EXPECT_FALSE(has(Kind::category, "c1")); // the kinds are apart

    // None of these three calls may drop an entry: no uid, an unknown uid, and a contact's uid
    // given for the category kind.
    DocumentSchema::invalidateContactTitleCacheWithUid(std::nullopt);
    DocumentSchema::invalidateContactTitleCacheWithUid(QStringLiteral("unknown"));
    DocumentSchema::invalidateCategoryTitleCacheWithUid(QStringLiteral("c1"));
    EXPECT_TRUE(has(Kind::contact, "c1") && has(Kind::contact, "c2") && has(Kind::category, "k1"));

    DocumentSchema::invalidateContactTitleCacheWithUid(QStringLiteral("c1"));
    EXPECT_FALSE(has(Kind::contact, "c1"));
    EXPECT_TRUE(has(Kind::contact, "c2"));

    DocumentSchema::invalidateAllTitleCaches();
    EXPECT_FALSE(has(Kind::contact, "c2"));
    EXPECT_FALSE(has(Kind::category, "k1"));
}

TEST_F(TitleCache, ATitleReadBeforeAnInvalidationIsNotStored)
{
    // A lookup reads the generation, fetches without the lock, then stores; an invalidation
    // in between (a rename being undone, a deletion) wins.
    const std::uint64_t before = cache.generation();
    // There is no entry for c3 to remove, yet the call still makes the earlier generation stale.
    DocumentSchema::invalidateContactTitleCacheWithUid(QStringLiteral("c3"));
    EXPECT_FALSE(
        cache.storeTitle(Kind::contact, QStringLiteral("c3"), QStringLiteral("Old"), before));
    EXPECT_FALSE(has(Kind::contact, "c3"));
    EXPECT_TRUE(cache.storeTitle(Kind::contact, QStringLiteral("c3"), QStringLiteral("New"),
                                 cache.generation()));
}

TEST_F(TitleCache, AnOldTitleStaysUntilInvalidated)
{
    dbtest::LibraryDatabase db;
    const auto contact = vqInsertRecord<ContactSchema>(*db.main(), QStringLiteral("c1"));
    contact->setTitle(QStringLiteral("Acme Renamed"));
    // Setting the title on the record does not refresh the cache by itself.
    EXPECT_EQ(cache.title(Kind::contact, QStringLiteral("c1")), QStringLiteral("Acme"));
}

TEST_F(TitleCache, TheLockIsNotHeldAcrossTheStoreCallsOfADeletion)
{
    // Observers of the detached documents run inside the deletion's store calls; reading the
    // cache there would dead-lock if the deletion still held the cache's lock.
    dbtest::LibraryDatabase db;
    const auto contact = vqInsertRecord<ContactSchema>(*db.main(), QStringLiteral("c2"));
    const auto doc
        = db.insert(QStringLiteral("DocumentSchema"), QStringLiteral("d"), {{"contact", "c2"}});
    // The starting text tells an observer that did not run apart from one that found no entry.
    std::optional<QString> seen = QStringLiteral("not called");
    doc->addObserver(QStringLiteral("contact"), [&](const auto &) {
        seen = cache.title(Kind::contact, QStringLiteral("c2"));
    });
    contact->setVqIsDeleted(true);
    // The entry must already be gone when the observer runs, not just after the deletion ends.
    EXPECT_EQ(seen, std::nullopt);
    EXPECT_FALSE(doc->value(u"contact").isValid());
}

} // namespace
