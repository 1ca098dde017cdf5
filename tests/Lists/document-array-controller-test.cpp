// The list's content controller over a real library database: what it fetches and in which
// order, the questions the list actions ask, the guard after invalidation and the
// notification of selection changes.
#include "Database/Schema/document-schema.h"
#include "Libs/Extensions/notification-names.h"
#include "Lists/qk-document-array-controller.h"
#include "Lists/vq-date-time-transformer.h"
#include "Platform/Foundation/decimal.h"
#include "Platform/Foundation/notification-center.h"
#include "Platform/Store/predicate.h"
#include "support/library-database.h"
#include "support/log-capture.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

using platform::Predicate;
using platform::SortDescriptor;

// A library with three live documents and one marked deleted. By date the live ones are d2 (day
// 1), d3 (day 2) and d1 (day 3); by contact, d3 has none, d2 has Acme and d1 has Bäcker. The
// expected orders in the tests rest on these values.
class DocumentArrayControllerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        contactB = db.insert(QStringLiteral("ContactSchema"), QStringLiteral("c-b"),
                             {{QStringLiteral("title"), QStringLiteral("Bäcker")}});
        contactA = db.insert(QStringLiteral("ContactSchema"), QStringLiteral("c-a"),
                             {{QStringLiteral("title"), QStringLiteral("Acme")}});
        addDocument("d1", "Rent", 3, "c-b");
        addDocument("d2", "Phone", 1, "c-a");
        addDocument("d3", "Rent garage", 2, {});
        addDocument("gone", "Rent deleted", 4, {}, true);
        db.main()->save();
        controller.setManagedObjectContext(db.main());
        controller.setSortDescriptors({SortDescriptor(QStringLiteral("date"), true)});
        // Bound to this controller as the sender, so another controller made in a test does not
        // add to the count.
        token = platform::NotificationCenter::defaultCenter().addObserver(
            NotificationName::vqDidUpdateDocumentsSelection, &controller, {},
            [this](const platform::Notification &) { ++selectionNotes; });
    }
    void TearDown() override
    {
        // The callback captures this fixture, so it must not outlive it.
        platform::NotificationCenter::defaultCenter().removeObserver(token);
    }

    void addDocument(const char *uid, const char *title, int day, const char *contact,
                     bool deleted = false)
    {
        QVariantMap values {{QStringLiteral("title"), QString::fromUtf8(title)},
                            {QStringLiteral("date"), QDateTime(QDate(2026, 1, day), QTime(9, 0))},
                            {QStringLiteral("deleted_"), deleted}};
        // A null contact leaves the key out, so the document has no relation at all.
        if (contact)
            values.insert(QStringLiteral("contact"), QString::fromLatin1(contact));
        db.insert(QStringLiteral("DocumentSchema"), QString::fromLatin1(uid), values);
    }

    QStringList arrangedUids() const
    {
        QStringList uids;
        for (const auto &record : controller.arrangedObjects())
            uids.append(record->value(u"uid").toString());
        return uids;
    }

    // Declared ahead of the records and the controller, so the database is destroyed after them.
    dbtest::LibraryDatabase db;
    platform::ManagedObjectPtr contactA;
    platform::ManagedObjectPtr contactB;
    QKDocumentArrayController controller;
    platform::NotificationCenter::ObserverToken token;
    int selectionNotes = 0;
};

