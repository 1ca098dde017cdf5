/*
 * Exercises the private child context that background work uses to change records apart from the
 * main context. A worker creates one with vqCreatePrivateContext, reads and changes records inside
 * performAndWait, then calls vqSaveToParent, which pushes the changes into the main context and
 * saves that to the store. The second step needs the main thread's queue, so a test with workers
 * keeps the main thread in its event loop until they are done. The tests follow such a save
 * through conflicts, notifications, undo, missing stores and concurrent use, and reopen the
 * database where the store itself has to be checked.
 */
#include "Database/CoreData/context-helpers.h"
#include "Database/CoreData/fetch-records.h"
#include "Database/CoreData/qk-private-managed-object-context.h"
#include "Database/Schema/contact-schema.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Platform/Foundation/notification-center.h"
#include "Platform/Foundation/undo-manager.h"
#include "Platform/Store/store-notifications.h"
#include "support/library-database.h"
#include "support/log-capture.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using platform::ManagedObjectContext;
using platform::ManagedObjectPtr;
using platform::MergePolicy;
using platform::Predicate;

namespace {

class PrivateContext : public testing::Test
{
protected:
    // A saved document "d1" titled "old" with notes "n0", held by the main context.
    ManagedObjectPtr savedDocument()
    {
        ManagedObjectPtr document
            = db.insert(QStringLiteral("DocumentSchema"), QStringLiteral("d1"),
                        {{"title", "old"}, {"notes", "n0"}});
        // EXPECT instead of ASSERT, because ASSERT can only be used in functions that return void.
        EXPECT_TRUE(vqSaveAndHandleError(main));
        return document;
    }

    // The record with that uid in `context`, fetched on its queue.
    template<class T>
    static std::shared_ptr<T> fetchIn(ManagedObjectContext &context, const QString &uid)
    {
        // Stays null when no record has the uid, so callers check it or rely on the record being
        // there.
        std::shared_ptr<T> record;
        // The records belong to the context's queue, so both the fetch and the access to its
        // result happen there.
        context.performAndWait([&] {
            const auto records
                = vqFetchRecords<T>(context, Predicate::fromFormat(u"uid == %@", {uid}));
            if (!records.empty())
                record = records.front();
        });
        return record;
    }

    // Runs `work` on a thread of its own while the main thread waits in its event loop.
    static void onWorkerWhileMainWaits(const std::function<void()> &work)
    {
        std::atomic<bool> done {false};
        std::thread worker([&] {
            work();
            // Set as the last step, so the main thread stays in its event loop for as long as the
            // work may still need it.
            done = true;
        });
        const bool finished = dbtest::waitOnMainThread([&] { return done.load(); });
        worker.join();
        // Checked after the join, because leaving the function with a joinable thread would end
        // the process.
        EXPECT_TRUE(finished);
    }

    dbtest::LibraryDatabase db;
    ManagedObjectContext &main = *db.main();
};

} // namespace

TEST_F(PrivateContext, IsMadeByTheRecipe)
{
    const auto context = vqCreatePrivateContext(db.main());
    EXPECT_EQ(context->concurrencyType(), ManagedObjectContext::ConcurrencyType::privateQueue);
    EXPECT_EQ(context->parentContext(), db.main());
    // A child keeps no undo history of its own. Its changes become undoable when they arrive in
    // the main context.
    EXPECT_EQ(context->undoManager(), nullptr);
    // When both sides changed a record, they are merged attribute by attribute and the child's
    // value wins where the two collide.
    EXPECT_EQ(context->mergePolicy(), MergePolicy::mergeByPropertyObjectTrump);
    // The child is not given a coordinator directly but reaches the one of its parent.
    EXPECT_EQ(context->persistentStoreCoordinator(), db.coordinator());
}

