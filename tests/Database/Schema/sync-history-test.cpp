/*
 * Checks the sync history of a record, a map kept as JSON in syncHistory_ and reached through
 * syncHistory and setSyncHistory. Writing it this way notifies nobody, yet the change is still
 * saved with the record. Damaged data reads as empty with a warning, and a map that cannot be
 * written as JSON is refused. The last test covers the object id, which is given out only after
 * the first save.
 */
#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/document-schema.h"
#include "Libs/Extensions/json-writer.h"
#include "support/library-database.h"
#include "support/log-capture.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

class SyncHistory : public ::testing::Test
{
protected:
    std::shared_ptr<DocumentSchema> saved()
    {
        auto doc = std::dynamic_pointer_cast<DocumentSchema>(
            db.insert(QStringLiteral("DocumentSchema"), QStringLiteral("d")));
        // EXPECT and not ASSERT, because ASSERT can only be used in functions that return void.
        EXPECT_TRUE(vqSaveAndHandleError(*db.main()));
        return doc;
    }
    dbtest::LibraryDatabase db;
};

TEST_F(SyncHistory, WritesAreSilentAndReadBackEqual)
{
    const auto doc = saved();
    LogCapture log;
    EXPECT_TRUE(doc->syncHistory().isEmpty());

    int observed = 0;
    doc->addObserver(QStringLiteral("syncHistory_"), [&](const auto &) { ++observed; });
    int posted = 0;
    // Flushes the notice due for the insertion before the observer is added, so posted counts only
    // what the write causes.
    db.main()->processPendingChanges();
    const auto id = db.main()->addObjectsDidChangeObserver([&](const auto &) { ++posted; });

    const QVariantMap history {
        {QStringLiteral("title"),
         QVariantMap {{QStringLiteral("version"), 3}, {QStringLiteral("timestamp"), 1.5}}},
        {QStringLiteral("gross"), QVariantList {1, QStringLiteral("x")}},
    };
    doc->setSyncHistory(history);
    // Forces out any notice the write might have queued while the observer is still listening;
    // without this the zero would prove nothing.
    db.main()->processPendingChanges();
    db.main()->removeObserver(id);
    EXPECT_EQ(observed, 0);
    EXPECT_EQ(posted, 0);
    // Compared as JSON text, so a number that comes back in another numeric type makes no
    // difference.
    EXPECT_EQ(vqJSONString(doc->syncHistory()), vqJSONString(history));
    EXPECT_TRUE(log.lines().isEmpty());

    // Saved with the record all the same.
    ASSERT_TRUE(vqSaveAndHandleError(*db.main()));
    db.reopen();
    const auto stored = std::dynamic_pointer_cast<DocumentSchema>(
        db.recordWithUid(QStringLiteral("DocumentSchema"), QStringLiteral("d")));
    EXPECT_EQ(stored->syncHistory().value(QStringLiteral("title")).toMap().value("version"), 3);
}

TEST_F(SyncHistory, DamagedDataReadsEmptyWithAWarning)
{
    const auto doc = saved();
    const struct
    {
        const char *data;
        const char *warning;
    } table[] = {
        {"[1,2]", "syncHistory.get: expected [String: Any], got "},
        {"{broken", "Error syncHistory.get: "},
    };
    for (const auto &row : table) {
        // Writes the raw attribute directly, since setSyncHistory produces only well-formed
        // objects. The first row is valid JSON but not an object, which has its own warning.
        doc->setSyncHistory_(QByteArray(row.data));
        LogCapture log;
        EXPECT_TRUE(doc->syncHistory().isEmpty()) << row.data;
        const QStringList warnings = log.messages(VqLogLevel_warning);
        ASSERT_EQ(warnings.size(), 1) << row.data;
        EXPECT_TRUE(warnings[0].startsWith(QLatin1String(row.warning)))
            << warnings[0].toStdString();
    }
}

TEST_F(SyncHistory, AHistoryWithoutJsonFormIsRefusedAndTheOldOneStays)
{
    const auto doc = saved();
    doc->setSyncHistory({{QStringLiteral("a"), 1}});
    LogCapture log;
    // A date has no JSON form. The whole new map is dropped with one warning, and the bytes
    // written before stay as they were.
    doc->setSyncHistory({{QStringLiteral("when"), QDateTime::currentDateTimeUtc()}});
    EXPECT_EQ(log.messages(VqLogLevel_warning).size(), 1);
    EXPECT_EQ(doc->syncHistory_(), QByteArray(R"({"a":1})"));
}

TEST_F(SyncHistory, TheObjectIdIsKnownOnlyOnceSaved)
{
    // Inserted directly and not through saved(), because the state before the first save is what
    // matters here.
    const auto doc = std::dynamic_pointer_cast<DocumentSchema>(
        db.insert(QStringLiteral("DocumentSchema"), QStringLiteral("d")));
    EXPECT_FALSE(doc->vqObjectID());
    ASSERT_TRUE(vqSaveAndHandleError(*db.main()));
    ASSERT_TRUE(doc->vqObjectID());
    EXPECT_FALSE(doc->vqObjectID()->isTemporaryID());
    EXPECT_EQ(*doc->vqObjectID(), doc->objectID());
}

} // namespace
