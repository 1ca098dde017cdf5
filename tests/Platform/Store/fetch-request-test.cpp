/*
 * Checks what fetches through a context answer: which records, in what order and window, and which
 * plain values, distinct values and group counts. Many of the tests put the same request to a
 * context twice, once with unsaved inserts, edits or deletes and once after a save, and expect
 * equal answers. Others compare a context with a second one over the same store, or a child with
 * its parent. The tests run on the main thread, which is the main context's queue, while work on a
 * child goes through performAndWait. Requests are value types here, so variants are built by
 * copying one and changing the copy.
 */
#include "Platform/Store/store-error.h"
#include "Platform/Store/value-comparison.h"
#include "object-store-fixture.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace platform;
using storetest::money;
using storetest::request;

namespace {

// Gives each test its own store and helpers that insert and list documents. Nothing is saved on a
// test's behalf: a record stays an unsaved change until the test calls main.save().
class FetchTest : public testing::Test
{
protected:
    // Must stay declared before main, because members are initialised in declaration order and
    // main is a reference taken from this fixture.
    storetest::ObjectStoreFixture store;
    ManagedObjectContext &main = *store.main();

    // Inserts an unsaved document. An empty category or a null gross leaves that attribute unset,
    // which is how tests get records for the group without a category; an empty string therefore
    // cannot be stored as a category through this helper.
    ManagedObjectPtr document(const QString &title, const QString &category = {},
                              const char *gross = nullptr)
    {
        const ManagedObjectPtr doc = main.insertNewObject(u"DocumentSchema");
        doc->setValue(u"title", title);
        if (!category.isEmpty())
            doc->setValue(u"category", category);
        if (gross)
            doc->setValue(u"gross", money(gross));
        return doc;
    }

    // Reads the titles in the order of the fetched records, so comparing the list checks the order
    // as well as the membership. A record without a title adds an empty string.
    static QStringList titles(const std::vector<ManagedObjectPtr> &objects)
    {
        QStringList list;
        for (const ManagedObjectPtr &o : objects)
            list.append(o->value(u"title").toString());
        return list;
    }

