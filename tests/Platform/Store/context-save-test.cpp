/*
 * Follows changes through a hierarchy of object contexts: a child's save hands them to its parent,
 * a root context's save writes them to the store, and the main context can merge what other roots
 * have written. The tests watch the events, undo steps and conflicts this causes, and reopen the
 * store where the saved state itself matters. Changes made directly in the main context are
 * gathered into one event, posted by the event loop or at once by processPendingChanges. Work in
 * child and private-queue contexts goes through performAndWait, which lets the tests share locals
 * with it by reference.
 */
#include "Platform/Foundation/notification-center.h"
#include "Platform/Foundation/undo-manager.h"
#include "Platform/Store/store-error.h"
#include "object-store-fixture.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <map>

using namespace platform;
using storetest::money;
using storetest::request;

namespace {

class ContextSaveTest : public testing::Test
{
protected:
    storetest::ObjectStoreFixture store;
    // Bound while the fixture is built, so it has to stay below store. After store.reopen() the
    // tests ask store.main() again instead of using this reference.
    ManagedObjectContext &main = *store.main();

    // Gives a record that is already in the store, so its ID is permanent and later edits have a
    // saved state to be compared with. An empty name leaves the attribute unset, which the tests
    // later see as an invalid old value. The save takes everything else pending in main with it.
    ManagedObjectPtr savedDocument(const QString &title, const QString &name = {})
    {
        const ManagedObjectPtr doc = main.insertNewObject(u"DocumentSchema");
        doc->setValue(u"title", title);
        if (!name.isEmpty())
            doc->setValue(u"name", name);
        main.save();
        return doc;
    }
};

TEST_F(ContextSaveTest, SavesEveryTypeAndReadsItBackFromTheFile)
{
    const ManagedObjectPtr doc = main.insertNewObject(u"DocumentSchema");
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1'234'567'890'123);
    // Nineteen significant digits are more than a double can hold, so a detour through floating
    // point would change the value.
    doc->setValue(u"gross", money("-1234567890.123456789"));
    doc->setValue(u"date", date);
    doc->setValue(u"busy", true);
    doc->setValue(u"statusCode", 333);
    // The length is given because the first byte is zero and would otherwise end the string at
    // once.
    doc->setValue(u"syncHistory_", QByteArray("\x00\xff", 2));
    // The emoji lies outside the basic plane and takes two UTF-16 units, so this also covers
    // surrogate pairs.
    doc->setValue(u"content", QStringLiteral("Grüße 😀"));
    const ManagedObjectPtr settings = main.insertNewObject(u"SettingsSchema");
    settings->setValue(u"sImportDateRecent", 0.1);
    settings->setValue(u"sRate", 0.1);
    EXPECT_TRUE(doc->objectID().isTemporaryID());
    main.save();
    EXPECT_FALSE(doc->objectID().isTemporaryID());
    EXPECT_FALSE(main.hasChanges());

    // Taken after the save, when the ID is permanent. The two records are found again by different
    // routes: this one by its ID, the settings by the URI form of theirs.
    const ManagedObjectID docID = doc->objectID();
    const QUrl settingsURI = settings->objectID().uriRepresentation();
    store.reopen();
    const ManagedObjectPtr d = store.main()->objectWithID(docID);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->entity().name(), "DocumentSchema");
    EXPECT_EQ(d->value(u"gross").value<Decimal>(), money("-1234567890.123456789").value<Decimal>());
    EXPECT_EQ(d->value(u"date").toDateTime(), date);
    EXPECT_EQ(d->value(u"busy"), QVariant(true));
    EXPECT_EQ(d->value(u"confirmed"), QVariant(true)); // the model's default
    EXPECT_EQ(d->value(u"statusCode"), QVariant(333));
    // Never set and without a default, so it reads as an invalid variant and not as zero.
    EXPECT_FALSE(d->value(u"tax").isValid());
    EXPECT_EQ(d->value(u"syncHistory_").toByteArray(), QByteArray("\x00\xff", 2));
    EXPECT_EQ(d->value(u"content").toString(), QStringLiteral("Grüße 😀"));
    // Nothing here sets uid; the record got one with this prefix on its own.
    EXPECT_TRUE(d->value(u"uid").toString().startsWith("doc-"));
    const ManagedObjectID sid
        = store.coordinator()->managedObjectIDForURIRepresentation(settingsURI);
    const ManagedObjectPtr s = store.main()->existingObject(sid);
    // Both attributes were given the double 0.1. This one comes back in single precision as 0.1f,
    // the next as the full double.
    EXPECT_EQ(s->value(u"sImportDateRecent"), QVariant(0.1f));
    EXPECT_EQ(s->value(u"sRate"), QVariant(0.1));
    EXPECT_EQ(s->value(u"sReferenceCounter"), QVariant(qint64(0)));
}