TEST_F(DocumentArrayControllerTest, FiltersAndSortsThroughTheStore)
{
    struct Case
    {
        const char *filter;
        QList<SortDescriptor> sort;
        QStringList uids;
    };
    // In the third case Phone fails the title test and Rent deleted fails the flag; the cd option
    // makes the match ignore case, so 'rent' finds Rent.
    const QList<Case> cases {
        {"(deleted_ <> TRUE)", {SortDescriptor(QStringLiteral("date"), true)}, {"d2", "d3", "d1"}},
        {"(deleted_ <> TRUE)", {SortDescriptor(QStringLiteral("date"), false)}, {"d1", "d3", "d2"}},
        {"title CONTAINS[cd] 'rent' AND (deleted_ <> TRUE)",
         {SortDescriptor(QStringLiteral("title"), true)},
         {"d1", "d3"}},
        // The relation's title is sorted here, as people sort names; no contact comes first.
        {"(deleted_ <> TRUE)",
         {SortDescriptor(QStringLiteral("vqContact.title"), true,
                         SortDescriptor::Comparison::localized)},
         {"d3", "d2", "d1"}},
        {"(deleted_ <> TRUE)",
         {SortDescriptor(QStringLiteral("vqContact.title"), false,
                         SortDescriptor::Comparison::localized)},
         {"d1", "d2", "d3"}},
    };
    // One controller goes through the cases in turn, so each also shows that the sort and filter
    // before it leave no trace.
    for (const Case &c : cases) {
        controller.setSortDescriptors(c.sort);
        controller.safeSetFilterPredicate(Predicate::fromFormat(QString::fromLatin1(c.filter)));
        EXPECT_EQ(arrangedUids(), c.uids) << c.filter;
    }
}

// Held documents come back as the same records after a narrowing filter, and the list is the
// same once they are let go.
TEST_F(DocumentArrayControllerTest, HeldDocumentsStayLoadedWhileTheListNarrows)
{
    controller.safeSetFilterPredicate(Predicate::fromFormat(u"(deleted_ <> TRUE)"));
    // Copies of the pointers, compared below: equal vectors mean the very same record objects in
    // the same order, not records with equal values.
    const std::vector<platform::ManagedObjectPtr> listed = controller.arrangedObjects();
    const QStringList all = arrangedUids();
    controller.holdListedDocuments(true);
    controller.safeSetFilterPredicate(Predicate::fromFormat(u"title == 'Phone'"));
    EXPECT_EQ(arrangedUids(), QStringList {QStringLiteral("d2")});
    controller.safeSetFilterPredicate(Predicate::fromFormat(u"(deleted_ <> TRUE)"));
    EXPECT_EQ(controller.arrangedObjects(), listed);

    controller.safeSetFilterPredicate(Predicate::fromFormat(u"title == 'Phone'"));
    // Let go while the list is narrow, so the wider list that follows has to bring back d3 and d1
    // unheld. It is compared by uid, as the same objects are no longer promised.
    controller.holdListedDocuments(false);
    controller.safeSetFilterPredicate(Predicate::fromFormat(u"(deleted_ <> TRUE)"));
    EXPECT_EQ(arrangedUids(), all);
}

TEST_F(DocumentArrayControllerTest, ActiveRecordsAndFullSelection)
{
    controller.safeSetFilterPredicate(Predicate::fromFormat(u"(deleted_ <> TRUE)"));
    struct Case
    {
        QList<int> selection;
        QStringList active;
        bool fully;
    };
    // With nothing selected the whole list counts as active and as fully selected, the same as
    // when each row is selected. Active records come in list order: rows 0 and 2 give d2 and d1.
    const QList<Case> cases {
        {{}, {"d2", "d3", "d1"}, true},
        {{1}, {"d3"}, false},
        {{0, 2}, {"d2", "d1"}, false},
        {{0, 1, 2}, {"d2", "d3", "d1"}, true},
    };
    for (const Case &c : cases) {
        controller.setSelectionIndexes(c.selection);
        QStringList active;
        for (const auto &document : controller.activeRecords())
            active.append(document->uid().value_or(QString()));
        EXPECT_EQ(active, c.active);
        EXPECT_EQ(controller.isFullySelected(), c.fully);
    }
    // An empty list with nothing selected.
    controller.setSelectionIndexes({});
    // No rows make no active records, yet the empty list still counts as fully selected.
    controller.safeSetFilterPredicate(Predicate::fromFormat(u"title == 'nothing'"));
    EXPECT_TRUE(controller.activeRecords().empty());
    EXPECT_TRUE(controller.isFullySelected());
}

