#include "Database/CoreData/context-helpers.h"
#include "support/library-database.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <sqlite3.h>

// Every opening looks for documents that an interrupted import left busy; in a library of
// 100,000 documents a search without an index reads the whole table before the window is
// ready, to find none.
TEST(DocumentIndex, TheOpeningsLookForBusyDocumentsInAnIndex)
{
    dbtest::LibraryDatabase db;
    db.insert(QStringLiteral("DocumentSchema"), QStringLiteral("doc-1"), {{"busy", true}});
    vqSaveAndHandleError(*db.main());
    sqlite3 *raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(db.storeUrl().toLocalFile().toUtf8().constData(), &raw,
                              SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt *plan = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw,
                                 "EXPLAIN QUERY PLAN SELECT Z_PK FROM BaseSchema WHERE Z_ENT = ? "
                                 "AND \"busy\" = 1",
                                 -1, &plan, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(raw);
    QStringList steps;
    while (sqlite3_step(plan) == SQLITE_ROW)
        steps.append(
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(plan, 3))));
    sqlite3_finalize(plan);
    sqlite3_close(raw);
    ASSERT_EQ(steps.size(), 1);
    EXPECT_TRUE(steps.front().contains(u"(busy=?")) << steps.front().toStdString();
}
