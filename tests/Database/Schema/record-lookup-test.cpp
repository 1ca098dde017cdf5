/*
 * Checks how records are created, found, deleted and changed through the helpers around a managed
 * object context. The tests insert records into the fixture's library, usually save them, and then
 * look them up by uid, title or predicate. Deletion is a flag on the record, so a deleted record
 * stays in the store and the lookups decide whether to show it. Deleting a contact or category
 * also changes the documents that refer to it, which the tests confirm by reading those documents
 * again.
 */
#include "Database/CoreData/context-helpers.h"
#include "Database/CoreData/record-predicates.h"
#include "Database/Schema/base-schema.h"
#include "Database/Schema/category-schema.h"
#include "Database/Schema/contact-schema.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/tag-schema.h"
#include "Database/Schema/title-cache.h"
#include "support/library-database.h"

#include <QDateTime>
#include <gtest/gtest.h>

using platform::Predicate;

namespace {

class RecordLookup : public ::testing::Test
{
protected:
    // Asks the library anew on each call instead of keeping a reference, so that code running
    // after db.reopen() uses the context that is current then.
    platform::ManagedObjectContext &moc() { return *db.main(); }
    // Inserts without saving; tests that need stored data call vqSaveAndHandleError themselves.
    std::shared_ptr<DocumentSchema> document(const QString &uid, const QVariantMap &values = {})
    {
        return std::dynamic_pointer_cast<DocumentSchema>(
            db.insert(QStringLiteral("DocumentSchema"), uid, values));
    }
    // Finds the document by uid instead of using a pointer held from before, which matters after
    // the database has been reopened.
    std::shared_ptr<DocumentSchema> reread(const QString &uid)
    {
        return std::dynamic_pointer_cast<DocumentSchema>(
            db.recordWithUid(QStringLiteral("DocumentSchema"), uid));
    }

