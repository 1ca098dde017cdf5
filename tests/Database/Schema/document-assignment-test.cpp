/*
 * Tests how a document resolves the contact and category records it names by uid, and how
 * assigning by title finds or makes such a record. The fixture's helpers insert rows into the main
 * context and save at once, so a test starts from stored data with nothing pending. The assign
 * methods then run on that context or on a private child of it, where a new record has to reach
 * the parent before it counts as made. Titles come from caches reached through static calls, which
 * is state the tests share and have to reset.
 */
#include "Database/CoreData/context-helpers.h"
#include "Database/CoreData/qk-private-managed-object-context.h"
#include "Database/Schema/category-schema.h"
#include "Database/Schema/contact-schema.h"
#include "Database/Schema/document-schema.h"
#include "support/library-database.h"

#include <gtest/gtest.h>

namespace {

class DocumentAssignment : public ::testing::Test
{
protected:
    // The caches outlive one test's database. Uids such as c1 return in several tests with other
    // titles, so a title kept from an earlier test could answer for a new record.
    DocumentAssignment() { DocumentSchema::invalidateAllTitleCaches(); }

    std::shared_ptr<DocumentSchema> add(const QVariantMap &values = {})
    {
        // The counter is raised before use, so the first document is doc-1, the uid by which the
        // child-context tests fetch it.
        auto document = std::dynamic_pointer_cast<DocumentSchema>(db.insert(
            DocumentSchema::entityName.toString(), QStringLiteral("doc-%1").arg(++serial), values));
        // Saving here leaves no pending changes behind, which the later checks on hasChanges()
        // depend on.
        vqSaveAndHandleError(*db.main());
        return document;
    }
    platform::ManagedObjectPtr record(const char *entity, const char *uid, const char *title)
    {
        auto made = db.insert(QLatin1String(entity), QLatin1String(uid),
                              {{"title", QString::fromUtf8(title)}});
        vqSaveAndHandleError(*db.main());
        return made;
    }
    qint64 count(QStringView entity)
    {
        return vqCount(*db.main(), entity.toString(), std::nullopt);
    }

    dbtest::LibraryDatabase db;
    int serial = 0;
};

} // namespace

TEST_F(DocumentAssignment, RecordsAndTitlesOfWhatTheDocumentNames)
{
    const auto contact = record("ContactSchema", "c1", "Acme");
    record("CategorySchema", "k1", "Travel");
    const auto document = add({{"contact", "c1"}, {"category", "k1"}});
    // Compares pointers: within one context the lookup hands back the very object that was
    // inserted, not a second one with the same uid.
    EXPECT_EQ(document->vqContact(), contact);
    EXPECT_EQ(document->vqCategory()->uid(), u"k1");
    EXPECT_EQ(document->vqContactTitle(), u"Acme");
    EXPECT_EQ(document->vqCategoryTitle(), u"Travel");

    // The cache answers the old title until it is invalidated.
    contact->setValue(u"title", QStringLiteral("Acme Renamed"));
    EXPECT_EQ(document->vqContactTitle(), u"Acme");
    DocumentSchema::invalidateContactTitleCacheWithUid(QStringLiteral("c1"));
    EXPECT_EQ(document->vqContactTitle(), u"Acme Renamed");

    // Missing and deleted records give nothing, and nothing is cached for them.
    const auto orphan = add({{"contact", "gone"}});
    EXPECT_EQ(orphan->vqContact(), nullptr);
    EXPECT_EQ(orphan->vqContactTitle(), std::nullopt);
    record("ContactSchema", "gone", "Late");
    // No invalidation stands between the miss above and this hit, so a remembered miss would show
    // up here as a missing title.
    EXPECT_EQ(orphan->vqContactTitle(), u"Late");
    // The title of c1 was answered just above, and the test itself invalidates nothing after
    // setting the flag. The record still exists, yet neither it nor its title may be given any
    // more.
    std::dynamic_pointer_cast<ContactSchema>(contact)->setVqIsDeleted(true);
    const auto stillNaming = add({{"contact", "c1"}});
    EXPECT_EQ(stillNaming->vqContact(), nullptr);
    EXPECT_EQ(stillNaming->vqContactTitle(), std::nullopt);
    EXPECT_EQ(add()->vqCategoryTitle(), std::nullopt);
}