    // Takes the request by value, so replacing its sort by one on title leaves the caller's
    // request as it was. For a child context, call it inside that child's performAndWait block,
    // since the titles are read here too.
    QStringList fetchTitles(ManagedObjectContext &context, FetchRequest r, bool ascending = true)
    {
        r.setSortDescriptors({SortDescriptor(QStringLiteral("title"), ascending)});
        return titles(context.fetch(r));
    }
};

// A fetch again answers the records the context holds as they are and reads the rows of the
// others, whichever share is held: the records, order and window that the store gives, with
// what another context saved for those not held, and without what it deleted.
TEST_F(FetchTest, FetchesAgainAnswerHeldRecordsAndReadTheOthers)
{
    // Padding to three digits makes text order equal number order, from doc 000 to doc 199.
    for (int n = 0; n < 200; ++n)
        document(QStringLiteral("doc %1").arg(n, 3, 10, QLatin1Char('0')));
    main.save();
    // The filter matches doc 100 to doc 199. Sorted downwards, offset 5 skips doc 199 to doc 195
    // and the limit of 60 ends the first window at doc 135.
    FetchRequest sorted = request("DocumentSchema", "title BEGINSWITH 'doc 1'");
    sorted.setSortDescriptors({SortDescriptor(QStringLiteral("title"), false)});
    sorted.setFetchOffset(5);
    sorted.setFetchLimit(60);
    const auto other = store.makeRoot(ManagedObjectContext::ConcurrencyType::mainQueue);
    // Deletes one record and edits another through the second context and saves there, so the next
    // fetch in main meets changes it did not make. The title is copied before the delete, so the
    // second comparison does not read the deleted record.
    const auto changeElsewhere = [&](const QString &deleted, const QString &edited) {
        for (const ManagedObjectPtr &record : other->fetch(request("DocumentSchema"))) {
            const QString title = record->value(u"title").toString();
            if (title == deleted)
                other->deleteObject(record);
            if (title == edited)
                record->setValue(u"category", QStringLiteral("saved elsewhere"));
        }
        other->save();
    };
    struct Case
    {
        const char *held;
        // Must not exceed the size of the first fetch: resize would otherwise append null
        // pointers, which the loops below dereference.
        std::size_t keep; // the first records of the first fetch still held
        const char *deleted;
        const char *edited;
    };
    // The cases share one store, so deletions add up and each window reaches one record further:
    // doc 134 enters after doc 190 goes, then doc 133 after doc 180. Each deleted or edited title
    // must still be inside the window of its own case.
    for (const Case c :
         {Case {"all", 60, "doc 190", "doc 150"}, Case {"most", 57, "doc 180", "doc 140"},
          Case {"none", 0, "doc 170", "doc 145"}}) {
        SCOPED_TRACE(c.held);
        std::vector<ManagedObjectPtr> held = main.fetch(sorted);
        // Drops the pointers past the kept share. With 57 of 60 kept, the last three records are
        // no longer held here; with 0, none are.
        held.resize(c.keep);
        changeElsewhere(QString::fromLatin1(c.deleted), QString::fromLatin1(c.edited));
        const std::vector<ManagedObjectPtr> again = main.fetch(sorted);
        // The second context made the changes itself, so its answer serves as the reference for
        // membership, order and window.
        EXPECT_EQ(titles(again), titles(other->fetch(sorted)));
        for (const ManagedObjectPtr &record : again) {
            const bool wasHeld = std::find(held.begin(), held.end(), record) != held.end();
            // The category is checked only for an edited record that was not held. That applies in
            // the last case, where doc 145 is read anew; doc 150 and doc 140 lie within the held
            // share, and nothing is claimed about their category.
            if (!wasHeld && record->value(u"title") == QVariant(QString::fromLatin1(c.edited))) {
                EXPECT_EQ(record->value(u"category"), QVariant(QStringLiteral("saved elsewhere")));
            }
        }
        // Before the deleted row, the same position must give the same object, not just an equal
        // title. In the first case positions 0 to 3 are compared, doc 194 to doc 191, and doc 190
        // at position 4 ends the loop.
        for (std::size_t n = 0; n < held.size() && n < again.size(); ++n) {
            if (held[n]->value(u"title") == QVariant(QString::fromLatin1(c.deleted)))
                break; // the rows after it moved up
            EXPECT_EQ(again[n], held[n]);
        }
    }
}

TEST_F(FetchTest, SubEntityFetchesCoverTheWholeTree)
{
    document("d1");
    document("d2");
    main.insertNewObject(u"ContactSchema")->setValue(u"title", QStringLiteral("c1"));
    main.insertNewObject(u"TagSchema")->setValue(u"title", QStringLiteral("t1"));
    main.insertNewObject(u"Note")->setValue(u"text", QStringLiteral("other tree"));
    // The first pass asks while all five records are unsaved, the second after the save, with the
    // same expectations for both.
    for (bool saved : {false, true}) {
        if (saved)
            main.save();
        // Titles from three sub-entities must come back merged in one sort order, and the Note
        // must be absent because it is not part of this tree.
        EXPECT_EQ(fetchTitles(main, request("BaseSchema")), QStringList({"c1", "d1", "d2", "t1"}))
            << saved;
        FetchRequest only = request("BaseSchema");
        only.setIncludesSubentities(false);
        EXPECT_EQ(main.count(only), 0) << saved; // no record is exactly a BaseSchema
        EXPECT_EQ(main.count(request("DocumentSchema")), 2) << saved;
        // A shared column stays apart by entity: the contact's category is not a document's.
        EXPECT_EQ(main.count(request("ContactSchema", "category == nil")), 1) << saved;
    }
    const auto all = main.fetch(request("BaseSchema", "title == 'd1'"));
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->entity().name(), "DocumentSchema"); // the record's own entity and class
}