TEST_F(DocumentArrayControllerTest, SelectionSurvivesARefetchForTheRecordsStillListed)
{
    controller.safeSetFilterPredicate(Predicate::fromFormat(u"(deleted_ <> TRUE)"));
    controller.setSelectionIndexes({0, 2}); // d2 and d1
    // Descending order is d1, d3, d2, so the two selected records are at rows 0 and 2 again, with
    // their places swapped.
    controller.setSortDescriptors({SortDescriptor(QStringLiteral("date"), false)});
    EXPECT_EQ(controller.selectionIndexes(), (QList<int> {0, 2}));
    // d2 leaves the list and so the selection, while d1 stays selected. The filter lacks the
    // deleted_ term, so the document with uid gone passes it as well.
    controller.safeSetFilterPredicate(Predicate::fromFormat(u"title BEGINSWITH 'Rent'"));
    ASSERT_EQ(controller.selectedObjects().size(), 1u);
    EXPECT_EQ(controller.selectedObjects().front()->value(u"uid").toString(), u"d1");
}

TEST_F(DocumentArrayControllerTest, PostsSelectionChangesAndContentChangesWithoutSelection)
{
    controller.safeSetFilterPredicate(Predicate::fromFormat(u"(deleted_ <> TRUE)"));
    EXPECT_EQ(selectionNotes, 0) << "nothing is posted before the observers exist";
    // Selection changes are posted from here on. The call also replaces the context with the
    // delegate's, and as there is no delegate, the one from SetUp is lost and has to be set again.
    controller.awakeFromNib(); // no delegate: no context either
    EXPECT_EQ(controller.managedObjectContext(), nullptr);
    controller.setManagedObjectContext(db.main());

    controller.setSelectionIndexes({1});
    EXPECT_EQ(selectionNotes, 1);
    controller.setSelectionIndexes({1});
    EXPECT_EQ(selectionNotes, 1) << "the same selection is no change";
    controller.safeFetch();
    EXPECT_EQ(selectionNotes, 1) << "new content with a kept selection";
    controller.setSelectionIndexes({});
    EXPECT_EQ(selectionNotes, 2);
    // The list's last documents go: the destination must learn it to show the placeholder.
    controller.safeSetFilterPredicate(Predicate::fromFormat(u"title == 'nothing'"));
    // Nothing was selected before or after, so this third note comes from the change of content
    // alone.
    EXPECT_EQ(selectionNotes, 3);
    EXPECT_TRUE(controller.arrangedObjects().empty());
}

// The store refuses a filter on an unknown key. The controller then goes back to the filter it
// had, so the filter and the rows shown still belong together.
TEST_F(DocumentArrayControllerTest, AStoreErrorIsLoggedAndTheContentStays)
{
    controller.safeSetFilterPredicate(Predicate::fromFormat(u"title BEGINSWITH 'Rent'"));
    const QStringList before = arrangedUids();
    LogCapture log;
    controller.safeSetFilterPredicate(Predicate::fromFormat(u"noSuchKey == 1"));
    EXPECT_EQ(arrangedUids(), before);
    ASSERT_TRUE(controller.filterPredicate());
    EXPECT_EQ(*controller.filterPredicate(), Predicate::fromFormat(u"title BEGINSWITH 'Rent'"));
    const QStringList warnings = log.messages(VqLogLevel_warning);
    ASSERT_FALSE(warnings.isEmpty());
    EXPECT_TRUE(warnings.first().startsWith(u"#arrayController setFilterPredicate error: "))
        << warnings.first().toStdString();
    // The kept filter still fetches.
    controller.safeFetch();
    EXPECT_EQ(arrangedUids(), before);
}