TEST_F(ContextSaveTest, ChildSavesBecomeTheParentsOwnChangesWithOldValues)
{
    const ManagedObjectPtr existing = savedDocument("before");
    std::vector<ObjectsDidChangeEvent> events;
    main.addObjectsDidChangeObserver([&](const ObjectsDidChangeEvent &e) { events.push_back(e); });
    QVariantMap centreUpdated;
    // The centre is shared by the whole process and the callback refers to locals of this test, so
    // the token has to be removed at the end. Passing &main limits it to notifications from that
    // context.
    auto token = NotificationCenter::defaultCenter().addObserver(
        QLatin1String(store_notifications::objectsDidChange), &main, {},
        [&](const Notification &n) {
            const auto event = n.userInfo.value(QLatin1String(store_notifications::event))
                                   .value<std::shared_ptr<const ObjectsDidChangeEvent>>();
            if (event && !event->updated.empty())
                centreUpdated = event->updated.front().oldValues();
        });
    QVariantList seenByBinding;
    // A third way to learn of the same change, bound to one key of one object. All three must
    // report the child's save.
    existing->addObserver("title",
                          [&](const ManagedObject::Change &c) { seenByBinding << c.newValue; });

    auto child = store.makeChild();
    ManagedObjectID insertedID;
    child->performAndWait([&] {
        const ManagedObjectPtr mine = child->existingObject(existing->objectID());
        mine->setValue(u"title", QStringLiteral("after"));
        const ManagedObjectPtr added = child->insertNewObject(u"ContactSchema");
        added->setValue(u"vatId", QStringLiteral("DE1"));
        // Noted before the save. The parent's copy is later expected under this same ID, so a
        // child save does not replace it.
        insertedID = added->objectID();
        child->save();
    });

    // The event is there as soon as the child's save returns, without a turn of the event loop,
    // and one event covers both the edit and the new record.
    ASSERT_EQ(events.size(), 1u);
    ASSERT_EQ(events[0].updated.size(), 1u);
    EXPECT_EQ(events[0].updated[0].object, existing);
    // Old values name just the keys that changed, with what they held before.
    EXPECT_EQ(events[0].updated[0].oldValues(), QVariantMap({{"title", QStringLiteral("before")}}));
    EXPECT_EQ(centreUpdated, QVariantMap({{"title", QStringLiteral("before")}}));
    ASSERT_EQ(events[0].inserted.size(), 1u);
    EXPECT_EQ(events[0].inserted[0].object->objectID(), insertedID);
    // A new record had nothing before, so the key the child set is listed with an invalid old
    // value.
    EXPECT_EQ(events[0].inserted[0].oldValues(), QVariantMap({{"vatId", QVariant()}}));
    EXPECT_EQ(seenByBinding, QVariantList({QStringLiteral("after")}));
    // A child's save stops at the parent. The store learns of it with main.save() below.
    EXPECT_TRUE(main.hasChanges());
    EXPECT_EQ(existing->changedValues(), QVariantMap({{"title", QStringLiteral("after")}}));

    main.save();
    EXPECT_FALSE(main.hasChanges());
    EXPECT_EQ(main.count(request("ContactSchema", "vatId == 'DE1'")), 1);
    NotificationCenter::defaultCenter().removeObserver(token);
}