TEST_F(DocumentAssignment, ByTitleFindsIgnoringCaseAndBlanksOrMakesOne)
{
    record("ContactSchema", "c1", "acme gmbh");
    record("ContactSchema", "c2", "Old Name");
    // This change is saved by the add() that follows.
    db.recordWithUid(QStringLiteral("ContactSchema"), QStringLiteral("c2"))
        ->setValue(u"deleted_", true);
    const auto document = add();

    // The outer blanks go and the inner run of blanks and line break shrinks to one, giving "ACME
    // GmbH", which equals the stored "acme gmbh" when letter case is ignored.
    const auto found = document->vqAssignByTitleWithEntityName(
        ContactSchema::entityName, QStringLiteral("  ACME \n  GmbH "), std::nullopt);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->uid(), u"c1");

    // The tab counts as a blank too, so this asks for "Old Name". The one contact of that title is
    // c2, which is deleted, so a new record is made with the tidied title.
    const auto made = document->vqAssignByTitleWithEntityName(
        ContactSchema::entityName, QStringLiteral(" Old\tName "), std::nullopt);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made->uid(), u"c2"); // a deleted record is not taken again
    EXPECT_EQ(made->uid()->size(), 26);
    EXPECT_EQ(made->title(), u"Old Name");
    EXPECT_TRUE(made->isInserted()); // no parent: left unsaved in the document's context

    // No category exists yet, so one is made, and the third argument becomes its uid instead of a
    // generated one.
    const auto given = document->vqAssignByTitleWithEntityName(
        CategorySchema::entityName, QStringLiteral("Travel"), QStringLiteral("k9"));
    EXPECT_EQ(given->uid(), u"k9");

    // Counted beforehand to show that a title of nothing but blanks returns null and makes no
    // record either.
    const qint64 contacts = count(ContactSchema::entityName);
    EXPECT_EQ(document->vqAssignByTitleWithEntityName(ContactSchema::entityName,
                                                      QStringLiteral(" \n\t"), std::nullopt),
              nullptr);
    EXPECT_EQ(count(ContactSchema::entityName), contacts);
}

TEST_F(DocumentAssignment, InAChildContextTheNewRecordIsSavedIntoTheParent)
{
    add();
    const auto child = vqCreatePrivateContext(db.main());
    // Declared outside the block because a failed ASSERT inside the lambda only leaves the lambda.
    // The null check is therefore repeated after performAndWait.
    std::shared_ptr<BaseSchema> made;
    child->performAndWait([&] {
        const auto document = std::dynamic_pointer_cast<DocumentSchema>(
            vqGetRecord<DocumentSchema>(child.get(), QStringLiteral("doc-1")));
        ASSERT_NE(document, nullptr);
        made = document->vqAssignByTitleWithEntityName(ContactSchema::entityName,
                                                       QStringLiteral("New GmbH"), std::nullopt);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->managedObjectContext(), child.get());
        // Unlike a record made directly in the main context, this one is no longer pending when
        // the call returns.
        EXPECT_FALSE(made->isInserted());
    });
    ASSERT_NE(made, nullptr);
    // Searches the main context, by a title in other letter case, to show that the record arrived
    // there under the same uid.
    const auto inParent
        = vqGetRecordByTitle<ContactSchema>(db.main().get(), QStringLiteral("new gmbh"));
    ASSERT_NE(inParent, nullptr);
    EXPECT_EQ(inParent->uid(), made->uid());
    // The parent has been saved as well; the new contact does not wait there as an unsaved change.
    EXPECT_FALSE(db.main()->hasChanges());
}

TEST_F(DocumentAssignment, AFailedSaveOfTheParentGivesNothingAndLeavesNoRecord)
{
    add();
    const auto child = vqCreatePrivateContext(db.main());
    std::shared_ptr<DocumentSchema> document;
    // Fetched while the store is still attached, since the test needs a loaded document to call
    // once the stores are gone.
    child->performAndWait(
        [&] { document = vqGetRecord<DocumentSchema>(child.get(), QStringLiteral("doc-1")); });
    ASSERT_NE(document, nullptr);
    db.removeStores(); // a closing library
    child->performAndWait([&] {
        EXPECT_EQ(document->vqAssignByTitleWithEntityName(ContactSchema::entityName,
                                                          QStringLiteral("New"), std::nullopt),
                  nullptr);
    });
    // A contact left among the parent's pending inserts would be written by its next successful
    // save, although the caller was told that nothing was made.
    for (const auto &pending : db.main()->insertedObjects())
        EXPECT_NE(pending->entity().name(), ContactSchema::entityName);
}

