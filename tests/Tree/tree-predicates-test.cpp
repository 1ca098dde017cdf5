// Every node of a generated library's tree selects and counts the same documents whether its
// condition runs as SQL in the store or in memory over the records: the document list filters
// in memory what the badges count in SQL.
#include "Database/CoreData/context-helpers.h"
#include "Platform/Foundation/user-defaults.h"
#include "Platform/Store/managed-object-context.h"
#include "Settings/UserDefaults/user-defaults-shared.h"
#include "support/fixture-library.h"
#include "tree-test-support.h"

#include <gtest/gtest.h>

namespace {

// Works on a copy. Sorting both lists makes the comparison independent of fetch order, while a uid
// selected twice would still show.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

TEST(TreePredicates, MemoryAndSqlSelectTheSameDocuments)
{
    for (const int journal : {1, 52}) {
        SCOPED_TRACE(journal);
        // Must be set before the build, as it gives record and journal nodes a badge condition to
        // check. The finished nodes keep theirs, so it is removed right after the build, before an
        // ASSERT can leave the test early.
        platform::UserDefaults::standard().set(DefaultsKey::showUnconfirmed, true);
        treetest::TreeLibrary library;
        fixturelib::FixtureRecipe recipe;
        recipe.seed = 7;
        recipe.documents = 400;
        recipe.tags = 6;
        recipe.revisionSafety = true;
        // Relative to today, so that the imports are equally recent whenever the test runs.
        recipe.lastImport = QDateTime(QDate::currentDate().addDays(-3), QTime(14, 0));
        fixturelib::generateFixtureLibrary(*library.db.main(), recipe);
        library.settings({{"sJournalViewPerYear", journal}, {"sFinancialYearMonth", 7}});
        const QKTreeContent roots = library.build();
        platform::UserDefaults::standard().removeObject(DefaultsKey::showUnconfirmed);

        auto &moc = *library.db.main();
        // Forgets the objects the generator left in the context, so that the documents below are
        // loaded anew from the store.
        moc.reset();
        // Fetched without a condition, so deleted documents are included; the trash node needs
        // them to match anything in memory.
        const auto documents = vqFetch(moc, QStringLiteral("DocumentSchema"), std::nullopt);
        ASSERT_EQ(documents.size(), 400u);
        int checked = 0;
        // A temporary parent without conditions of its own, so one recursive call reaches the
        // whole tree.
        QKTreeObject top(QString {});
        top.children = roots;
        top.enumerateChildrenRecursive([&](QKTreeObject &node, bool &) {
            for (const auto &predicate : {node.predicate, node.badgePredicate}) {
                if (!predicate)
                    continue;
                SCOPED_TRACE(
                    qPrintable(node.uid() + QStringLiteral(": ") + predicate->predicateFormat()));
                QStringList inMemory;
                for (const auto &document : documents) {
                    if (predicate->evaluate(*document))
                        inMemory.append(document->value(u"uid").toString());
                }
                QStringList inSql;
                for (const auto &document :
                     vqFetch(moc, QStringLiteral("DocumentSchema"), *predicate))
                    inSql.append(document->value(u"uid").toString());
                EXPECT_EQ(sorted(inMemory), sorted(inSql));
                // Counting is a separate query from fetching, so it is checked against the fetched
                // rows too.
                EXPECT_EQ(vqCount(moc, QStringLiteral("DocumentSchema"), *predicate), inSql.size());
                ++checked;
            }
        });
        // Guards against a tree with few conditions, for which the comparisons above would pass
        // almost unused.
        EXPECT_GT(checked, 60);

        // The grouped badge counts give what one count per node gives.
        library.factory.updateBadgeCounts(roots, moc);
        int counted = 0;
        top.enumerateChildrenRecursive([&](QKTreeObject &node, bool &) {
            if (!node.badgePredicate)
                return;
            // A node whose count is zero may have no stored count, hence value_or(0).
            EXPECT_EQ(library.factory.badgeCount(node.uid()).value_or(0),
                      vqCount(moc, QStringLiteral("DocumentSchema"), *node.badgePredicate))
                << qPrintable(node.uid());
            // Counts the nodes that have a badgeGroup; more than 20 are required, so the grouped
            // counting is really exercised.
            counted += node.badgeGroup ? 1 : 0;
        });
        EXPECT_GT(counted, 20);
        // The generated library reaches every kind of node: a check over empty sets proves little.
        for (const char *uid : {"all", "filter/inbox", "filter/notpaid", "filter/starred",
                                "filter/empty", "filter/recent", "trash", "journal/others"}) {
            const auto node = treetest::find(roots, QLatin1String(uid));
            // Stops here for a missing node, as the next line dereferences it.
            ASSERT_TRUE(node) << uid;
            EXPECT_GT(vqCount(moc, QStringLiteral("DocumentSchema"), *node->predicate), 0) << uid;
        }
    }
}

TEST(FixtureLibrary, SameRecipeSameLibrary)
{
    fixturelib::FixtureRecipe recipe;
    recipe.seed = 11;
    dbtest::LibraryDatabase first;
    dbtest::LibraryDatabase second;
    // Two separate databases, so equal uids can come only from the recipe and not from shared
    // records.
    const auto a = fixturelib::generateFixtureLibrary(*first.main(), recipe);
    const auto b = fixturelib::generateFixtureLibrary(*second.main(), recipe);
    EXPECT_EQ(a.documentUids, b.documentUids);
    EXPECT_EQ(a.contactUids, b.contactUids);
    EXPECT_EQ(a.documentUids.size(), recipe.documents);
    // Only the seed changes, so the different uids below are due to it.
    recipe.seed = 12;
    dbtest::LibraryDatabase third;
    EXPECT_NE(fixturelib::generateFixtureLibrary(*third.main(), recipe).documentUids,
              a.documentUids);
}

} // namespace