// A child's new record comes back from the parent as the parent holds it: unchanged as sent,
// or with what the parent's own observers wrote into it while taking it.
TEST_F(ContextSaveTest, AChildTakesBackWhatTheParentMadeOfItsNewRecords)
{
    // Runs while the child's save is being taken in, so it can write to the parent's copy before
    // the child gets its answer.
    main.addObjectsDidChangeObserver([&](const ObjectsDidChangeEvent &e) {
        for (const auto &entry : e.inserted) {
            if (entry.object->value(u"title") == QStringLiteral("stamp me"))
                entry.object->setValue(u"name", QStringLiteral("stamped"));
        }
    });
    auto child = store.makeChild();
    child->performAndWait([&] {
        const ManagedObjectPtr plain = child->insertNewObject(u"DocumentSchema");
        plain->setValue(u"title", QStringLiteral("plain"));
        const ManagedObjectPtr stamped = child->insertNewObject(u"DocumentSchema");
        stamped->setValue(u"title", QStringLiteral("stamp me"));
        child->save();
        // The parent added nothing to this record, so name must still be unset. The stamped one
        // shows the parent's addition without being fetched again, and not as a change of the
        // child's.
        EXPECT_FALSE(plain->hasChanges());
        EXPECT_EQ(plain->value(u"title"), QStringLiteral("plain"));
        EXPECT_FALSE(plain->value(u"name").isValid());
        EXPECT_FALSE(stamped->hasChanges());
        EXPECT_EQ(stamped->value(u"name"), QStringLiteral("stamped"));
        EXPECT_FALSE(child->hasChanges());
    });
    main.save();
    EXPECT_EQ(main.count(request("DocumentSchema", "name == 'stamped'")), 1);
    EXPECT_EQ(main.count(request("DocumentSchema", "title == 'plain' AND name == nil")), 1);
}

TEST_F(ContextSaveTest, OneEventLoopPassOfTheMainThreadIsOneChangeEvent)
{
    const ManagedObjectPtr doc = savedDocument("a");
    std::vector<ObjectsDidChangeEvent> events;
    main.addObjectsDidChangeObserver([&](const ObjectsDidChangeEvent &e) { events.push_back(e); });
    // The title goes from a through b to c. The event must give a as the old value, the state
    // before the whole pass, and not the intermediate b.
    doc->setValue(u"title", QStringLiteral("b"));
    doc->setValue(u"title", QStringLiteral("c"));
    doc->setValue(u"name", QStringLiteral("n"));
    main.insertNewObject(u"TagSchema");
    EXPECT_TRUE(events.empty()); // posted when the event ends, not per change
    // The wait gives the event loop its turn, without which the event would stay pending.
    ASSERT_TRUE(storetest::waitUntil([&] { return !events.empty(); }));
    ASSERT_EQ(events.size(), 1u);
    ASSERT_EQ(events[0].updated.size(), 1u);
    EXPECT_EQ(events[0].updated[0].oldValues(),
              QVariantMap({{"title", QStringLiteral("a")}, {"name", QVariant()}}));
    EXPECT_EQ(events[0].inserted.size(), 1u);
}

TEST_F(ContextSaveTest, DeletionsReportAllValuesAndLeaveTheStore)
{
    const ManagedObjectPtr doc = savedDocument("gone", "7");
    const ManagedObjectID id = doc->objectID();
    std::vector<ObjectsDidChangeEvent> events;
    main.addObjectsDidChangeObserver([&](const ObjectsDidChangeEvent &e) { events.push_back(e); });
    std::vector<ManagedObjectID> savedDeleted;
    main.addDidSaveObserver([&](const ContextSaveEvent &e) { savedDeleted = e.deletedIDs; });

    main.deleteObject(doc);
    EXPECT_TRUE(doc->isDeleted());
    EXPECT_EQ(main.count(request("DocumentSchema")), 0); // pending deletions are left out
    // Ends the current event at once, so the deletion can be checked without waiting for the loop.
    main.processPendingChanges();
    ASSERT_EQ(events.size(), 1u);
    ASSERT_EQ(events[0].deleted.size(), 1u);
    // An edit reports the changed keys, but a deletion reports the values the record had, since
    // observers can no longer ask the store once it is saved.
    EXPECT_EQ(events[0].deleted[0].oldValues().value("title"), QVariant(QStringLiteral("gone")));
    EXPECT_EQ(events[0].deleted[0].oldValues().value("name"), QVariant(QStringLiteral("7")));
    main.save();
    EXPECT_EQ(savedDeleted, std::vector<ManagedObjectID> {id});
    // Once the deletion is saved, the object is cut off from its context. A lookup by objectWithID
    // then answers null, while existingObject and writing to the stale object throw.
    EXPECT_EQ(doc->managedObjectContext(), nullptr);
    EXPECT_EQ(main.objectWithID(id), nullptr);
    EXPECT_THROW(main.existingObject(id), StoreError);
    EXPECT_THROW(doc->setValue(u"title", QStringLiteral("x")), StoreError);

    // An inserted record deleted before any save leaves no trace.
    events.clear();
    // Insertion and deletion fall into the same event and cancel out, so there is neither an event
    // nor anything to save.
    const ManagedObjectPtr brief = main.insertNewObject(u"TagSchema");
    main.deleteObject(brief);
    main.processPendingChanges();
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(main.hasChanges());
}