TEST_F(DocumentArrayControllerTest, BlockedAfterInvalidate)
{
    controller.safeSetFilterPredicate(Predicate::fromFormat(u"(deleted_ <> TRUE)"));
    const QStringList before = arrangedUids();
    // Invalidating drops the context, as moc=nil in the messages below shows, but the rows already
    // fetched stay.
    controller.invalidate();
    controller.invalidate(); // the second call does nothing
    // Four calls follow and two messages are expected: fetch and prepareContent report that they
    // are blocked, while safeFetch and safeSetFilterPredicate add no debug message with this tag.
    LogCapture log;
    controller.fetch();
    controller.prepareContent();
    controller.safeFetch();
    controller.safeSetFilterPredicate(Predicate::fromFormat(u"title == 'Phone'"));
    EXPECT_EQ(arrangedUids(), before);
    EXPECT_EQ(log.messages(VqLogLevel_debug).filter(QStringLiteral("#arrayController")),
              (QStringList {
                  QStringLiteral("#arrayController fetch: blocked (isInvalidated=true, moc=nil)"),
                  QStringLiteral(
                      "#arrayController prepareContent: blocked (isInvalidated=true, moc=nil)"),
              }));
    controller.setSelectionIndexes({0});
    EXPECT_EQ(selectionNotes, 0) << "an invalidated controller posts nothing";
}