    dbtest::LibraryDatabase db;
};

TEST_F(RecordLookup, ANewRecordStartsWithUidEmptyTitleClearFlagsAndTheDateOf1970)
{
    // The second of margin keeps the comparison true if the creation date is stored more coarsely
    // than the clock reads.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const auto tag = vqInsertRecord<TagSchema>(moc());
    ASSERT_TRUE(tag);
    // With no uid given, one of 26 characters is generated. A missing uid would count as size 0
    // and fail here without throwing.
    EXPECT_EQ(tag->uid().value_or(QString()).size(), 26);
    EXPECT_EQ(tag->title(), QString());
    EXPECT_EQ(tag->deleted_(), false);
    EXPECT_EQ(tag->archived(), false);
    // A new record holds the epoch as its update date, not an empty value, so code reading it gets
    // a real date older than any later change.
    EXPECT_EQ(tag->dateUpdated(), QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
    EXPECT_GE(tag->dateCreated().value(), before);
    EXPECT_TRUE(moc().hasChanges()); // inserted, not saved

    const auto named = vqInsertRecord<ContactSchema>(moc(), QStringLiteral("c-1"));
    EXPECT_EQ(named->uid(), QStringLiteral("c-1"));
    EXPECT_EQ(named->title(), QString());
    EXPECT_EQ(vqInsertRecord<ContactSchema>(moc(), std::nullopt, QStringLiteral("Acme"))->title(),
              QStringLiteral("Acme"));
}

TEST_F(RecordLookup, LookupsByUidAndTheFlagRules)
{
    document(QStringLiteral("active"));
    document(QStringLiteral("archived"), {{"archived", true}});
    document(QStringLiteral("deleted"), {{"deleted_", true}, {"archived", true}});
    // Flags with no value at all, which predicates and lookups have to treat like false.
    document(QStringLiteral("null-flags"), {{"deleted_", QVariant()}, {"archived", QVariant()}});
    ASSERT_TRUE(vqSaveAndHandleError(moc()));

    EXPECT_TRUE(vqGetRecord<DocumentSchema>(&moc(), QStringLiteral("active")));
    EXPECT_TRUE(vqGetRecord<DocumentSchema>(&moc(), QStringLiteral("archived")));
    EXPECT_FALSE(vqGetRecord<DocumentSchema>(&moc(), QStringLiteral("deleted")));
    EXPECT_TRUE(vqGetRecordIncludingDeleted<DocumentSchema>(&moc(), QStringLiteral("deleted")));
    // A flag without value counts as false.
    const auto nullFlags = vqGetRecord<DocumentSchema>(&moc(), QStringLiteral("null-flags"));
    ASSERT_TRUE(nullFlags);
    // Tests that the optional is empty, not that it holds false; the two calls after it show the
    // plain answer derived from that.
    EXPECT_FALSE(nullFlags->deleted_());
    EXPECT_FALSE(nullFlags->vqIsDeleted());
    EXPECT_FALSE(nullFlags->vqIsArchived());
    // Of another class, no uid or no context: nothing.
    EXPECT_FALSE(vqGetRecord<ContactSchema>(&moc(), QStringLiteral("active")));
    EXPECT_FALSE(vqGetRecord<DocumentSchema>(&moc(), std::nullopt));
    EXPECT_FALSE(vqGetRecord<DocumentSchema>(nullptr, QStringLiteral("active")));

    const struct
    {
        // A reference can hold the shared predicates as well as the ones built in the last rows:
        // in a brace-initialised aggregate, a temporary bound to a reference member lives as long
        // as the table. Giving the struct a constructor would end that.
        const Predicate &predicate;
        // Must be listed in text order, as the uids found are sorted before comparing. The deleted
        // record is archived too, yet the archived predicate leaves it out. In the last row the
        // format itself mentions deleted_, and the deleted record is found, so no "not deleted"
        // condition is added there.
        QStringList matches;
    } table[] = {
        {vqActivePredicate(), {"active", "null-flags"}},
        {vqNotDeletedPredicate(), {"active", "archived", "null-flags"}},
        {vqArchivedPredicate(), {"archived"}},
        {vqTruePredicate(), {"active", "archived", "deleted", "null-flags"}},
        {vqPredicateNotDeleted(u"title = %@", {QString()}), {"active", "archived", "null-flags"}},
        {vqPredicateNotDeleted(u"deleted_ == TRUE"), {"deleted"}},
    };
    for (const auto &row : table) {
        QStringList found;
        for (const auto &record : vqFetch(moc(), QStringLiteral("DocumentSchema"), row.predicate))
            found.append(record->value(u"uid").toString());
        // The fetch asks for no order, so the result is sorted to make the comparison stable.
        found.sort();
        EXPECT_EQ(found, row.matches) << row.predicate.predicateFormat().toStdString();
    }
}

TEST_F(RecordLookup, TitleLookupIgnoresCaseAndAccentsButNotDeletion)
{
    vqInsertRecord<TagSchema>(moc(), QStringLiteral("t1"), QStringLiteral("Müller Bäckerei"));
    vqInsertRecord<TagSchema>(moc(), QStringLiteral("t2"), QStringLiteral("Gone"))
        ->setVqIsDeleted(true);
    ASSERT_TRUE(vqSaveAndHandleError(moc()));

    // Differs from the stored title in case and in both accents. Folding turns ü into u, not ue,
    // which is why "Mueller" finds nothing below.
    const auto found = vqGetRecordByTitle<TagSchema>(&moc(), QStringLiteral("MULLER baCKEREI"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->uid(), QStringLiteral("t1"));
    EXPECT_FALSE(vqGetRecordByTitle<TagSchema>(&moc(), QStringLiteral("gone")));
    EXPECT_FALSE(vqGetRecordByTitle<TagSchema>(&moc(), QStringLiteral("Mueller Bäckerei")));
}

TEST_F(RecordLookup, LookupsOnAClosedDatabaseAnswerNothing)
{
    document(QStringLiteral("d"));
    ASSERT_TRUE(vqSaveAndHandleError(moc()));
    // The context outlives its stores here; a lookup must then answer with nothing instead of
    // failing.
    db.removeStores();
    EXPECT_FALSE(vqGetRecordIncludingDeleted<DocumentSchema>(&moc(), QStringLiteral("x")));
}

TEST_F(RecordLookup, DeletingSetsBothFlagsAndRestoringClearsBoth)
{
    const auto doc = document(QStringLiteral("d"));
    int deletedNotices = 0;
    doc->addObserver(QStringLiteral("vqIsDeleted"), [&](const auto &) { ++deletedNotices; });

    // Goes through the generic setter by key, which must have the same effect as setVqIsDeleted,
    // used for restoring below.
    doc->setValue(BaseSchema::vqIsDeletedKey, true);
    EXPECT_EQ(doc->deleted_(), true);
    EXPECT_EQ(doc->archived(), true);
    EXPECT_EQ(doc->value(BaseSchema::vqIsDeletedKey), true);
    // At least one notice, since the change touches two flags and may be reported more than once.
    EXPECT_GE(deletedNotices, 1);

    doc->setVqIsDeleted(false);
    EXPECT_EQ(doc->deleted_(), false);
    EXPECT_EQ(doc->archived(), false);

    // The link runs one way: deleting also archives, but archiving does not delete.
    doc->setVqIsArchived(true);
    EXPECT_TRUE(doc->vqIsArchived());
    EXPECT_FALSE(doc->vqIsDeleted());
}

TEST_F(RecordLookup, DeletingAContactDetachesItsDocumentsInOneSaveAndRestoringDetachesNothing)
{
    const auto contact
        = vqInsertRecord<ContactSchema>(moc(), QStringLiteral("c"), QStringLiteral("Acme"));
    // Documents refer to the contact by its uid. Active, archived and deleted ones are all
    // included because each must lose the reference; "other" points elsewhere and must keep it.
    document(QStringLiteral("active"), {{"contact", "c"}});
    document(QStringLiteral("archived"), {{"contact", "c"}, {"archived", true}});
    document(QStringLiteral("deleted"), {{"contact", "c"}, {"deleted_", true}});
    document(QStringLiteral("other"), {{"contact", "c2"}});
    ASSERT_TRUE(vqSaveAndHandleError(moc()));
    // The cache is shared by the whole process, so the title is stored explicitly here and the
    // deletion has to remove it, even before the save.
    auto &cache = VqTitleCache::shared();
    ASSERT_TRUE(cache.storeTitle(VqTitleCache::Kind::contact, QStringLiteral("c"),
                                 QStringLiteral("Acme"), cache.generation()));

    contact->setVqIsDeleted(true);
    EXPECT_FALSE(cache.title(VqTitleCache::Kind::contact, QStringLiteral("c")));
    ASSERT_TRUE(vqSaveAndHandleError(moc()));
    // One save must cover the contact and its documents; a detach made later would leave changes
    // behind.
    EXPECT_FALSE(moc().hasChanges());
    // Reopening makes the checks read what was stored, not objects still held in memory.
    db.reopen();
    for (const char *uid : {"active", "archived", "deleted"})
        EXPECT_FALSE(reread(QLatin1String(uid))->contact()) << uid;
    EXPECT_EQ(reread(QStringLiteral("other"))->contact(), QStringLiteral("c2"));

    // Restoring, and deleting what is already deleted, leave the documents alone: a document
    // given the uid again meanwhile keeps it.
    reread(QStringLiteral("active"))->setContact(QStringLiteral("c"));
    // Fetched again after the reopen, and with deleted records included, because the plain lookup
    // would not find it.
    const auto restored = vqGetRecordIncludingDeleted<ContactSchema>(&moc(), QStringLiteral("c"));
    ASSERT_TRUE(restored);
    restored->setVqIsDeleted(true);
    EXPECT_EQ(reread(QStringLiteral("active"))->contact(), QStringLiteral("c"));
    restored->setVqIsDeleted(false);
    EXPECT_FALSE(restored->vqIsDeleted());
    EXPECT_FALSE(restored->vqIsArchived());
    EXPECT_EQ(reread(QStringLiteral("active"))->contact(), QStringLiteral("c"));
}

TEST_F(RecordLookup, DeletingACategoryDetachesItsDocuments)
{
    const auto category = vqInsertRecord<CategorySchema>(moc(), QStringLiteral("k"));
    // The contact has the same uid as the category, so clearing by value alone, without regard to
    // the field, would show up.
    document(QStringLiteral("in"), {{"category", "k"}, {"contact", "k"}});
    document(QStringLiteral("out"), {{"category", "k2"}});
    category->setValue(BaseSchema::vqIsDeletedKey, true);
    // Nothing has been saved yet; the detached document is already visible through the context.
    EXPECT_FALSE(reread(QStringLiteral("in"))->category());
    EXPECT_EQ(reread(QStringLiteral("in"))->contact(), QStringLiteral("k"));
    EXPECT_EQ(reread(QStringLiteral("out"))->category(), QStringLiteral("k2"));
}

TEST_F(RecordLookup, KeyCheckedSettersWriteOnlyKnownKeysAndChangedValues)
{
    const auto doc = document(QStringLiteral("d"), {{"title", "A"}, {"statusCode", 3}});
    ASSERT_TRUE(vqSaveAndHandleError(moc()));
    EXPECT_TRUE(doc->vqSupportedKeys().contains(QStringLiteral("gross")));
    // Supported keys are the stored ones such as gross; the deletion state is derived from the
    // flags and is not among them.
    EXPECT_FALSE(doc->vqSupportedKeys().contains(QStringLiteral("vqIsDeleted")));

    int titleNotices = 0;
    doc->addObserver(QStringLiteral("title"), [&](const auto &) { ++titleNotices; });
    doc->vqSetValueIfChanged(QStringLiteral("A"), u"title");
    doc->vqSetValueIfChanged(3, u"statusCode"); // an int against the stored 64-bit value
    // An unknown key is ignored without an error and without marking the record as changed.
    doc->vqSetValueIfChanged(QStringLiteral("x"), u"noSuchKey");
    EXPECT_FALSE(doc->hasChanges());
    EXPECT_EQ(titleNotices, 0);

    doc->vqSetValueIfChanged(QStringLiteral("B"), u"title");
    EXPECT_EQ(doc->title(), QStringLiteral("B"));
    EXPECT_EQ(titleNotices, 1);
    // An invalid QVariant clears the value, which counts as a change and sends a notice.
    doc->vqSetValueIfChanged(QVariant(), u"title");
    EXPECT_FALSE(doc->title());
    EXPECT_EQ(titleNotices, 2);

    // The primitive setter writes the value without notifying observers, so the count stays at 2.
    // It skips unknown keys as well.
    doc->vqSetPrimitiveValue(QStringLiteral("C"), u"title");
    doc->vqSetPrimitiveValue(QStringLiteral("x"), u"noSuchKey");
    EXPECT_EQ(doc->title(), QStringLiteral("C"));
    EXPECT_EQ(titleNotices, 2);
}

} // namespace
