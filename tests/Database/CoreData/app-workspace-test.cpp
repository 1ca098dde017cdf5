/*
 * Checks how a workspace is attached to a managed object context and found again, and how it keeps
 * its currency and tag cache. The workspace lives in the user info of the main context; child
 * contexts pass both setting and looking up on to it. A lookup that finds nothing usable gives
 * null and a warning.
 */
#include "Database/CoreData/app-workspace.h"
#include "Database/CoreData/core-data-stack.h"
#include "Database/CoreData/qk-private-managed-object-context.h"
#include "support/library-database.h"
#include "support/log-capture.h"

#include <QThread>
#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(AppWorkspace, ChildContextsReachTheMainContextsWorkspace)
{
    dbtest::LibraryDatabase db;
    const auto child = vqCreatePrivateContext(db.main());
    const auto workspace = std::make_shared<AppWorkspace>();
    {
        // This capture ends with the block, so the warning expected here cannot show up in the
        // later one.
        LogCapture log;
        vqSetWorkspace(*child, workspace);
        EXPECT_EQ(log.messages(VqLogLevel_warning),
                  QStringList {QStringLiteral(
                      "Attempting to set workspace on child context - setting on parent instead")});
    }
    // Nothing may stay on the child itself, where it could hide a workspace set on the main
    // context later.
    EXPECT_FALSE(child->userInfoValue(QLatin1String(vqWorkspaceUserInfoKey)).has_value());
    EXPECT_EQ(vqWorkspace(*db.main()), workspace);
    // Two levels down, so the lookup has to climb through the child to the main context.
    const auto grandchild = vqCreatePrivateContext(child);
    LogCapture log;
    EXPECT_EQ(vqWorkspace(*grandchild), workspace);
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(AppWorkspace, AnythingElseUnderTheKeyIsNoWorkspace)
{
    dbtest::LibraryDatabase db; // set up without workspace
    const QString key = QLatin1String(vqWorkspaceUserInfoKey);
    // An empty value, a value of another type and a null pointer of the right type all have to end
    // in the same warning, without a failed cast getting out.
    for (const std::any &stored : {std::any(), std::any(QStringLiteral("workspace")),
                                   std::any(std::shared_ptr<AppWorkspace>())}) {
        db.main()->setUserInfoValue(key, stored);
        LogCapture log;
        EXPECT_FALSE(vqWorkspace(*db.main()));
        EXPECT_EQ(log.messages(VqLogLevel_warning),
                  QStringList {
                      QStringLiteral("Workspace not set in userInfo of NSManagedObjectContext")});
    }
}

TEST(AppWorkspace, CurrencyAndTagCache)
{
    AppWorkspace workspace;
    EXPECT_EQ(workspace.defaultCurrency(), QStringLiteral("USD"));
    EXPECT_FALSE(workspace.cachedTag(QStringLiteral("travel")));

    // Readers on other threads see one code or the other, whole.
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i)
            workspace.setDefaultCurrency(i % 2 ? QStringLiteral("EUR") : QStringLiteral("CHF"));
    });
    // Runs alongside the writer, so "USD", the value before the first write, is a valid answer as
    // well.
    for (int i = 0; i < 2000; ++i) {
        const QString code = workspace.defaultCurrency();
        ASSERT_TRUE(code == u"USD" || code == u"EUR" || code == u"CHF") << code.toStdString();
    }
    // The writer holds the workspace by reference and has to finish before that goes out of scope.
    writer.join();

    workspace.cacheTag(QStringLiteral("travel"), QStringLiteral("t1"));
    EXPECT_EQ(workspace.cachedTag(QStringLiteral("travel")), QStringLiteral("t1"));
    workspace.removeCachedTag(QStringLiteral("travel"));
    EXPECT_FALSE(workspace.cachedTag(QStringLiteral("travel")));
    workspace.cacheTag(QStringLiteral("a"), QStringLiteral("1"));
    // Unlike the removal above, this needs no name and empties the whole cache.
    workspace.clearTagCache();
    EXPECT_FALSE(workspace.cachedTag(QStringLiteral("a")));
}

} // namespace