TEST_F(FetchTest, FetchesJudgeUnsavedChangesByTheirCurrentValues)
{
    // The four records cover the ways an unsaved change can affect a stored match: a stays, b
    // leaves, c joins and d is deleted. The new e has no stored row at all.
    const ManagedObjectPtr a = document("a", "x");
    const ManagedObjectPtr b = document("b", "x");
    const ManagedObjectPtr c = document("c", "y");
    const ManagedObjectPtr d = document("d", "x");
    main.save();

    b->setValue(u"category", QStringLiteral("y")); // leaves the result
    c->setValue(u"category", QStringLiteral("x")); // joins it
    main.deleteObject(d); // goes
    document("e", "x"); // new
    const FetchRequest xs = request("DocumentSchema", "category == %@", {QStringLiteral("x")});
    EXPECT_EQ(fetchTitles(main, xs), QStringList({"a", "c", "e"}));
    EXPECT_EQ(main.count(xs), 3);
    // Asking for IDs must apply the same unsaved changes, so the size is again 3: a, c and e.
    FetchRequest ids = xs;
    ids.setResultType(FetchRequest::ResultType::managedObjectID);
    EXPECT_EQ(main.execute(ids).objectIDs.size(), 3u);

    // A child sees its parent's unsaved state, and its own on top.
    auto child = store.makeChild();
    child->performAndWait([&] {
        EXPECT_EQ(fetchTitles(*child, xs), QStringList({"a", "c", "e"}));
        // Moves a out of the result in the child only. The parent's five changes or records leave
        // a, b, c and e, and the child's insert makes the five documents counted below.
        child->existingObject(a->objectID())->setValue(u"category", QStringLiteral("z"));
        child->insertNewObject(u"DocumentSchema")->setValue(u"category", QStringLiteral("x"));
        EXPECT_EQ(child->count(xs), 3); // c, e and the child's new one
        EXPECT_EQ(child->count(request("DocumentSchema")), 5);
    });
    // Saves the parent's changes while the child's stay unsaved. The child must still count c, e
    // and its own new record, so its edit of a has to keep hiding a even though the stored
    // category is x.
    main.save();
    child->performAndWait([&] { EXPECT_EQ(child->count(xs), 3); });
}

