/*
 * Exercises the free helpers that fetch, count and save on a managed object context, run against a
 * library database that can be reopened. The helpers report failure by an empty, zero or false
 * answer plus a logged warning instead of an exception, so most tests check the answer and the
 * captured log together. Tests that must prove a save reached the store reopen the database and
 * count again. Failures are provoked by bad predicates and entity names, a context without a
 * coordinator, removed stores, a throwing block, or a second context that writes to the same
 * store.
 */
#include "Database/CoreData/context-helpers.h"
#include "Platform/Store/persistent-store-coordinator.h"
#include "support/library-database.h"
#include "support/log-capture.h"

#include <gtest/gtest.h>
#include <thread>

using platform::FetchRequest;
using platform::ManagedObjectContext;
using platform::Predicate;

namespace {

class ContextHelpers : public testing::Test
{
protected:
    dbtest::LibraryDatabase db;
    // Bound to the context that db holds, so db must be declared first. After db.reopen() the
    // tests ask db.main() again instead of going through this reference.
    ManagedObjectContext &main = *db.main();
};

} // namespace

TEST_F(ContextHelpers, FetchesIncludeSubEntitiesCountsDoNot)
{
    db.insert(QStringLiteral("BaseSchema"), QStringLiteral("b1"));
    db.insert(QStringLiteral("DocumentSchema"), QStringLiteral("d1"), {{"title", "Invoice"}});
    db.insert(QStringLiteral("DocumentSchema"), QStringLiteral("d2"), {{"title", "Receipt"}});
    db.insert(QStringLiteral("ContactSchema"), QStringLiteral("c1"));
    ASSERT_TRUE(vqSaveAndHandleError(main));

    // The fetch on the base entity answers b1, d1, d2 and c1, which makes 4. The count on the same
    // entity answers 1, because it takes only records whose entity is exactly BaseSchema.
    EXPECT_EQ(vqFetch(main, QStringLiteral("BaseSchema"), std::nullopt).size(), 4u);
    EXPECT_EQ(vqCount(main, QStringLiteral("BaseSchema"), std::nullopt), 1);
    EXPECT_EQ(vqCount(main, QStringLiteral("DocumentSchema"), std::nullopt), 2);
    const auto titled = Predicate::fromFormat(u"title BEGINSWITH %@", {QStringLiteral("Inv")});
    EXPECT_EQ(vqCount(main, QStringLiteral("DocumentSchema"), titled), 1);
    // The one matching title, "Invoice", belongs to a DocumentSchema record, so a count on the
    // base entity finds nothing even though a fetch there would include documents.
    EXPECT_EQ(vqCount(main, QStringLiteral("BaseSchema"), titled), 0);

    const auto sorted = vqFetch(main, QStringLiteral("DocumentSchema"), [](FetchRequest &r) {
        // False asks for descending order, so "Receipt" comes before "Invoice".
        r.setSortDescriptors({platform::SortDescriptor(QStringLiteral("title"), false)});
    });
    ASSERT_EQ(sorted.size(), 2u);
    EXPECT_EQ(sorted[0]->value(u"title"), "Receipt");

    // A request built by the caller is run with its own settings: without subentities the four
    // records shrink to b1 alone.
    FetchRequest request(QStringLiteral("BaseSchema"));
    request.setIncludesSubentities(false);
    EXPECT_EQ(vqFetchRequest(main, request).size(), 1u);
}