// The main thread waits with its event loop, as everywhere it waits for background work, while
// the worker's save waits for the main thread: both finish.
TEST_F(PrivateContext, AWorkersSaveReachesTheStoreWhileTheMainThreadWaits)
{
    bool saved = false;
    onWorkerWhileMainWaits([&] {
        const auto context = vqCreatePrivateContext(db.main());
        context->performAndWait([&] {
            context->insertNewObject(u"DocumentSchema")->setValue(u"uid", QStringLiteral("w1"));
        });
        // Called outside the block, since the save enters the queues it needs by itself.
        saved = context->vqSaveToParent();
    });
    EXPECT_TRUE(saved);
    // Nothing pending in the main context shows that the save went on past the parent to the
    // store.
    EXPECT_FALSE(main.hasChanges());
    EXPECT_NE(db.recordWithUid(QStringLiteral("DocumentSchema"), QStringLiteral("w1")), nullptr);
    db.reopen();
    EXPECT_NE(db.recordWithUid(QStringLiteral("DocumentSchema"), QStringLiteral("w1")), nullptr);
}

TEST_F(PrivateContext, WithoutChangesOfItsOwnItStillSavesTheParent)
{
    // The pending tag belongs to the main context, and the child made below stays empty. Its save
    // must not stop early because it has nothing of its own.
    db.insert(QStringLiteral("TagSchema"), QStringLiteral("t1"));
    const auto context = vqCreatePrivateContext(db.main());
    LogCapture log;
    EXPECT_TRUE(context->vqSaveToParent());
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_FALSE(main.hasChanges());
    db.reopen();
    EXPECT_EQ(vqCount(*db.main(), QStringLiteral("TagSchema"), std::nullopt), 1);
}

TEST_F(PrivateContext, WithoutAParentItLogsOnceAndReportsFailure)
{
    // Created directly and not by the recipe, so it has no parent and no coordinator.
    const auto context = QKPrivateManagedObjectContext::create(
        ManagedObjectContext::ConcurrencyType::privateQueue);
    LogCapture log;
    EXPECT_FALSE(context->vqSaveToParent());
    EXPECT_EQ(log.messages(VqLogLevel_warning),
              QStringList {"CoreData: Cannot save - parent context or persistent store coordinator "
                           "not available"});
    // Counts lines of every level, so the one warning is the whole output.
    EXPECT_EQ(log.lines().size(), 1);
}

TEST_F(PrivateContext, AfterTheStoresWereRemovedNothingIsSavedAndBothStepsSaySo)
{
    const auto context = vqCreatePrivateContext(db.main());
    // The tag is inserted while the stores are still there, which leaves the child with a change
    // when they vanish.
    context->performAndWait(
        [&] { context->insertNewObject(u"TagSchema")->setValue(u"uid", QStringLiteral("t1")); });
    db.removeStores();
    LogCapture log;
    EXPECT_FALSE(context->vqSaveToParent());
    // The order matters: the first line comes from saving the child itself, the second from the
    // step that saves the parent. The second step is still attempted after the first has failed.
    EXPECT_EQ(log.messages(VqLogLevel_warning),
              (QStringList {
                  "CoreData: Cannot save - persistent store coordinator has no valid stores",
                  "CoreData: Cannot save parent - persistent store coordinator not available"}));
    // The tag stays in the child and is not pushed halfway into the main context.
    EXPECT_TRUE(context->hasChanges());
    EXPECT_FALSE(main.hasChanges());
}