// Where the competing change sits when the saver saves: unsaved in its parent, or already written
// to the store by another root.
enum class Where { parent, store };
enum class Other { none, sameKey, otherKey, deleted };

// One row of the conflict table. The last two fields are read just for rows that expect the save
// to succeed; conflict rows leave them empty.
struct ConflictCase
{
    const char *name;
    Where where;
    Other other;
    MergePolicy policy;
    bool conflict;
    const char *title; // after the save (when it succeeds)
    const char *name_;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of ConflictCase.
// It makes a failing row show its name instead of its raw bytes.
void PrintTo(const ConflictCase &c, std::ostream *os)
{
    *os << c.name;
}

// Does not build on ContextSaveTest, so the test creates its own store for each row.
class MergePolicies : public testing::TestWithParam<ConflictCase>
{
};

// The saving context changes "title" of a record it fetched; meanwhile the parent (or another
// root context, through the store) changed the same key, another key, nothing, or deleted it.
TEST_P(MergePolicies, DecideConflicts)
{
    const ConflictCase &c = GetParam();
    storetest::ObjectStoreFixture store;
    ManagedObjectContext &main = *store.main();
    const ManagedObjectPtr original = main.insertNewObject(u"DocumentSchema");
    original->setValue(u"title", QStringLiteral("t0"));
    original->setValue(u"name", QStringLiteral("n0"));
    main.save();
    const ManagedObjectID id = original->objectID();

    // Both kinds of saver end up with the policy of the row: makeChild takes it as an argument,
    // the root gets it from setMergePolicy below.
    auto saver = c.where == Where::parent
        ? store.makeChild(c.policy)
        : store.makeRoot(ManagedObjectContext::ConcurrencyType::privateQueue);
    saver->setMergePolicy(c.policy);
    // Declared outside the block because the last check looks at this same object after the save.
    ManagedObjectPtr mine;
    // Must run before the competing change: the saver has to have read t0 and n0 for a later
    // difference to count as a conflict.
    saver->performAndWait([&] {
        mine = saver->existingObject(id);
        mine->setValue(u"title", QStringLiteral("mine"));
    });

    // The other change: in the parent itself, or saved into the store by the main context.
    switch (c.other) {
    case Other::none:
        break;
    case Other::sameKey:
        original->setValue(u"title", QStringLiteral("theirs"));
        break;
    case Other::otherKey:
        original->setValue(u"name", QStringLiteral("theirs"));
        break;
    case Other::deleted:
        main.deleteObject(original);
        break;
    }
    main.processPendingChanges();
    // In the parent cases the competing change stays unsaved, because there the parent's state in
    // memory is what the child is compared with.
    if (c.where == Where::store)
        main.save();

    bool conflicted = false;
    saver->performAndWait([&] {
        try {
            saver->save();
        } catch (const StoreError &error) {
            conflicted = true;
            EXPECT_EQ(error.code(), StoreError::Code::mergeConflict) << c.name;
            // One record is involved, so there is one conflict, however many of its keys differ.
            EXPECT_EQ(error.conflicts().size(), 1) << c.name;
            EXPECT_TRUE(saver->hasChanges()); // nothing was lost
        }
    });
    EXPECT_EQ(conflicted, c.conflict) << c.name;
    // A refused save has no merged result, and the row holds no values to compare.
    if (c.conflict)
        return;

    // Where the merged record now lives: the parent, or the store (read it fresh).
    ManagedObjectPtr result = original;
    if (c.where == Where::store) {
        // The main context is not set to merge by itself here, so its own object would still show
        // the state before the saver's write. A new root reads what is really stored.
        auto reader = store.makeRoot(ManagedObjectContext::ConcurrencyType::mainQueue);
        result = reader->existingObject(id);
    }
    EXPECT_EQ(result->value(u"title").toString(), QLatin1String(c.title)) << c.name;
    EXPECT_EQ(result->value(u"name").toString(), QLatin1String(c.name_)) << c.name;
    // The saver's record takes what it merged with.
    saver->performAndWait([&] {
        // In the "other key" rows the saver never touched name, yet its object must now show
        // "theirs".
        EXPECT_EQ(mine->value(u"name").toString(), QLatin1String(c.name_)) << c.name;
        EXPECT_FALSE(saver->hasChanges()) << c.name;
    });
}

// Under the error policy any competing change of the record conflicts, even one of another key.
// The property policy merges key by key: if the other side set name, the result is title "mine"
// and name "theirs"; if both set title, the saver's wins. A deletion leaves nothing to merge into,
// so it conflicts under that policy too.
const ConflictCase conflictCases[] = {
    {"parent unchanged, error", Where::parent, Other::none, MergePolicy::error, false, "mine",
     "n0"},
    {"parent same key, error", Where::parent, Other::sameKey, MergePolicy::error, true, "", ""},
    {"parent other key, error", Where::parent, Other::otherKey, MergePolicy::error, true, "", ""},
    {"parent same key, trump", Where::parent, Other::sameKey,
     MergePolicy::mergeByPropertyObjectTrump, false, "mine", "n0"},
    {"parent other key, trump", Where::parent, Other::otherKey,
     MergePolicy::mergeByPropertyObjectTrump, false, "mine", "theirs"},
    {"parent deleted, trump", Where::parent, Other::deleted,
     MergePolicy::mergeByPropertyObjectTrump, true, "", ""},
    {"store unchanged, error", Where::store, Other::none, MergePolicy::error, false, "mine", "n0"},
    {"store same key, error", Where::store, Other::sameKey, MergePolicy::error, true, "", ""},
    {"store other key, error", Where::store, Other::otherKey, MergePolicy::error, true, "", ""},
    {"store same key, trump", Where::store, Other::sameKey, MergePolicy::mergeByPropertyObjectTrump,
     false, "mine", "n0"},
    {"store other key, trump", Where::store, Other::otherKey,
     MergePolicy::mergeByPropertyObjectTrump, false, "mine", "theirs"},
    {"store deleted, error", Where::store, Other::deleted, MergePolicy::error, true, "", ""},
    {"store deleted, trump", Where::store, Other::deleted, MergePolicy::mergeByPropertyObjectTrump,
     true, "", ""},
};

// Turns each row into a test of its own, so one failing row does not hide the others.
INSTANTIATE_TEST_SUITE_P(Table, MergePolicies, testing::ValuesIn(conflictCases));

TEST_F(ContextSaveTest, RepeatedChildSavesDoNotConflictWithThemselves)
{
    const ManagedObjectPtr doc = savedDocument("x");
    // The strictest policy, so any gap between the child's snapshot and the parent would throw.
    auto child = store.makeChild(MergePolicy::error);
    child->performAndWait([&] {
        const ManagedObjectPtr mine = child->existingObject(doc->objectID());
        // Each save has to renew the child's snapshot. Otherwise the save for i = 1 would find "0"
        // in the parent, where the child remembers "x", and conflict with its own earlier work.
        for (int i = 0; i < 3; ++i) {
            mine->setValue(u"title", QString::number(i));
            child->save();
        }
    });
    main.save(); // the parent writes the store; the child's snapshot stays valid
    child->performAndWait([&] {
        const ManagedObjectPtr mine = child->existingObject(doc->objectID());
        mine->setValue(u"name", QStringLiteral("after"));
        EXPECT_NO_THROW(child->save());
    });
    // The loop ends with i = 2, and the later save of name must not bring an older title back.
    EXPECT_EQ(doc->value(u"title"), QVariant(QStringLiteral("2")));
    EXPECT_EQ(doc->value(u"name"), QVariant(QStringLiteral("after")));
}

TEST_F(ContextSaveTest, UndoOnTheMainContextRevertsAChildSave)
{
    const auto undo = std::make_shared<UndoManager>();
    main.setUndoManager(undo);
    const ManagedObjectPtr doc = savedDocument("original");
    // Forgets the steps left from creating the document, so what can be undone below comes from
    // the child's save.
    undo->removeAllActions();

    auto child = store.makeChild();
    ManagedObjectID inserted;
    child->performAndWait([&] {
        child->existingObject(doc->objectID())->setValue(u"title", QStringLiteral("imported"));
        const ManagedObjectPtr tag = child->insertNewObject(u"TagSchema");
        tag->setValue(u"title", QStringLiteral("new tag"));
        inserted = tag->objectID();
        child->save();
    });
    ASSERT_TRUE(undo->canUndo());
    EXPECT_EQ(main.count(request("TagSchema")), 1);

    // One step takes back all the child saved: the edit is reversed and the new tag disappears
    // from the context, not just from the count.
    undo->undo();
    EXPECT_EQ(doc->value(u"title"), QVariant(QStringLiteral("original")));
    EXPECT_EQ(main.count(request("TagSchema")), 0);
    EXPECT_EQ(main.registeredObject(inserted), nullptr);
    EXPECT_TRUE(undo->canRedo());

    undo->redo();
    EXPECT_EQ(doc->value(u"title"), QVariant(QStringLiteral("imported")));
    EXPECT_EQ(main.count(request("TagSchema", "title == 'new tag'")), 1);

    // Undone once more after the redo, so that the save below must write the original title and no
    // tag.
    undo->undo();
    main.save(); // the reverted state reaches the store
    store.reopen();
    EXPECT_EQ(store.main()->count(request("TagSchema")), 0);
    EXPECT_EQ(store.main()->count(request("DocumentSchema", "title == 'original'")), 1);
}

TEST_F(ContextSaveTest, UndoGroupsOneEventAndRestoresDeletions)
{
    const auto undo = std::make_shared<UndoManager>();
    main.setUndoManager(undo);
    const ManagedObjectPtr doc = savedDocument("a", "1");
    undo->removeAllActions();

    doc->setValue(u"title", QStringLiteral("b"));
    doc->setValue(u"name", QStringLiteral("2"));
    // Splits the work into two change events. The undo below still covers both, so undo groups are
    // wider than change events.
    main.processPendingChanges();
    main.deleteObject(doc);
    main.processPendingChanges();
    EXPECT_EQ(main.count(request("DocumentSchema")), 0);

    undo->undo(); // one event group: both edits and the deletion
    // The same object comes back to life; the pointer held from before the deletion is usable
    // again.
    EXPECT_FALSE(doc->isDeleted());
    EXPECT_EQ(doc->value(u"title"), QVariant(QStringLiteral("a")));
    EXPECT_EQ(doc->value(u"name"), QVariant(QStringLiteral("1")));
    EXPECT_EQ(main.count(request("DocumentSchema")), 1);
    // Everything is back at the saved values, so there is nothing left to write.
    EXPECT_FALSE(main.hasChanges());
}

TEST_F(ContextSaveTest, RollbackAndResetForgetPendingWork)
{
    const ManagedObjectPtr doc = savedDocument("kept");
    doc->setValue(u"title", QStringLiteral("changed"));
    const ManagedObjectPtr added = main.insertNewObject(u"TagSchema");
    // A saved record returns to its stored values and stays in the context, while one that was
    // never saved is detached.
    main.rollback();
    EXPECT_EQ(doc->value(u"title"), QVariant(QStringLiteral("kept")));
    EXPECT_EQ(added->managedObjectContext(), nullptr);
    EXPECT_FALSE(main.hasChanges());
    EXPECT_EQ(main.count(request("TagSchema")), 0);

    doc->setValue(u"title", QStringLiteral("again"));
    // Goes further than rollback: saved records are detached as well and the context holds no
    // objects at all.
    main.reset();
    EXPECT_FALSE(main.hasChanges());
    EXPECT_EQ(doc->managedObjectContext(), nullptr);
    EXPECT_TRUE(main.registeredObjects().empty());
    // The detached object still knows its ID, which is enough to fetch the record again. That
    // yields a new object, and the old one stays detached.
    const ManagedObjectPtr fresh = main.existingObject(doc->objectID());
    EXPECT_NE(fresh, doc);
    EXPECT_EQ(fresh->value(u"title"), QVariant(QStringLiteral("kept")));
}

TEST_F(ContextSaveTest, MainContextMergesWhatSiblingRootsSave)
{
    const ManagedObjectPtr doc = savedDocument("one", "n");
    // Without this the main context would not take in the sibling's save by itself.
    main.setAutomaticallyMergesChangesFromParent(true);
    doc->setValue(u"name", QStringLiteral("local")); // an unsaved change survives the merge
    std::vector<ObjectsDidChangeEvent> events;
    main.addObjectsDidChangeObserver([&](const ObjectsDidChangeEvent &e) { events.push_back(e); });

    // Another root shares the store with main but is not its child, so its save bypasses main and
    // has to be merged in afterwards.
    auto sibling = store.makeRoot(ManagedObjectContext::ConcurrencyType::privateQueue);
    sibling->setMergePolicy(MergePolicy::mergeByPropertyObjectTrump);
    sibling->performAndWait([&] {
        sibling->existingObject(doc->objectID())->setValue(u"title", QStringLiteral("two"));
        sibling->save();
    });
    // The merge is not done when the sibling's save returns, so the test has to wait for it.
    ASSERT_TRUE(storetest::waitUntil([&] { return doc->value(u"title").toString() == "two"; }));
    EXPECT_EQ(doc->value(u"name"), QVariant(QStringLiteral("local")));
    // A merge is listed under refreshed and not under updated, and its old values name just the
    // key the sibling changed. The local edit of name may bring an event of its own, so the test
    // looks for a matching event instead of counting.
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [&](const ObjectsDidChangeEvent &e) {
        return !e.refreshed.empty() && e.refreshed[0].object == doc
            && e.refreshed[0].oldValues() == QVariantMap({{"title", QStringLiteral("one")}});
    }));
    main.save(); // the merged state is the base: no conflict
    EXPECT_EQ(main.count(request("DocumentSchema", "title == 'two' AND name == 'local'")), 1);
}