// One row of the table below: a window and the titles it should give.
struct Window
{
    int offset;
    // Zero means no limit, as the first row shows by expecting all eight titles.
    int limit;
    bool ascending;
    // The expected titles run together. Each title is a single letter, so the length of this text
    // is also the expected count.
    const char *expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Window.
// Failure messages then show the window in words instead of raw bytes.
void PrintTo(const Window &w, std::ostream *os)
{
    *os << "offset " << w.offset << " limit " << w.limit
        << (w.ascending ? " ascending" : " descending");
}

// Carries only the parameter. The test builds its own store in each pass, so it does not need the
// FetchTest fixture.
class FetchWindows : public testing::TestWithParam<Window>
{
};

// The same window over saved records, and over the same records with some of them unsaved.
TEST_P(FetchWindows, AgreeWithAndWithoutUnsavedChanges)
{
    const Window &w = GetParam();
    for (bool pending : {false, true}) {
        // A fresh store per pass, so the eight records of the first pass do not add to those of
        // the second.
        storetest::ObjectStoreFixture store;
        ManagedObjectContext &main = *store.main();
        // Inserted out of order, so a result that merely followed insertion would fail.
        for (const char *t : {"e", "b", "h", "a", "g"})
            main.insertNewObject(u"DocumentSchema")->setValue(u"title", QString::fromLatin1(t));
        // With pending set, this save stores five records and leaves d, c and f unsaved, so a
        // window such as cde has to mix both kinds. Otherwise the later save stores all eight
        // together.
        if (pending)
            main.save();
        for (const char *t : {"d", "c", "f"})
            main.insertNewObject(u"DocumentSchema")->setValue(u"title", QString::fromLatin1(t));
        if (!pending)
            main.save();
        FetchRequest r = request("DocumentSchema");
        r.setSortDescriptors({SortDescriptor(QStringLiteral("title"), w.ascending)});
        r.setFetchOffset(w.offset);
        r.setFetchLimit(w.limit);
        QStringList got;
        for (const ManagedObjectPtr &o : main.fetch(r))
            got.append(o->value(u"title").toString());
        EXPECT_EQ(got.join(QString()), QLatin1String(w.expected)) << "pending " << pending;
        // The count respects the window too: offset 6 with limit 5 over eight records gives 2, not
        // 5 or 8.
        EXPECT_EQ(main.count(r), qsizetype(strlen(w.expected))) << "pending " << pending;
    }
}

// The window is cut after sorting: descending order is hgfedcba, and skipping two and taking three
// gives fed. Offset 9 starts past the eight records and must give an empty result, not an error.
INSTANTIATE_TEST_SUITE_P(Table, FetchWindows,
                         testing::Values(Window {0, 0, true, "abcdefgh"},
                                         Window {0, 3, true, "abc"}, Window {2, 3, true, "cde"},
                                         Window {2, 3, false, "fed"}, Window {6, 5, true, "gh"},
                                         Window {9, 0, true, ""}));

TEST_F(FetchTest, DistinctValuesAndGroupedCountsFollowUnsavedChanges)
{
    // Two documents share food, one has travel and one has neither category nor amount. The unset
    // category forms a group of its own and sorts first, hence the counts 1, 2, 1.
    document("1", "food", "1.50");
    document("2", "food", "2");
    document("3", "travel", "1.5");
    document("4");
    main.save();

    FetchRequest distinct = request("DocumentSchema");
    distinct.setResultType(FetchRequest::ResultType::dictionary);
    distinct.setPropertiesToFetch({"category"});
    distinct.setReturnsDistinctResults(true);
    distinct.setSortDescriptors({SortDescriptor(QStringLiteral("category"))});
    // Copies the sort and the category column from distinct, then swaps distinct results for
    // grouping, so both requests list the same categories in the same order.
    FetchRequest grouped = distinct;
    grouped.setReturnsDistinctResults(false);
    grouped.setPropertiesToGroupBy({"category"});
    FetchRequest amounts = distinct;
    amounts.setPropertiesToFetch({"gross"});
    amounts.setSortDescriptors({SortDescriptor(QStringLiteral("gross"))});

    // Runs the request anew on each call, so the same lambda sees the state before and after the
    // unsaved change. The count of a group comes under the key count.
    const auto values = [&](const FetchRequest &r, const QString &key) {
        QVariantList list;
        for (const QVariantMap &m : main.execute(r).dictionaries)
            list.append(m.value(key));
        return list;
    };
    for (bool pending : {false, true}) {
        EXPECT_EQ(values(distinct, "category"), QVariantList({QVariant(), "food", "travel"}))
            << pending;
        EXPECT_EQ(values(grouped, "count"), QVariantList({qint64(1), qint64(2), qint64(1)}))
            << pending;
        // 1.50 and 1.5 are one value.
        EXPECT_EQ(values(amounts, "gross").size(), 3) << pending;
        // Renaming a document changes none of the fetched columns, so the second pass expects the
        // same answers, now with an unsaved change in the context.
        if (!pending) {
            // The same answers must come out of memory when unsaved changes are involved.
            main.existingObject(
                    main.fetch(request("DocumentSchema", "title == '4'"))[0]->objectID())
                ->setValue(u"title", QStringLiteral("four"));
        }
    }
    // An unsaved record with a new category must open a group at its sorted place, between food
    // and travel, with a count of 1.
    document("5", "rent");
    EXPECT_EQ(values(distinct, "category"), QVariantList({QVariant(), "food", "rent", "travel"}));
    EXPECT_EQ(values(grouped, "count"), QVariantList({qint64(1), qint64(2), qint64(1), qint64(1)}));
}

// Value fetches (distinct values, grouped counts, plain rows with windows) over unsaved inserts,
// updates and deletes of a context and its parent answer what the store answers once they are
// saved.
TEST_F(FetchTest, ValueFetchesOverUnsavedChangesAnswerAsTheSavedStoreDoes)
{
    const auto values = [](const char *properties) {
        FetchRequest r = request("DocumentSchema");
        r.setResultType(FetchRequest::ResultType::values);
        r.setPropertiesToFetch(QString::fromLatin1(properties).split(QLatin1Char(',')));
        return r;
    };
    // This helper and those after it take the request by value and return the changed copy, so the
    // table can nest them without one entry affecting another.
    const auto sorted = [](FetchRequest r, const char *key, bool ascending = true) {
        r.setSortDescriptors({SortDescriptor(QString::fromLatin1(key), ascending)});
        return r;
    };
    const auto distinct = [](FetchRequest r) {
        r.setReturnsDistinctResults(true);
        return r;
    };
    const auto grouped = [](FetchRequest r, const char *key) {
        r.setPropertiesToGroupBy({QString::fromLatin1(key)});
        return r;
    };
    const auto window = [](FetchRequest r, int offset, int limit) {
        r.setFetchOffset(offset);
        r.setFetchLimit(limit);
        return r;
    };
    const auto where = [](FetchRequest r, const char *format) {
        r.setPredicate(Predicate::fromFormat(QString::fromLatin1(format)));
        return r;
    };
    // The order matters: answers and expectSame match results to requests by index, and the name
    // is used only in failure messages.
    const std::vector<std::pair<const char *, FetchRequest>> requests = {
        {"distinct categories", sorted(distinct(values("category")), "category")},
        {"distinct categories, window",
         window(sorted(distinct(values("category")), "category"), 1, 2)},
        {"distinct amounts", sorted(distinct(values("gross")), "gross")},
        {"distinct pairs", sorted(distinct(values("category,gross")), "gross", false)},
        {"counts per category", sorted(grouped(values("category"), "category"), "category")},
        {"counts of a filter",
         sorted(grouped(where(values("category"), "title BEGINSWITH[cd] 'B'"), "category"),
                "category", false)},
        {"rows by amount", sorted(values("title,category"), "gross")},
        {"rows by amount, window", window(sorted(values("title"), "gross", false), 2, 3)},
        {"rows of a filter", where(values("title,gross"), "category != 'travel'")},
        {"rows past the end", window(values("title"), 50, 0)},
    };
    // Collects the rows of each request together with its count. For distinct and grouped requests
    // the count is not asked, and -1 on both sides makes that comparison pass.
    const auto answers = [&](ManagedObjectContext &context) {
        std::vector<std::pair<std::vector<QVariantList>, std::int64_t>> all;
        for (const auto &[name, r] : requests) {
            all.emplace_back(context.execute(r).rows,
                             r.propertiesToGroupBy().isEmpty() && !r.returnsDistinctResults()
                                 ? context.count(r)
                                 : -1);
        }
        return all;
    };
    // The ASSERT macros need a function returning void and leave only this lambda on failure, so
    // the test itself goes on to its next phase.
    const auto expectSame = [&](const auto &got, const auto &saved, const char *phase) {
        ASSERT_EQ(got.size(), saved.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(std::string(phase) + ": " + requests[i].first);
            EXPECT_EQ(got[i].second, saved[i].second);
            ASSERT_EQ(got[i].first.size(), saved[i].first.size());
            // Rows are compared by position, so requests without a sort, and rows that tie on
            // their sort key, must also come in the same order from memory and from the store.
            for (std::size_t row = 0; row < got[i].first.size(); ++row) {
                const QVariantList &a = got[i].first[row];
                const QVariantList &b = saved[i].first[row];
                ASSERT_EQ(a.size(), b.size()) << "row " << row;
                for (qsizetype column = 0; column < a.size(); ++column)
                    EXPECT_TRUE(valuesEqual(a[column], b[column])) // 1.50 and 1.5 alike
                        << "row " << row << " column " << column << ": "
                        << a[column].toString().toStdString() << " vs "
                        << b[column].toString().toStdString();
            }
        }
    };

    const ManagedObjectPtr food = document("Bread", "food", "1.50");
    document("Beans", "food", "2");
    const ManagedObjectPtr train = document("Train", "travel", "1.5");
    document("Bus", "travel", "3");
    const ManagedObjectPtr rent = document("Rent", "rent", "700");
    document("Blank");
    main.save();

    // The main context alone.
    food->setValue(u"category", QStringLiteral("travel")); // moves between groups
    train->setValue(u"gross", money("4")); // leaves a distinct amount
    main.deleteObject(rent); // its group goes
    document("Book", "office", "1.5"); // a new group, an amount already stored
    document("Bagel", "food", "0.5");
    document("Box"); // another without a category
    // Must be taken before the save, since it records what the context answers from the stored
    // rows combined with its unsaved changes.
    const auto pending = answers(main);
    main.save();
    expectSame(pending, answers(main), "main");

    // A child's changes over its parent's unsaved ones.
    const ManagedObjectPtr parentNew = document("Bike", "travel", "9");
    main.fetch(request("DocumentSchema", "title == 'Beans'"))[0]->setValue(u"title",
                                                                           QStringLiteral("Buns"));
    auto child = store.makeChild();
    // Declared outside the block so that the answers survive it; performAndWait returns only after
    // the block has run, so reading them afterwards is in order.
    std::vector<std::pair<std::vector<QVariantList>, std::int64_t>> inChild;
    child->performAndWait([&] {
        child->existingObject(parentNew->objectID())->setValue(u"category", QStringLiteral("food"));
        child->deleteObject(child->fetch(request("DocumentSchema", "title == 'Bus'"))[0]);
        const ManagedObjectPtr added = child->insertNewObject(u"DocumentSchema");
        added->setValue(u"title", QStringLiteral("Ball"));
        added->setValue(u"category", QStringLiteral("toys"));
        // Equals the stored 2 of the record now titled Buns, so distinct amounts must not grow,
        // while the pairs food with 2 and toys with 2 stay separate.
        added->setValue(u"gross", money("2.00"));
        // Asked before the child saves, so three layers are combined: the store, the parent's
        // unsaved changes and the child's own.
        inChild = answers(*child);
        child->save();
    });
    // The child's save has moved its changes into main, but the store has none of them until the
    // next line. Child, parent and store should all agree.
    const auto parentWithChild = answers(main);
    main.save();
    const auto saved = answers(main);
    expectSame(inChild, saved, "child");
    expectSame(parentWithChild, saved, "parent");
}

TEST_F(FetchTest, ValueRowsHoldTheDictionariesValuesInTheOrderAsked)
{
    document("1", "food", "1.50");
    document("2", "travel");
    document("3");
    main.save();

    FetchRequest rows = request("DocumentSchema", "title != '3'");
    rows.setSortDescriptors({SortDescriptor(QStringLiteral("title"))});
    // Title is asked twice on purpose: a row has one column per requested name, repeats included,
    // while a dictionary can hold the key only once.
    rows.setPropertiesToFetch({"gross", "title", "category", "title"});
    FetchRequest dictionaries = rows;
    dictionaries.setResultType(FetchRequest::ResultType::dictionary);
    rows.setResultType(FetchRequest::ResultType::values);
    FetchRequest grouped = rows;
    grouped.setPropertiesToFetch({"category"});
    grouped.setPropertiesToGroupBy({"category"});
    grouped.setSortDescriptors({SortDescriptor(QStringLiteral("category"))});
    // Removes the filter copied from rows, so document 3 counts as the group without a category.
    grouped.setPredicate(std::nullopt);

    // Builds the expected rows from the dictionary form of the same request at the moment of the
    // call, so it follows the unsaved changes of the second pass.
    const auto expected = [&] {
        std::vector<QVariantList> list;
        for (const QVariantMap &d : main.execute(dictionaries).dictionaries)
            list.push_back(
                {d.value("gross"), d.value("title"), d.value("category"), d.value("title")});
        return list;
    };
    // From the store, then from memory with an unsaved change and an unsaved record.
    for (bool pending : {false, true}) {
        SCOPED_TRACE(pending);
        const FetchResult result = main.execute(rows);
        EXPECT_EQ(result.type, FetchRequest::ResultType::values);
        EXPECT_EQ(result.rows, expected());
        // The filter leaves out document 3: documents 1 and 2 give two rows, and the unsaved
        // document 4 makes three.
        EXPECT_EQ(result.rows.size(), pending ? 3u : 2u);
        if (!pending) {
            EXPECT_EQ(result.rows.front(), QVariantList({money("1.50"), "1", "food", "1"}));
            main.fetch(request("DocumentSchema", "title == '2'"))[0]->setValue(
                u"category", QStringLiteral("rent"));
            document("4", "food");
        }
    }
    // A grouped row holds the fetched properties followed by the count, so each expected row is
    // put together from the dictionary in that order. The three groups are none, food and rent.
    std::vector<QVariantList> groups;
    for (const QVariantMap &d : [&] {
             FetchRequest r = grouped;
             r.setResultType(FetchRequest::ResultType::dictionary);
             return main.execute(r).dictionaries;
         }())
        groups.push_back({d.value("category"), d.value("count")});
    EXPECT_EQ(main.execute(grouped).rows, groups);
    EXPECT_EQ(groups.size(), 3u);

    FetchRequest unknown = rows;
    unknown.setPropertiesToFetch({"nosuch"});
    // Saves first, so the unknown property has to be reported by a fetch with no unsaved changes
    // in the context.
    main.save();
    EXPECT_THROW(main.execute(unknown), StoreError);
}

TEST_F(FetchTest, OutsideTextStaysAValueAndUnknownKeysAreErrors)
{
    document("plain");
    document("x' OR '1'='1");
    main.save();
    // Quotes, a statement separator and a pattern sign must be compared as plain text. Only the
    // first string is a stored title, so it alone matches.
    const QStringList attacks
        = {"x' OR '1'='1", "'); DROP TABLE \"BaseSchema\"; --", "%", "\"title\""};
    for (const QString &attack : attacks) {
        EXPECT_EQ(main.count(request("DocumentSchema", "title == %@", {attack})),
                  attack == "x' OR '1'='1" ? 1 : 0)
            << attack.toStdString();
        // A percent sign taken as a wildcard would match both titles here; the expected count is
        // 0.
        EXPECT_EQ(main.count(request("DocumentSchema", "title BEGINSWITH[cd] %@", {attack})),
                  attack == "x' OR '1'='1" ? 1 : 0)
            << attack.toStdString();
    }
    EXPECT_EQ(main.count(request("DocumentSchema")), 2); // the table is still there

    // Fails when the fetch goes through, and checks the code when it throws a StoreError. Another
    // exception type passes through and fails the test.
    const auto expectInvalid = [&](const FetchRequest &r) {
        try {
            main.fetch(r);
            ADD_FAILURE() << "accepted";
        } catch (const StoreError &error) {
            EXPECT_EQ(error.code(), StoreError::Code::invalidPredicate);
        }
    };
    expectInvalid(request("DocumentSchema", "deleted == TRUE")); // the attribute is deleted_
    // The key arrives as an argument here, and must be checked against the entity just like one
    // written in the format.
    expectInvalid(request("DocumentSchema", "%K == 1", {QStringLiteral("vatId")})); // a contact's
    expectInvalid(request("BaseSchema", "category == 'x'")); // only on sub-entities
    FetchRequest sorted = request("DocumentSchema");
    // Sort keys are held to the same rule as predicate keys and report the same error code.
    sorted.setSortDescriptors({SortDescriptor(QStringLiteral("nothing"))});
    expectInvalid(sorted);
    try {
        main.fetch(request("NoSuchEntity"));
        ADD_FAILURE();
    } catch (const StoreError &error) {
        EXPECT_EQ(error.code(), StoreError::Code::unknownEntity);
    }
}

// Plain SQL comparison of an unset value with TRUE yields NULL and would drop the row. The
// expected rule is that an unset value counts as different from TRUE, so unset appears next to
// cleared, before and after the save.
TEST_F(FetchTest, TheNullRuleHoldsInTheStoreAndInMemory)
{
    const ManagedObjectPtr flagged = document("flagged");
    flagged->setValue(u"deleted_", true);
    document("unset"); // deleted_ has no value
    document("cleared")->setValue(u"deleted_", false);
    const FetchRequest notDeleted = request("DocumentSchema", "(deleted_ <> TRUE)");
    EXPECT_EQ(fetchTitles(main, notDeleted), QStringList({"cleared", "unset"})); // in memory
    main.save();
    EXPECT_EQ(fetchTitles(main, notDeleted), QStringList({"cleared", "unset"})); // in SQL
    // Scalars read as their value: busy was never set and is false.
    EXPECT_EQ(main.count(request("DocumentSchema", "busy == FALSE")), 3);
}

} // namespace
