/*
 * Checks the array controller against a small library of three contacts: a plain "Beta", an
 * archived "alpha" and a deleted "Gamma". The controller keeps two lists, the fetched content and
 * the arranged objects its rows show, and titles() turns either into strings to compare. A change
 * in the context reaches the rows through the event loop, whereas vqForceLoad() has filled the
 * content by the time it returns. Blocked and failed loads are recognised by the captured log, and
 * content loaded earlier must survive them.
 */
#include "Database/CoreData/context-helpers.h"
#include "Database/CoreData/record-predicates.h"
#include "Database/CoreData/safe-array-controller.h"
#include "support/library-database.h"
#include "support/log-capture.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

class SafeArrayController : public ::testing::Test
{
protected:
    void SetUp() override
    {
        contact("c1", "Beta");
        contact("c2", "alpha", {{"archived", true}});
        contact("c3", "Gamma", {{"deleted_", true}, {"archived", true}});
        ASSERT_TRUE(vqSaveAndHandleError(*db.main()));
    }
    // Inserts without saving, so a test that needs the record in the store saves the context
    // itself. The map is taken by value because the title is added to it.
    void contact(const char *uid, const char *title, QVariantMap values = {})
    {
        values.insert(QStringLiteral("title"), QLatin1String(title));
        db.insert(QStringLiteral("ContactSchema"), QLatin1String(uid), values);
    }
    std::unique_ptr<VqSafeArrayController> contacts()
    {
        return VqSafeArrayController::create(db.main(), QStringLiteral("ContactSchema"),
                                             vqActivePredicate(), {{vqTitleSortDescriptor()}});
    }
    static QStringList titles(const std::vector<platform::ManagedObjectPtr> &records)
    {
        QStringList result;
        for (const auto &record : records)
            result.append(record->value(u"title").toString());
        return result;
    }
    static void runEvents()
    {
        // Several passes, because work run in one pass may queue more for the next.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    dbtest::LibraryDatabase db;
};

TEST_F(SafeArrayController, HoldsNoDeletedRecordsAndShowsOnlyWhatTheFilterAdmits)
{
    const auto controller = contacts();
    // Gamma is missing from both lists, alpha only from the second: deletion keeps a record out of
    // the content, archiving only out of the rows.
    EXPECT_EQ(titles(controller->content()), (QStringList {"alpha", "Beta"}));
    EXPECT_EQ(titles(controller->arrangedObjects()), QStringList {"Beta"});
    ASSERT_EQ(controller->rowCount(), 1);
    EXPECT_EQ(controller->data(controller->index(0)), QStringLiteral("Beta"));
    EXPECT_EQ(controller->data(controller->index(0), VqSafeArrayController::UidRole),
              QStringLiteral("c1"));
    EXPECT_FALSE(controller->data(controller->index(1)).isValid());

    // A change of the context prepares the content again on the next event loop pass.
    contact("c4", "Delta");
    db.main()->processPendingChanges();
    EXPECT_TRUE(dbtest::waitOnMainThread([&] { return controller->rowCount() == 2; }));
    EXPECT_EQ(titles(controller->arrangedObjects()), (QStringList {"Beta", "Delta"}));
}

TEST_F(SafeArrayController, BlocksEverythingAfterInvalidation)
{
    const auto controller = contacts();
    controller->prepareContent(); // scheduled, then cancelled by the invalidation
    controller->invalidate();
    EXPECT_TRUE(controller->isInvalidated());
    EXPECT_FALSE(controller->managedObjectContext());
    controller->invalidate();

    LogCapture log;
    controller->fetch();
    controller->prepareContent();
    contact("c4", "Delta");
    ASSERT_TRUE(vqSaveAndHandleError(*db.main()));
    runEvents();
    // The exact list also shows that saving Delta caused no third blocked attempt.
    EXPECT_EQ(log.messages(VqLogLevel_debug),
              (QStringList {"#safeArrayController fetch: blocked",
                            "#safeArrayController prepareContent: blocked"}));
    EXPECT_EQ(titles(controller->content()), (QStringList {"alpha", "Beta"}));
    EXPECT_EQ(controller->rowCount(), 1);
}

TEST_F(SafeArrayController, AControllerWithoutContextRefusesToFetch)
{
    const auto controller = contacts();
    controller->setManagedObjectContext(nullptr);
    EXPECT_FALSE(controller->isInvalidated());
    LogCapture log;
    controller->fetch();
    controller->prepareContent();
    // One message for each of the two calls: a missing context blocks them just as invalidation
    // does.
    EXPECT_EQ(log.messages(VqLogLevel_debug).size(), 2);
    EXPECT_EQ(controller->content().size(), 2u);
}

TEST_F(SafeArrayController, ForcedLoads)
{
    VqSafeArrayController controller;
    controller.setManagedObjectContext(db.main());
    controller.vqForceLoad(); // no entity: nothing
    EXPECT_TRUE(controller.content().empty());

    controller.setEntityName(QStringLiteral("ContactSchema"));
    controller.setSortDescriptors({platform::SortDescriptor(QStringLiteral("title"), false)});
    controller.vqForceLoad();
    // No predicate is set, yet Gamma stays out, while the archived alpha now counts as a row. "a"
    // is code point 97 and "B" is 66, so descending order starts with alpha.
    EXPECT_EQ(titles(controller.content()),
              (QStringList {"alpha", "Beta"})); // code points, descending
    EXPECT_EQ(controller.rowCount(), 2);

    // Without stores the fetch fails, which must leave one warning and the two records already
    // loaded.
    db.removeStores();
    LogCapture log;
    controller.vqForceLoad();
    const QStringList warnings = log.messages(VqLogLevel_warning);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith(u"Failed to fetch data: "));
    EXPECT_EQ(controller.content().size(), 2u);
}

} // namespace