// The records another root inserts arrive with their values, of every entity of the table, read
// in one go; one deleted again before the merge comes is not made up.
TEST_F(ContextSaveTest, MainContextMergesWhatSiblingRootsInsert)
{
    main.setAutomaticallyMergesChangesFromParent(true);
    // Titles are stored with the entity name in front, so a record read as the wrong entity would
    // show up as well.
    std::map<QString, QString> inserted; // uid → title, as the observer saw them
    main.addObjectsDidChangeObserver([&](const ObjectsDidChangeEvent &e) {
        for (const auto &entry : e.inserted)
            inserted[entry.object->value(u"uid").toString()] = entry.object->entity().name()
                + QLatin1Char(':') + entry.object->value(u"title").toString();
    });
    auto sibling = store.makeRoot(ManagedObjectContext::ConcurrencyType::privateQueue);
    ManagedObjectPtr gone;
    sibling->performAndWait([&] {
        // Every fifth record is a tag: 10 tags and 40 documents. Number 7 is a document and is
        // deleted again, which leaves 39 documents and 49 records in all.
        for (int n = 0; n < 50; ++n) {
            const ManagedObjectPtr record
                = sibling->insertNewObject(n % 5 == 0 ? u"TagSchema" : u"DocumentSchema");
            record->setValue(u"uid", QStringLiteral("r%1").arg(n));
            record->setValue(u"title", QStringLiteral("t%1").arg(n));
            if (n == 7)
                gone = record;
        }
        // Two saves in one block. The main thread is blocked until both are done, so when it comes
        // to merge the first save, r7 is already gone from the store.
        sibling->save();
        sibling->deleteObject(gone);
        sibling->save();
    });
    // Waits for at least 49, so that a surplus record does not end in a timeout but fails the
    // exact count below.
    ASSERT_TRUE(storetest::waitUntil([&] { return inserted.size() >= 49; }));
    EXPECT_EQ(inserted.size(), 49u);
    EXPECT_FALSE(inserted.contains("r7"));
    EXPECT_EQ(inserted["r0"], "TagSchema:t0");
    EXPECT_EQ(inserted["r49"], "DocumentSchema:t49");
    EXPECT_EQ(main.count(request("DocumentSchema")), 39);
    // Merged records count as saved and must not turn into pending changes of the main context.
    EXPECT_FALSE(main.hasChanges());
}