TEST_F(DocumentAssignment, AssigningByTitleAppliesAndSpreads)
{
    // For contact c1 the category K is counted twice and L once, so K is the one a newly assigned
    // document should take.
    for (const char *category : {"K", "K", "L"})
        add({{"contact", "c1"}, {"category", category}});
    record("ContactSchema", "c1", "ACME GmbH");
    // Shares its fingerprint with the document assigned below but has no contact, so the
    // assignment should spread to it.
    const auto unassigned = add({{"metaData", "acme gmbh mu"}});
    const auto document = add({{"metaData", "acme gmbh mu"}});
    document->vqAssignContactWithTitle(QStringLiteral("acme  gmbh"));
    EXPECT_EQ(document->contact(), u"c1");
    EXPECT_EQ(document->category(), u"K");
    EXPECT_EQ(unassigned->contact(), u"c1");
    EXPECT_EQ(unassigned->category(), u"K");

    const auto sibling = add({{"contact", "c2"}});
    const auto other = add({{"contact", "c2"}});
    // No category has this title, so one is made; the other document of contact c2, which has no
    // category, receives its uid too.
    other->vqAssignCategory(QStringLiteral("Office"));
    const auto office = other->vqCategory();
    ASSERT_NE(office, nullptr);
    EXPECT_EQ(office->title(), u"Office");
    EXPECT_EQ(sibling->category(), office->uid());

    // A null title is no request to clear the contact: the earlier assignment stays.
    document->vqAssignContactWithTitle(QString());
    EXPECT_EQ(document->contact(), u"c1");
}

// A worker's assignment can reach the main context while that context's own save waits for
// other work (a nested wait serves it): the new record is kept, linked and saved after.
TEST_F(DocumentAssignment, AssigningWhileTheParentSavesKeepsTheNewRecordAndSavesItAfter)
{
    const struct
    {
        const char *name;
        bool beforeTheSave; // reached from the will-save step, else from did-save
    } cases[] = {{"will save", true}, {"did save", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Stored first so that the child context can load it by uid. The main context is asked for
        // anew in each round because the round ends by reopening the library.
        const auto stored = add();
        const auto child = vqCreatePrivateContext(db.main());
        std::shared_ptr<DocumentSchema> document;
        child->performAndWait(
            [&] { document = vqGetRecord<DocumentSchema>(child.get(), stored->uid()); });
        ASSERT_NE(document, nullptr);
        // The title differs per case, so the second round cannot find the contact of the first and
        // has to make its own.
        const QString title = QStringLiteral("Nested %1 AG").arg(c.name);
        bool reached = false;
        const auto assign = [&] {
            // The observer is also called for later saves, such as the one that stores the new
            // contact. Only the first call assigns; otherwise each save could start another.
            if (std::exchange(reached, true))
                return;
            // The main thread waits here for the worker, and serves its hand-overs meanwhile.
            child->performAndWait([&] { document->vqAssignContactWithTitle(title); });
        };
        const auto observer = c.beforeTheSave
            ? db.main()->addWillSaveObserver([&](platform::ManagedObjectContext &) { assign(); })
            : db.main()->addDidSaveObserver([&](const platform::ContextSaveEvent &) { assign(); });
        // Gives the save below something to write.
        stored->setValue(u"notes", QStringLiteral("a change to save"));
        db.main()->save();
        db.main()->removeObserver(observer);
        ASSERT_TRUE(reached);

        // The document belongs to the child context, so its contact is read inside that context's
        // block.
        std::optional<QString> linked;
        child->performAndWait([&] { linked = document->contact(); });
        ASSERT_TRUE(linked);
        // The follow-up save happens after save() has returned, so the test waits until the main
        // context has no changes left.
        ASSERT_TRUE(dbtest::waitOnMainThread([&] { return !db.main()->hasChanges(); }));
        // After reopening, the contact can only come from the store, not from an object still held
        // in memory.
        db.reopen();
        const auto contact = vqGetRecord<ContactSchema>(db.main().get(), *linked);
        ASSERT_NE(contact, nullptr);
        EXPECT_EQ(contact->title(), title);
    }
}
