#include "Platform/Store/store-error.h"
#include "object-store-fixture.h"

#include <gtest/gtest.h>

using namespace platform;
using storetest::money;
using storetest::request;

namespace {

class FetchTest : public testing::Test
{
protected:
    storetest::ObjectStoreFixture store;
    ManagedObjectContext &main = *store.main();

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

    static QStringList titles(const std::vector<ManagedObjectPtr> &objects)
    {
        QStringList list;
        for (const ManagedObjectPtr &o : objects)
            list.append(o->value(u"title").toString());
        return list;
    }

    QStringList fetchTitles(ManagedObjectContext &context, FetchRequest r, bool ascending = true)
    {
        r.setSortDescriptors({SortDescriptor(QStringLiteral("title"), ascending)});
        return titles(context.fetch(r));
    }
};

TEST_F(FetchTest, SubEntityFetchesCoverTheWholeTree)
{
    document("d1");
    document("d2");
    main.insertNewObject(u"ContactSchema")->setValue(u"title", QStringLiteral("c1"));
    main.insertNewObject(u"TagSchema")->setValue(u"title", QStringLiteral("t1"));
    main.insertNewObject(u"Note")->setValue(u"text", QStringLiteral("other tree"));
    for (bool saved : {false, true}) {
        if (saved)
            main.save();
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
    FetchRequest ids = xs;
    ids.setResultType(FetchRequest::ResultType::managedObjectID);
    EXPECT_EQ(main.execute(ids).objectIDs.size(), 3u);

    // A child sees its parent's unsaved state, and its own on top.
    auto child = store.makeChild();
    child->performAndWait([&] {
        EXPECT_EQ(fetchTitles(*child, xs), QStringList({"a", "c", "e"}));
        child->existingObject(a->objectID())->setValue(u"category", QStringLiteral("z"));
        child->insertNewObject(u"DocumentSchema")->setValue(u"category", QStringLiteral("x"));
        EXPECT_EQ(child->count(xs), 3); // c, e and the child's new one
        EXPECT_EQ(child->count(request("DocumentSchema")), 5);
    });
    main.save();
    child->performAndWait([&] { EXPECT_EQ(child->count(xs), 3); });
}

struct Window
{
    int offset;
    int limit;
    bool ascending;
    const char *expected;
};

void PrintTo(const Window &w, std::ostream *os)
{
    *os << "offset " << w.offset << " limit " << w.limit
        << (w.ascending ? " ascending" : " descending");
}

class FetchWindows : public testing::TestWithParam<Window>
{
};

// The same window over saved records, and over the same records with some of them unsaved.
TEST_P(FetchWindows, AgreeWithAndWithoutUnsavedChanges)
{
    const Window &w = GetParam();
    for (bool pending : {false, true}) {
        storetest::ObjectStoreFixture store;
        ManagedObjectContext &main = *store.main();
        for (const char *t : {"e", "b", "h", "a", "g"})
            main.insertNewObject(u"DocumentSchema")->setValue(u"title", QString::fromLatin1(t));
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
        EXPECT_EQ(main.count(r), qsizetype(strlen(w.expected))) << "pending " << pending;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FetchWindows,
                         testing::Values(Window {0, 0, true, "abcdefgh"},
                                         Window {0, 3, true, "abc"}, Window {2, 3, true, "cde"},
                                         Window {2, 3, false, "fed"}, Window {6, 5, true, "gh"},
                                         Window {9, 0, true, ""}));

TEST_F(FetchTest, DistinctValuesAndGroupedCountsFollowUnsavedChanges)
{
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
    FetchRequest grouped = distinct;
    grouped.setReturnsDistinctResults(false);
    grouped.setPropertiesToGroupBy({"category"});
    FetchRequest amounts = distinct;
    amounts.setPropertiesToFetch({"gross"});
    amounts.setSortDescriptors({SortDescriptor(QStringLiteral("gross"))});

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
        if (!pending) {
            // The same answers must come out of memory when unsaved changes are involved.
            main.existingObject(
                    main.fetch(request("DocumentSchema", "title == '4'"))[0]->objectID())
                ->setValue(u"title", QStringLiteral("four"));
        }
    }
    document("5", "rent");
    EXPECT_EQ(values(distinct, "category"), QVariantList({QVariant(), "food", "rent", "travel"}));
    EXPECT_EQ(values(grouped, "count"), QVariantList({qint64(1), qint64(2), qint64(1), qint64(1)}));
}

TEST_F(FetchTest, ValueRowsHoldTheDictionariesValuesInTheOrderAsked)
{
    document("1", "food", "1.50");
    document("2", "travel");
    document("3");
    main.save();

    FetchRequest rows = request("DocumentSchema", "title != '3'");
    rows.setSortDescriptors({SortDescriptor(QStringLiteral("title"))});
    rows.setPropertiesToFetch({"gross", "title", "category", "title"});
    FetchRequest dictionaries = rows;
    dictionaries.setResultType(FetchRequest::ResultType::dictionary);
    rows.setResultType(FetchRequest::ResultType::values);
    FetchRequest grouped = rows;
    grouped.setPropertiesToFetch({"category"});
    grouped.setPropertiesToGroupBy({"category"});
    grouped.setSortDescriptors({SortDescriptor(QStringLiteral("category"))});
    grouped.setPredicate(std::nullopt);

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
        EXPECT_EQ(result.rows.size(), pending ? 3u : 2u);
        if (!pending) {
            EXPECT_EQ(result.rows.front(), QVariantList({money("1.50"), "1", "food", "1"}));
            main.fetch(request("DocumentSchema", "title == '2'"))[0]->setValue(
                u"category", QStringLiteral("rent"));
            document("4", "food");
        }
    }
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
    main.save();
    EXPECT_THROW(main.execute(unknown), StoreError);
}

TEST_F(FetchTest, OutsideTextStaysAValueAndUnknownKeysAreErrors)
{
    document("plain");
    document("x' OR '1'='1");
    main.save();
    const QStringList attacks
        = {"x' OR '1'='1", "'); DROP TABLE \"BaseSchema\"; --", "%", "\"title\""};
    for (const QString &attack : attacks) {
        EXPECT_EQ(main.count(request("DocumentSchema", "title == %@", {attack})),
                  attack == "x' OR '1'='1" ? 1 : 0)
            << attack.toStdString();
        EXPECT_EQ(main.count(request("DocumentSchema", "title BEGINSWITH[cd] %@", {attack})),
                  attack == "x' OR '1'='1" ? 1 : 0)
            << attack.toStdString();
    }
    EXPECT_EQ(main.count(request("DocumentSchema")), 2); // the table is still there

    const auto expectInvalid = [&](const FetchRequest &r) {
        try {
            main.fetch(r);
            ADD_FAILURE() << "accepted";
        } catch (const StoreError &error) {
            EXPECT_EQ(error.code(), StoreError::Code::invalidPredicate);
        }
    };
    expectInvalid(request("DocumentSchema", "deleted == TRUE")); // the attribute is deleted_
    expectInvalid(request("DocumentSchema", "%K == 1", {QStringLiteral("vatId")})); // a contact's
    expectInvalid(request("BaseSchema", "category == 'x'")); // only on sub-entities
    FetchRequest sorted = request("DocumentSchema");
    sorted.setSortDescriptors({SortDescriptor(QStringLiteral("nothing"))});
    expectInvalid(sorted);
    try {
        main.fetch(request("NoSuchEntity"));
        ADD_FAILURE();
    } catch (const StoreError &error) {
        EXPECT_EQ(error.code(), StoreError::Code::unknownEntity);
    }
}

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