// A worker's save that reaches the main context while the main context's own save is under
// way (it serves other work while it waits) is refused without a warning and lands on the next
// try, after that save.
TEST_F(PrivateContext, ASaveReachingTheParentMidSaveIsLeftForTheNextTry)
{
    const auto context = vqCreatePrivateContext(db.main());
    std::optional<bool> savedMidSave;
    LogCapture log;
    main.addDidSaveObserver([&](const platform::ContextSaveEvent &) {
        // Later saves of the main context call this observer again. Without the check the save
        // near the end of the test would insert another t2 and start one more nested save.
        if (savedMidSave)
            return;
        context->performAndWait([&] {
            context->insertNewObject(u"TagSchema")->setValue(u"uid", QStringLiteral("t2"));
        });
        // Runs while main.save() below is still notifying its observers, so the parent cannot
        // begin a second save.
        savedMidSave = context->vqSaveToParent();
    });
    db.insert(QStringLiteral("TagSchema"), QStringLiteral("t1"));
    main.performAndWait([&] { main.save(); });
    ASSERT_TRUE(savedMidSave.has_value());
    EXPECT_FALSE(*savedMidSave);
    EXPECT_TRUE(log.messages(VqLogLevel_warning).isEmpty());
    EXPECT_TRUE(main.hasChanges()); // the worker's tag waits in the main context
    // The child has nothing left of its own, as t2 was already handed to the parent. This call
    // only completes the parent's save.
    EXPECT_TRUE(context->vqSaveToParent());
    db.reopen();
    // t1 came from the main context's own save and t2 from the second try.
    EXPECT_EQ(vqCount(*db.main(), QStringLiteral("TagSchema"), std::nullopt), 2);
}