// Observers tell changes by who made them: a child save or a merge is an event of its own,
// carrying the saving context's origin, and never takes the context's own pending work with it.
TEST_F(ContextSaveTest, EveryEventCarriesTheOriginOfItsChanges)
{
    const ManagedObjectPtr mine = savedDocument("mine");
    const ManagedObjectPtr theirs = savedDocument("theirs");
    main.setAutomaticallyMergesChangesFromParent(true);
    // A child's save arrives under updated and a merge under refreshed. The observer collects
    // both, so the same list serves for either.
    std::vector<std::pair<QString, QStringList>> events; // origin, titles changed
    main.addObjectsDidChangeObserver([&](const ObjectsDidChangeEvent &e) {
        QStringList titles;
        for (const auto &entry : e.updated)
            titles.append(entry.object->value(u"title").toString());
        for (const auto &entry : e.refreshed)
            titles.append(entry.object->value(u"title").toString());
        events.emplace_back(e.origin, titles);
    });
    QString posted;
    auto token = NotificationCenter::defaultCenter().addObserver(
        QLatin1String(store_notifications::objectsDidChange), &main, {},
        [&](const Notification &n) {
            posted = n.userInfo.value(QLatin1String(store_notifications::origin)).toString();
        });

    // Left pending on purpose, so that the child's save finds unfinished work of the main context.
    mine->setValue(u"title", QStringLiteral("mine, edited")); // pending in the current event
    const auto child = store.makeChild();
    child->setOrigin(QStringLiteral("elsewhere"));
    child->performAndWait([&] {
        child->existingObject(theirs->objectID())->setValue(u"title", QStringLiteral("child"));
        child->save();
    });
    // The save first closes the pending edit as an event of its own, with an empty origin, and
    // then reports the child's change under the child's origin. Both are there without waiting for
    // the loop.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], (std::pair {QString(), QStringList {"mine, edited"}}));
    EXPECT_EQ(events[1], (std::pair {QStringLiteral("elsewhere"), QStringList {"child"}}));
    // The observer overwrites this with each notification, so it holds the origin of the last one.
    EXPECT_EQ(posted, QStringLiteral("elsewhere"));
    // Stores both edits, so the sibling starts from the current state and main has no pending work
    // when the merge arrives.
    main.save();

    events.clear();
    auto sibling = store.makeRoot(ManagedObjectContext::ConcurrencyType::privateQueue);
    sibling->setOrigin(QStringLiteral("sibling"));
    sibling->performAndWait([&] {
        sibling->existingObject(theirs->objectID())->setValue(u"title", QStringLiteral("merged"));
        sibling->save();
    });
    ASSERT_TRUE(storetest::waitUntil([&] { return !events.empty(); }));
    EXPECT_EQ(events[0], (std::pair {QStringLiteral("sibling"), QStringList {"merged"}}));
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(ContextSaveTest, UserInfoHoldsOpaqueObjectsAndSavesWithoutStoresFail)
{
    // The value is kept as std::any, so reading it back needs exactly the type that was put in,
    // here shared_ptr<QString>. Comparing the pointers shows that it is the same object and not a
    // copy of the text.
    auto workspace = std::make_shared<QString>("workspace");
    main.setUserInfoValue(QStringLiteral("workspace"), workspace);
    EXPECT_EQ(
        std::any_cast<std::shared_ptr<QString>>(main.userInfoValue(QStringLiteral("workspace"))),
        workspace);
    // An unknown key gives an empty any instead of throwing.
    EXPECT_FALSE(main.userInfoValue(QStringLiteral("other")).has_value());

    // Gives the save something to write before the stores are taken away.
    main.insertNewObject(u"TagSchema");
    for (const auto &s : store.coordinator()->persistentStores())
        store.coordinator()->removePersistentStore(s);
    EXPECT_TRUE(store.coordinator()->persistentStores().empty());
    try {
        main.save();
        FAIL();
    } catch (const StoreError &error) {
        EXPECT_EQ(error.code(), StoreError::Code::noPersistentStore);
    }
    // A failed save keeps the pending insertion, so the work is not lost.
    EXPECT_TRUE(main.hasChanges());
}

} // namespace