TEST_F(ContextHelpers, TheSetupBlockRunsOnTheCallersThreadAndOnlyRecordsAreAnswered)
{
    db.insert(QStringLiteral("TagSchema"), QStringLiteral("t1"));
    ASSERT_TRUE(vqSaveAndHandleError(main));
    auto child = ManagedObjectContext::create(ManagedObjectContext::ConcurrencyType::privateQueue);
    child->setParentContext(db.main());

    std::thread::id blockThread;
    std::size_t found = 0;
    // The fetch goes to a private-queue context from a foreign thread. The setup block must still
    // run on the calling thread, so it may use the caller's locals without synchronisation.
    std::thread caller([&] {
        found = vqFetch(*child, QStringLiteral("TagSchema"), [&](FetchRequest &) {
                    blockThread = std::this_thread::get_id();
                }).size();
    });
    // Read before join(), because a joined std::thread answers the default id and the comparison
    // below would then fail.
    const std::thread::id callerThread = caller.get_id();
    caller.join();
    EXPECT_EQ(blockThread, callerThread);
    EXPECT_EQ(found, 1u);

    LogCapture log;
    EXPECT_TRUE(vqFetch(main, QStringLiteral("TagSchema"), [](FetchRequest &r) {
                    // Dictionary results are not records, so the helper answers an empty list.
                    // That is not an error, and nothing is logged.
                    r.setResultType(FetchRequest::ResultType::dictionary);
                }).empty());
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(ContextHelpers, FailedFetchesAndCountsLogTheirWarningAndAnswerNothing)
{
    db.insert(QStringLiteral("DocumentSchema"), QStringLiteral("d1"));
    const auto unknownKey = Predicate::fromFormat(u"deleted == TRUE");
    struct Case
    {
        const char *prefix;
        // Fetches answer their size and the count is cast to the same type, so one loop can expect
        // 0 from every case.
        std::function<std::size_t()> call;
    };
    const Case cases[] = {
        {"CoreData Error during fetch(setupBlock): ",
         [&] {
             return vqFetch(main, QStringLiteral("DocumentSchema"),
                            [&](FetchRequest &r) { r.setPredicate(unknownKey); })
                 .size();
         }},
        {"CoreData Error during vqFetch(predicate): ",
         [&] { return vqFetch(main, QStringLiteral("DocumentSchema"), unknownKey).size(); }},
        {"CoreData Error during vqFetch(predicate): ",
         [&] { return vqFetch(main, QStringLiteral("NoSuchSchema"), std::nullopt).size(); }},
        {"CoreData Error during vqFetchRequest: ",
         [&] {
             FetchRequest request(QStringLiteral("DocumentSchema"));
             request.setPredicate(unknownKey);
             return vqFetchRequest(main, request).size();
         }},
        {"CoreData Error during vqCount: ",
         [&] { return std::size_t(vqCount(main, QStringLiteral("DocumentSchema"), unknownKey)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.prefix);
        // A fresh capture for each case, so that the single expected warning belongs to this call
        // and not to an earlier one.
        LogCapture log;
        EXPECT_EQ(c.call(), 0u);
        const QStringList warnings = log.messages(VqLogLevel_warning);
        // Asserted rather than expected, because the next lines index the first warning.
        ASSERT_EQ(warnings.size(), 1);
        EXPECT_TRUE(warnings[0].startsWith(QLatin1String(c.prefix))) << warnings[0].toStdString();
        // Longer than the prefix means that the text of the underlying error follows it.
        EXPECT_GT(warnings[0].size(), qsizetype(qstrlen(c.prefix)));
    }
}

TEST_F(ContextHelpers, SavingWithoutChangesSucceedsSilently)
{
    LogCapture log;
    // Having nothing to save counts as success, for the plain save and for the one after an empty
    // block.
    EXPECT_TRUE(vqSaveAndHandleError(main));
    EXPECT_TRUE(vqPerformAndWaitAndSave(main, [] {}));
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(ContextHelpers, PerformAndWaitAndSaveRunsTheBlockAndSaves)
{
    bool onQueue = false;
    EXPECT_TRUE(vqPerformAndWaitAndSave(main, [&] {
        // Recorded inside the block, since the question is whether the helper moves onto the
        // context's queue before calling it.
        onQueue = main.isOnQueue();
        db.insert(QStringLiteral("TagSchema"), QStringLiteral("t1"));
    }));
    EXPECT_TRUE(onQueue);
    EXPECT_FALSE(main.hasChanges());
    // Counting in the reopened database shows that the tag is in the store and not merely pending
    // in the old context.
    db.reopen();
    EXPECT_EQ(vqCount(*db.main(), QStringLiteral("TagSchema"), std::nullopt), 1);
}

TEST_F(ContextHelpers, NoUsableStoreMeansNoSaveAndForPerformNoBlock)
{
    // This context has neither a parent nor a coordinator, so there is nowhere to save to.
    auto orphan = ManagedObjectContext::create(ManagedObjectContext::ConcurrencyType::privateQueue);
    {
        LogCapture log;
        bool ran = false;
        EXPECT_FALSE(vqPerformAndWaitAndSave(*orphan, [&] { ran = true; }));
        EXPECT_FALSE(ran);
        EXPECT_FALSE(vqSaveAndHandleError(*orphan));
        // One warning from each of the two calls. The perform helper checks for a store before it
        // runs the block, which is why ran stays false.
        EXPECT_EQ(
            log.messages(VqLogLevel_warning),
            QStringList(2,
                        QStringLiteral("CoreData: Cannot save - no persistent store coordinator")));
    }

    // An unsaved tag gives the refused saves something to lose. The coordinator still exists here
    // but has no stores, which leads to a different warning than above.
    db.insert(QStringLiteral("TagSchema"), QStringLiteral("t1"));
    db.removeStores();
    LogCapture log;
    bool ran = false;
    EXPECT_FALSE(vqSaveAndHandleError(main));
    EXPECT_FALSE(vqPerformAndWaitAndSave(main, [&] { ran = true; }));
    EXPECT_FALSE(ran);
    EXPECT_EQ(log.messages(VqLogLevel_warning),
              QStringList(
                  2,
                  QStringLiteral(
                      "CoreData: Cannot save - persistent store coordinator has no valid stores")));
    // A refused save must not discard the pending insert.
    EXPECT_TRUE(main.hasChanges());
}

TEST_F(ContextHelpers, AFailedSaveIsLoggedInFullAndKeepsTheChanges)
{
    db.insert(QStringLiteral("TagSchema"), QStringLiteral("t1"), {{"title", "first"}});
    ASSERT_TRUE(vqSaveAndHandleError(main));
    // A second root context on the same store changes the tag behind the main context's back.
    auto other = ManagedObjectContext::create(ManagedObjectContext::ConcurrencyType::mainQueue);
    other->setPersistentStoreCoordinator(db.coordinator());
    // With merging left on, the other context's save could refresh the main context's copy, and
    // the conflict this test needs would not arise.
    main.setAutomaticallyMergesChangesFromParent(false);
    // The main context's copy of t1 is held from before the other save, so it still carries the
    // title "first" as its base.
    const auto tag = db.recordWithUid(QStringLiteral("TagSchema"), QStringLiteral("t1"));
    FetchRequest request(QStringLiteral("TagSchema"));
    other->fetch(request).front()->setValue(u"title", QStringLiteral("other"));
    other->save();

    struct Case
    {
        const char *prefix;
        std::function<bool()> save;
    };
    const Case cases[] = {
        {"CoreData: Failed to vqSaveAndHandleError: ", [&] { return vqSaveAndHandleError(main); }},
        {"CoreData: Failed to vqPerformAndWaitAndSave: ",
         [&] { return vqPerformAndWaitAndSave(main, [] {}); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.prefix);
        // Makes sure each round has a change to save, which then collides with the title "other"
        // already in the store.
        tag->setValue(u"title", QStringLiteral("main"));
        LogCapture log;
        EXPECT_FALSE(c.save());
        const QStringList warnings = log.messages(VqLogLevel_warning);
        ASSERT_EQ(warnings.size(), 1);
        EXPECT_TRUE(warnings[0].startsWith(QLatin1String(c.prefix))) << warnings[0].toStdString();
        EXPECT_TRUE(warnings[0].contains(u"mergeConflict")) << warnings[0].toStdString();
        // Changes survive the failure, so the second case meets the same conflict as the first.
        EXPECT_TRUE(main.hasChanges());
    }
}

TEST_F(ContextHelpers, AThrowingBlockIsLoggedAndNothingIsSaved)
{
    LogCapture log;
    // The insert happens before the throw. The helper catches the exception, logs its text and
    // skips the save, so the tag stays pending in the context.
    EXPECT_FALSE(vqPerformAndWaitAndSave(main, [&] {
        db.insert(QStringLiteral("TagSchema"), QStringLiteral("t1"));
        throw std::runtime_error("interrupted");
    }));
    EXPECT_EQ(log.messages(VqLogLevel_warning),
              QStringList {"CoreData: Failed to vqPerformAndWaitAndSave: interrupted"});
    EXPECT_TRUE(main.hasChanges());
}