// The main context changed the document's title after the worker read it; the worker changes
// its notes.
TEST_F(PrivateContext, ConflictingChildSavesFollowTheChildsMergePolicy)
{
    struct Case
    {
        MergePolicy policy;
        bool saved;
        const char *notesAfter;
    };
    // Merging keeps "main" as the title and takes "child" as the notes, since the child changed
    // nothing but the notes. With the error policy the whole save is refused and the notes stay
    // "n0".
    const Case cases[] = {
        {MergePolicy::mergeByPropertyObjectTrump, true, "child"},
        {MergePolicy::error, false, "n0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.policy));
        // A new library for each case, so that d1 starts again with its original title and notes.
        dbtest::LibraryDatabase library;
        ManagedObjectContext &moc = *library.main();
        const ManagedObjectPtr document
            = library.insert(QStringLiteral("DocumentSchema"), QStringLiteral("d1"),
                             {{"title", "old"}, {"notes", "n0"}});
        ASSERT_TRUE(vqSaveAndHandleError(moc));
        const auto context = vqCreatePrivateContext(library.main());
        context->setMergePolicy(c.policy);
        // Has to be read before the title changes below: the conflict comes from the child still
        // holding the title "old" as its base.
        const auto childDocument = fetchIn<DocumentSchema>(*context, QStringLiteral("d1"));
        ASSERT_NE(childDocument, nullptr);

        document->setValue(u"title", QStringLiteral("main"));
        ASSERT_TRUE(vqSaveAndHandleError(moc));
        // The record belongs to the child's queue, so its setter is called there.
        context->performAndWait([&] { childDocument->setNotes(QStringLiteral("child")); });

        LogCapture log;
        EXPECT_EQ(context->vqSaveToParent(), c.saved);
        EXPECT_EQ(document->value(u"title"), "main");
        EXPECT_EQ(document->value(u"notes"), c.notesAfter);
        if (!c.saved) {
            const QStringList warnings = log.messages(VqLogLevel_warning);
            ASSERT_EQ(warnings.size(), 1);
            EXPECT_TRUE(warnings[0].startsWith(u"CoreData: Failed to save private context: "));
            // The refused notes remain in the child, so the caller may resolve the conflict and
            // try again.
            EXPECT_TRUE(context->hasChanges());
        }
        // The main context and the store must agree, so the same two values are checked again
        // after reopening.
        library.reopen();
        const auto stored
            = library.recordWithUid(QStringLiteral("DocumentSchema"), QStringLiteral("d1"));
        EXPECT_EQ(stored->value(u"title"), "main");
        EXPECT_EQ(stored->value(u"notes"), c.notesAfter);
    }
}

// What the sync engine watches: the main context's objects-did-change after a child's save.
TEST_F(PrivateContext, AChildSavePostsTheChangedKeysWithTheirOldValuesOnTheMainContext)
{
    // Saved before the observer is added, so that the insert itself is not among the recorded
    // notifications.
    const ManagedObjectPtr document = savedDocument();
    QList<platform::Notification> posted;
    auto &center = platform::NotificationCenter::defaultCenter();
    const auto token
        = center.addObserver(QLatin1String(platform::store_notifications::objectsDidChange),
                             db.main().get(), {}, [&](const platform::Notification &n) {
                                 // The worker starts the save, but the notification must be
                                 // delivered on the main context's queue. This also means that the
                                 // list is filled on one thread only.
                                 EXPECT_TRUE(main.isOnQueue());
                                 posted.append(n);
                             });
    onWorkerWhileMainWaits([&] {
        const auto context = vqCreatePrivateContext(db.main());
        const auto childDocument = fetchIn<DocumentSchema>(*context, QStringLiteral("d1"));
        context->performAndWait([&] {
            // Two attributes change in one save, and both must turn up in a single updated entry
            // below.
            childDocument->setTitle(QStringLiteral("new"));
            childDocument->setStar(true);
        });
        EXPECT_TRUE(context->vqSaveToParent());
    });
    // The observer refers to locals of this test, so it must be gone before they are.
    center.removeObserver(token);

    using namespace platform::store_notifications;
    // The save may post more than one notification, so the first that names updated objects is
    // taken.
    const auto withUpdates = std::find_if(posted.begin(), posted.end(), [](const auto &n) {
        return !n.userInfo.value(QLatin1String(updatedObjects))
                    .template value<QList<ManagedObjectPtr>>()
                    .isEmpty();
    });
    ASSERT_NE(withUpdates, posted.end());
    // The four sets are present even when they are empty, as the inserted one is here, so
    // receivers can read them without checking for the key.
    for (const char *key : {insertedObjects, updatedObjects, deletedObjects, refreshedObjects})
        EXPECT_TRUE(withUpdates->userInfo.contains(QLatin1String(key))) << key;
    const auto event
        = withUpdates->userInfo.value(QLatin1String(platform::store_notifications::event))
              .value<std::shared_ptr<const platform::ObjectsDidChangeEvent>>();
    ASSERT_NE(event, nullptr);
    ASSERT_EQ(event->updated.size(), 1u);
    // The event names the object that the main context holds, not the child's copy of the record.
    EXPECT_EQ(event->updated[0].object, document);
    // Holds only the keys that changed: the notes are missing, and star shows false although the
    // test had not set it before.
    EXPECT_EQ(event->updated[0].oldValues(), (QVariantMap {{"title", "old"}, {"star", false}}));
    EXPECT_TRUE(event->inserted.empty());
    EXPECT_EQ(document->value(u"title"), "new");
}

TEST_F(PrivateContext, TheMainContextUndoesAChildSave)
{
    const ManagedObjectPtr document = savedDocument();
    const auto undo = main.undoManager();
    undo->removeAllActions(); // the library starts here, after its records were loaded
    const auto context = vqCreatePrivateContext(db.main());
    const auto childDocument = fetchIn<DocumentSchema>(*context, QStringLiteral("d1"));
    context->performAndWait([&] { childDocument->setTitle(QStringLiteral("new")); });
    // The child has no undo manager, so what can be undone here was registered while the main
    // context took over the change.
    ASSERT_TRUE(context->vqSaveToParent());
    ASSERT_EQ(document->value(u"title"), "new");

    ASSERT_TRUE(undo->canUndo());
    undo->undo();
    EXPECT_EQ(document->value(u"title"), "old");
    EXPECT_EQ(document->value(u"notes"), "n0");
    // Undoing changes the record in memory only. The store still has "new" until the save that
    // follows.
    EXPECT_TRUE(main.hasChanges());
    ASSERT_TRUE(vqSaveAndHandleError(main));
    db.reopen();
    EXPECT_EQ(
        db.recordWithUid(QStringLiteral("DocumentSchema"), QStringLiteral("d1"))->value(u"title"),
        "old");
}

TEST_F(PrivateContext, DisconnectingForgetsTheRecords)
{
    savedDocument();
    const auto context = vqCreatePrivateContext(db.main());
    const auto childDocument = fetchIn<DocumentSchema>(*context, QStringLiteral("d1"));
    // Left unsaved on purpose, so that there is a change to forget.
    context->performAndWait([&] { childDocument->setTitle(QStringLiteral("dropped")); });
    context->vqDisconnectFromParent();
    EXPECT_FALSE(context->hasChanges());
    // The pointer is still valid after the disconnect, but the record no longer belongs to a
    // context.
    EXPECT_EQ(childDocument->managedObjectContext(), nullptr);
}

// Eight workers save one after another into one main context, each change in a context of its
// own: every insert and every changed attribute arrives, none is lost to another worker's save,
// and the main context's own pending change is saved along.
TEST_F(PrivateContext, ConcurrentWorkersLoseNoUpdate)
{
    constexpr int workers = 8;
    constexpr int savesPerWorker = 20;
    // One flag per worker. They all sit on the same settings record, so a save that wrote the
    // whole record back would undo the flags of the other workers.
    const QString flags[workers] = {"sShowBank",  "sShowCategory", "sShowContact",   "sShowID",
                                    "sShowNotes", "sShowPayment",  "sShowReference", "sShowTag"};
    const ManagedObjectPtr settings
        = db.insert(QStringLiteral("SettingsSchema"), QStringLiteral("s"));
    for (int w = 0; w < workers; ++w)
        db.insert(QStringLiteral("ContactSchema"), QStringLiteral("c%1").arg(w));
    ASSERT_TRUE(vqSaveAndHandleError(main));
    settings->setValue(u"sShowTax", true); // unsaved, the main context's own

    std::atomic<int> finished {0};
    std::atomic<int> failedSaves {0};
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            for (int i = 0; i < savesPerWorker; ++i) {
                // A new context for each round starts from the current state of the main context
                // and carries just this round's changes.
                const auto context = vqCreatePrivateContext(db.main());
                context->performAndWait([&] {
                    const auto shared = vqFetchRecords<SettingsSchema>(*context).front();
                    // Alternates between false and true. The last round has i = 19, which is odd,
                    // so every flag must end as true.
                    shared->setValue(flags[w], i % 2 == 1);
                    const auto own = vqFetchRecords<ContactSchema>(
                        *context,
                        Predicate::fromFormat(u"uid == %@", {QStringLiteral("c%1").arg(w)}));
                    // Runs from 1 to 20, so the last value equals savesPerWorker. The contact is
                    // touched by this worker alone.
                    own.front()->setDueDays(qint16(i + 1));
                    // Worker and round together form a unique uid, so a lost insert shows up in
                    // the final count.
                    context->insertNewObject(u"DocumentSchema")
                        ->setValue(u"uid", QStringLiteral("w%1-%2").arg(w).arg(i));
                });
                if (!context->vqSaveToParent())
                    ++failedSaves;
            }
            ++finished;
        });
    }
    // The saves need the main context's queue, so the main thread has to serve it until the last
    // worker reports.
    const bool done = dbtest::waitOnMainThread([&] { return finished.load() == workers; });
    for (std::thread &t : threads)
        t.join();
    // Asserted after the joins, because returning earlier would destroy joinable threads and end
    // the process.
    ASSERT_TRUE(done);
    EXPECT_EQ(failedSaves.load(), 0);
    EXPECT_FALSE(main.hasChanges());

    db.reopen();
    ManagedObjectContext &reopened = *db.main();
    // 8 workers with 20 rounds each make 160 documents.
    EXPECT_EQ(vqCount(reopened, QStringLiteral("DocumentSchema"), std::nullopt),
              workers * savesPerWorker);
    const auto stored = vqFetchRecords<SettingsSchema>(reopened).front();
    for (const QString &flag : flags)
        EXPECT_EQ(stored->value(flag), true) << flag.toStdString();
    // The flag that was pending in the main context went to the store with the workers' saves. The
    // test does not save it itself.
    EXPECT_TRUE(stored->sShowTax());
    for (const auto &contact : vqFetchRecords<ContactSchema>(reopened))
        EXPECT_EQ(contact->dueDays(), savesPerWorker) << contact->uid()->toStdString();
}