// The main context's changes are applied to the list without reading it again, and the list
// is then what a new read gives: the same rows, order and selection. Each case changes the
// library as it stands after the case before.
TEST_F(DocumentArrayControllerTest, ContextChangesUpdateTheListAsANewReadWould)
{
    const QString rentFilter = QStringLiteral("title BEGINSWITH 'Rent' AND (deleted_ <> TRUE)");
    const auto date
        = [](int day, int hour = 9) { return QDateTime(QDate(2026, 1, day), QTime(hour, 0)); };
    // Looked up when a change runs, so a case can reach documents that an earlier case inserted.
    const auto record = [this](const char *uid) {
        return db.recordWithUid(QStringLiteral("DocumentSchema"), QString::fromLatin1(uid));
    };
    struct Case
    {
        const char *what;
        QList<SortDescriptor> sort;
        const char *selected; // selected before the change; none for no selection
        std::function<void()> change;
        // True for the contact's rename: the changed record is not a listed document, but the sort
        // depends on it.
        bool reads = false; // the list must be read again
    };
    const QList<SortDescriptor> byDate {SortDescriptor(QStringLiteral("date"), true)};
    const QList<SortDescriptor> byTitleThenDate {SortDescriptor(QStringLiteral("title"), false),
                                                 SortDescriptor(QStringLiteral("date"), true)};
    // The filtered list goes from d3, d1 to n1, d3 and the pair d1, n2 on day 3. Water changes
    // nothing. d1 then joins n1 on day 1, d2 enters, d3 leaves, n2 is deleted and d1 is trashed,
    // which leaves d2 and n1. By title descending, the mixed save gives n4 (Rent storage), n1
    // (Rent a), and the restored d1 (Rent) comes last.
    const QList<Case> cases {
        {"inserted inside the filter, first and on an equal date", byDate, "d1",
         [&] {
             addDocument("n1", "Rent office", 1, {});
             addDocument("n2", "Rent again", 3, {});
         }},
        {"inserted outside the filter", byDate, "d3", [&] { addDocument("n3", "Water", 2, {}); }},
        // Before the newer document of the same date, as the store breaks ties.
        {"an update that moves a row onto an equal date", byDate, "d1",
         [&] { record("d1")->setValue(u"date", date(1)); }},
        {"an update that enters the filter", byDate, "d3",
         [&] { record("d2")->setValue(u"title", QStringLiteral("Rent phone")); }},
        {"an update that leaves the filter", byDate, "d3",
         [&] { record("d3")->setValue(u"title", QStringLiteral("Garage")); }},
        {"the selected row deleted", byDate, "n2", [&] { db.main()->deleteObject(record("n2")); }},
        {"the selected row put in the trash", byDate, "d1",
         [&] { record("d1")->setValue(u"deleted_", true); }},
        {"one new, one changed and one deleted in one save", byTitleThenDate, "n1",
         [&] {
             addDocument("n4", "Rent storage", 5, {});
             record("n1")->setValue(u"title", QStringLiteral("Rent a"));
             db.main()->deleteObject(record("d2"));
         }},
        {"a trashed document restored",
         byTitleThenDate,
         {},
         [&] { record("d1")->setValue(u"deleted_", false); }},
        // The contact's title orders the list; a renamed contact moves its documents.
        {"a contact renamed under a sort by contact",
         {SortDescriptor(QStringLiteral("vqContact.title"), true,
                         SortDescriptor::Comparison::localized)},
         "d1",
         [&] { contactB->setValue(u"title", QStringLiteral("Aaron")); },
         true},
    };
    controller.setAutomaticallyPreparesContent(true);
    int arranged = 0;
    // The signal must come even for a change outside the filter, since the loop waits for it in
    // each case.
    QObject::connect(&controller, &QKDocumentArrayController::didArrange,
                     [&arranged] { ++arranged; });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        controller.setSortDescriptors(c.sort);
        controller.safeSetFilterPredicate(Predicate::fromFormat(rentFilter));
        std::vector<platform::ManagedObjectPtr> selected;
        if (c.selected)
            selected.push_back(record(c.selected));
        controller.setSelectedObjects(selected);
        // Stops the test if the row to be selected is not in the list that the case assumes.
        ASSERT_EQ(controller.selectedObjects(), selected);
        // Taken after the sort, filter and selection are set, so the loads these cause are not
        // counted.
        const int loads = controller.storeLoads();
        const int arrangedBefore = arranged;
        c.change();
        db.main()->save();
        // The controller need not have applied the change when save returns, so the test waits
        // until it has arranged again.
        ASSERT_TRUE(dbtest::waitOnMainThread([&] { return arranged > arrangedBefore; }));
        // 0 means the rows were worked out from the changed records alone; the rename must cost
        // exactly one read.
        EXPECT_EQ(controller.storeLoads() - loads, c.reads ? 1 : 0);

        // A second controller reads the store from scratch with the same sort, filter and
        // selection, and supplies the expected result. The expected rows are thus not written down
        // but follow the store's own order, ties included.
        QKDocumentArrayController fresh;
        fresh.setManagedObjectContext(db.main());
        fresh.setSortDescriptors(c.sort);
        fresh.safeSetFilterPredicate(Predicate::fromFormat(rentFilter));
        fresh.setSelectedObjects(selected);
        QStringList freshUids;
        for (const auto &listed : fresh.arrangedObjects())
            freshUids.append(listed->value(u"uid").toString());
        EXPECT_EQ(arrangedUids(), freshUids);
        EXPECT_EQ(controller.selectedObjects(), fresh.selectedObjects());
    }
}

TEST(DateTimeTransformerTest, DatesOnlyWithDateAndTime)
{
    const VqDateTimeTransformer transformer;
    const QDateTime date(QDate(2026, 3, 9), QTime(14, 5));
    const QString text = transformer.transformedValue(date).toString();
    // The text's exact format is left open: 26 fits both 2026 and a two-digit year, and 05 is the
    // minutes, while the hour is not checked, as it could read 14 or 2.
    EXPECT_TRUE(text.contains(u"26") && text.contains(u"05")) << text.toStdString();
    // A text that looks like a date is refused, and so is a number.
    EXPECT_FALSE(transformer.transformedValue(QStringLiteral("2026-03-09")).isValid());
    EXPECT_FALSE(transformer.transformedValue(42).isValid());
    EXPECT_FALSE(transformer.allowsReverseTransformation());
}

} // namespace
