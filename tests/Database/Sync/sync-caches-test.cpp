/*
 * Checks what the sync code keeps in memory: the history entries of records, the transaction
 * numbers noted per document and client, and the records and uids a manager holds during a round.
 * The manager tests save records to a test database, then switch setFreshBuild on and off. With it
 * on, a lookup can be answered only from the cache, which lets a test tell a cached record from
 * one fetched again.
 */
#include "Database/Schema/contact-schema.h"
#include "Database/Sync/sync-history-cache.h"
#include "support/library-database.h"
#include "support/test-environment.h"
#include "sync-test-library.h"

#include <gtest/gtest.h>

TEST(SyncHistoryCache, AStoredEntryCountsBeforeTheRecordsOwnVersions)
{
    VqSyncHistoryCache cache;
    const QVariantMap stored {{"title", qint64(3)}};
    // With nothing stored for the uid, the entry is built from the arguments: version 3, a zero
    // second value and the given field versions.
    EXPECT_EQ(cache.entry("u", 3, stored), (SyncEntryHistory {3, 0, SyncFieldVersions(stored)}));
    EXPECT_FALSE(cache.cached("u")); // a lookup stores nothing

    const SyncEntryHistory newer {5, 1.5, SyncFieldVersions(QVariantMap {{"title", qint64(5)}})};
    cache.store("u", newer);
    EXPECT_EQ(cache.entry("u", 3, stored), newer);
    // The stored entry wins even over a higher passed version: 9 with no field versions still
    // gives the entry with 5.
    EXPECT_EQ(cache.entry("u", 9, {}), newer);
}

TEST(SyncStatusTransactionIndex, NotesEachNumberOncePerClient)
{
    SyncStatus status;
    status.addTransaction("doc", "a", 4);
    status.addTransaction("doc", "a", 4);
    status.addTransaction("doc", "a", 2);
    status.addTransaction("doc", "b", 4);
    ASSERT_TRUE(status.entryTransactionHistory);
    // The repeated 4 is dropped and the numbers stay in order of arrival, so 4, 4, 2 gives {4, 2},
    // not a sorted list. Client b keeps its own list, so its 4 is not a duplicate.
    EXPECT_EQ(status.entryTransactionHistory->value("doc").value("a"), QList<qint64>({4, 2}));
    EXPECT_EQ(status.entryTransactionHistory->value("doc").value("b"), QList<qint64>({4}));
}

TEST(SyncEntityCache, FetchesOncePerRoundAndNeverDuringAFreshBuild)
{
    dbtest::LibraryDatabase db;
    db.insert(QStringLiteral("ContactSchema"), "c1");
    db.insert(QStringLiteral("ContactSchema"), "c2", {{"deleted_", true}});
    db.main()->save();
    const auto library = SyncTestLibrary::create(testenv::makeTempFolder());
    const auto manager = library->open();
    // A manager opened on a new library starts in a fresh build, so c1 is not returned although it
    // is already saved.
    ASSERT_TRUE(manager->freshBuild());
    EXPECT_EQ(manager->cachedEntity("c1", *db.main()), nullptr);

    manager->setFreshBuild(false);
    // Records marked as deleted are found too.
    const auto deleted = manager->cachedEntity("c2", *db.main());
    ASSERT_NE(deleted, nullptr);
    EXPECT_TRUE(deleted->vqIsDeleted());
    manager->setFreshBuild(true); // no fetch now: the record comes from the cache
    EXPECT_EQ(manager->cachedEntity("c2", *db.main()), deleted);

    manager->setFreshBuild(false);
    // This lookup comes before c3 is inserted, so the uids are already loaded when c3 is saved,
    // and c3 stays unknown until the reset.
    EXPECT_TRUE(manager->uidExistsInDatabase("c1", *db.main()));
    db.insert(QStringLiteral("ContactSchema"), "c3");
    db.main()->save();
    EXPECT_FALSE(manager->uidExistsInDatabase("c3", *db.main())); // as loaded for the round
    manager->resetEntityCaches();
    EXPECT_TRUE(manager->uidExistsInDatabase("c3", *db.main()));
    // Outside a fresh build c2 would simply be fetched again, which would hide whether the reset
    // had emptied the cache.
    manager->setFreshBuild(true);
    EXPECT_EQ(manager->cachedEntity("c2", *db.main()), nullptr); // emptied by the reset
}

TEST(SyncEntityCache, ReleasedRecordsLeaveTheCacheAtOnceAndAreFreedBeforeTheManagerGoes)
{
    dbtest::LibraryDatabase db;
    db.insert(QStringLiteral("ContactSchema"), "c1");
    db.main()->save();
    // A weak pointer lets the test watch the record without keeping it alive itself. It is
    // declared outside the block so that it can still be checked afterwards.
    std::weak_ptr<BaseSchema> released;
    {
        const auto library = SyncTestLibrary::create(testenv::makeTempFolder());
        auto manager = library->open();
        manager->setFreshBuild(false);
        released = manager->cachedEntity("c1", *db.main());
        ASSERT_FALSE(released.expired());
        db.main()->performAndWait([&] { db.main()->reset(); }); // the record leaves its context
        manager->releaseEntityCaches();
        // Turned on so that the null below shows an empty cache and does not depend on what a
        // fetch would find.
        manager->setFreshBuild(true);
        EXPECT_EQ(manager->cachedEntity("c1", *db.main()), nullptr);
    }
    EXPECT_TRUE(released.expired());
}
