/*
 * Runs the SQLite store against real files: migration to changed models, folded text copies,
 * damaged and foreign files, opening and removal, object ids, and reads during a save. Most tests
 * write a store with the test model, then open the same file through a new coordinator with
 * another model or other options. Results are read back through a context, or straight from the
 * file with the sqlite3 API where the columns themselves matter. A file can be open in only one
 * store at a time, so each store has to be closed before its file is opened again.
 */
#include "Platform/Store/persistent-store.h"
#include "Platform/Store/sqlite-store.h"
#include "Platform/Store/store-error.h"
#include "Platform/Store/text-folding.h"
#include "object-store-fixture.h"
#include "support/test-environment.h"

#include <QFile>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <sqlite3.h>

using namespace platform;
using storetest::request;

namespace {

const QVariantMap migrate
    = {{QLatin1String(store_options::migratePersistentStoresAutomatically), true},
       {QLatin1String(store_options::inferMappingModelAutomatically), true}};

QUrl freshStoreUrl()
{
    return QUrl::fromLocalFile(testenv::makeTempFolder(QStringLiteral("sqlite"))
                               + QStringLiteral("/db.sqlite"));
}

// Tries to open the URL with a new coordinator and returns the code of the StoreError. The model
// and the coordinator are built outside the try, so an error thrown there is not taken for a
// failed opening.
StoreError::Code openError(const ModelDescription &model, const QUrl &url,
                           const QVariantMap &options = migrate)
{
    auto coordinator
        = PersistentStoreCoordinator::create(ManagedObjectModel::fromDescription(model));
    try {
        coordinator->addPersistentStore(QString::fromLatin1(PersistentStore::sqliteType), url,
                                        options);
    } catch (const StoreError &error) {
        return error.code();
    }
    return StoreError::Code::io; // "opened": not a code these tests expect
}

// A store written with the test model, holding one document titled "old".
QUrl storeWithOneDocument()
{
    // Callers register the test classes first. The coordinator and context are local, and the
    // store has to close when they go, because the callers open the same file again and a file
    // still open is refused.
    const QUrl url = freshStoreUrl();
    auto coordinator = PersistentStoreCoordinator::create(storetest::testModel());
    coordinator->addPersistentStore(QString::fromLatin1(PersistentStore::sqliteType), url, migrate);
    auto context = ManagedObjectContext::create(ManagedObjectContext::ConcurrencyType::mainQueue);
    context->setPersistentStoreCoordinator(coordinator);
    context->insertNewObject(u"DocumentSchema")->setValue(u"title", QStringLiteral("old"));
    context->save();
    return url;
}

TEST(SqliteStore, MigratesByAddingAttributesAndEntities)
{
    storetest::registerTestClasses();
    const QUrl url = storeWithOneDocument();
    ModelDescription newer = storetest::testModelDescription();
    // The values 3 and "DE00" are what the row already stored must show after the migration.
    newer.entities[1].attributes.append(
        AttributeSpec {"pages", AttributeType::integer16, false, 3, false});
    newer.entities[1].attributes.append(
        AttributeSpec {"iban", AttributeType::text, true, "DE00", true});
    newer.entities.append(
        EntitySpec {"SourceSchema",
                    "BaseSchema",
                    {},
                    false,
                    {AttributeSpec {"folderPath", AttributeType::text, true, {}, false}},
                    {}});
    newer.entities.append(EntitySpec {
        "Other", {}, {}, false, {AttributeSpec {"x", AttributeType::bytes, true, {}, false}}, {}});

    auto coordinator
        = PersistentStoreCoordinator::create(ManagedObjectModel::fromDescription(newer));
    coordinator->addPersistentStore(QString::fromLatin1(PersistentStore::sqliteType), url, migrate);
    auto context = ManagedObjectContext::create(ManagedObjectContext::ConcurrencyType::mainQueue);
    context->setPersistentStoreCoordinator(coordinator);
    const auto docs = context->fetch(request("DocumentSchema"));
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0]->value(u"title"), QVariant(QStringLiteral("old")));
    EXPECT_EQ(docs[0]->value(u"pages"), QVariant(3)); // existing rows take the default
    EXPECT_EQ(docs[0]->value(u"iban"), QVariant(QStringLiteral("DE00")));
    context->insertNewObject(u"SourceSchema")->setValue(u"folderPath", QStringLiteral("/in"));
    context->insertNewObject(u"Other");
    context->save();
    // The row was inserted as a DocumentSchema, so a request for BaseSchema also covers the
    // entities below it.
    EXPECT_EQ(context->count(request("BaseSchema", "title == 'old'")), 1);
    EXPECT_EQ(context->count(request("SourceSchema", "folderPath == '/in'")), 1);
    EXPECT_EQ(context->count(request("Other")), 1);
}

// One change that migration cannot carry out. It is applied to a fresh copy of the test model's
// description, so the cases do not affect each other.
struct Incompatible
{
    const char *why;
    std::function<void(ModelDescription &)> change;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Incompatible. Without it a failing case would be shown as raw bytes.
void PrintTo(const Incompatible &c, std::ostream *os)
{
    *os << c.why;
}

class IncompatibleModels : public testing::TestWithParam<Incompatible>
{
};

TEST_P(IncompatibleModels, FailWithMigrationFailedAndLeaveTheFileAlone)
{
    storetest::registerTestClasses();
    const QUrl url = storeWithOneDocument();
    ModelDescription model = storetest::testModelDescription();
    GetParam().change(model);
    // openError passes the migration options by default, so the refusal comes from the changed
    // model and not from a missing permission.
    EXPECT_EQ(openError(model, url), StoreError::Code::migrationFailed) << GetParam().why;
    // Untouched: the old model still opens it and finds its data.
    auto coordinator = PersistentStoreCoordinator::create(storetest::testModel());
    coordinator->addPersistentStore(QString::fromLatin1(PersistentStore::sqliteType), url, migrate);
    auto context = ManagedObjectContext::create(ManagedObjectContext::ConcurrencyType::mainQueue);
    context->setPersistentStoreCoordinator(coordinator);
    EXPECT_EQ(context->count(request("DocumentSchema", "title == 'old'")), 1) << GetParam().why;
}

// The changes pick entities and attributes by position in testModelDescription, so reordering that
// model alters what they test. "type changed" needs an attribute 0 that is not text yet, and
// "optionality changed" an attribute 3 that is not optional yet; otherwise the model stays the
// same and opens.
INSTANTIATE_TEST_SUITE_P(
    Table, IncompatibleModels,
    testing::Values(
        Incompatible {
            "type changed",
            [](ModelDescription &m) { m.entities[1].attributes[0].type = AttributeType::text; }},
        Incompatible {"optionality changed",
                      [](ModelDescription &m) { m.entities[1].attributes[3].optional = true; }},
        Incompatible {"attribute removed",
                      [](ModelDescription &m) { m.entities[1].attributes.removeLast(); }},
        Incompatible {"entity removed", [](ModelDescription &m) { m.entities.removeLast(); }},
        Incompatible {"parent changed",
                      [](ModelDescription &m) { m.entities[3].parent.clear(); }}));

// Each document's title and content with their folded copies as the file holds them (an
// absent copy column reads as "absent").
QList<QStringList> foldedRows(const QUrl &url)
{
    // A separate read-only connection looks at the table itself, past the store's own queries, and
    // works while a coordinator still has the file open.
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(url.toLocalFile()).constData(), &db, SQLITE_OPEN_READONLY,
                    nullptr);
    QStringList columns;
    sqlite3_stmt *statement = nullptr;
    // The existing columns are looked up first because a SELECT that names a missing one would
    // fail to prepare. A literal 'absent' takes the place of such a column, so a row has four
    // fields in either case.
    sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info('BaseSchema')", -1, &statement,
                       nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW)
        columns.append(
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))));
    sqlite3_finalize(statement);
    QStringList select;
    for (const char *column : {"title", "Z_FOLD_title", "content", "Z_FOLD_content"})
        select.append(columns.contains(QLatin1String(column)) ? QString::fromLatin1(column)
                                                              : QStringLiteral("'absent'"));
    // Rows with neither text are left out, and the order by key gives the rows a fixed sequence
    // for the expected lists to follow.
    const QByteArray sql = QStringLiteral("SELECT %1 FROM BaseSchema WHERE content IS NOT NULL "
                                          "OR title IS NOT NULL ORDER BY Z_PK")
                               .arg(select.join(QStringLiteral(", ")))
                               .toUtf8();
    QList<QStringList> rows;
    sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        QStringList row;
        for (int n = 0; n < 4; ++n) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, n));
            // sqlite3_column_text returns a null pointer for SQL NULL but not for an empty text,
            // so the two stay distinct in the result.
            row.append(text ? QString::fromUtf8(text) : QStringLiteral("null"));
        }
        rows.append(row);
    }
    // Statements must be finalized before sqlite3_close, which otherwise returns SQLITE_BUSY and
    // leaves the connection open.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

// Texts marked folded keep a folded copy that every write updates, that a migration adds and
// fills for the rows already stored, and that [cd] searches read with the answers of the
// in-memory comparison.
TEST(SqliteStore, FoldedCopiesFollowTheModelAndEveryWrite)
{
    storetest::registerTestClasses();
    const QUrl url = storeWithOneDocument();
    ModelDescription folding = storetest::testModelDescription();
    folding.entities[0].attributes[1].folded = true; // BaseSchema.title
    for (AttributeSpec &a : folding.entities[1].attributes)
        a.folded = a.folded || a.name == u"content";
    const auto cd = TextFoldOption::caseInsensitive | TextFoldOption::diacriticInsensitive;
    // Builds rows in the column order of foldedRows, with "null" standing for SQL NULL. The pair
    // {"old", "null"} becomes {"old", "old", "null", "null"}.
    const auto expected = [&](const QList<std::pair<QString, QString>> &texts) {
        QList<QStringList> rows;
        for (const auto &[title, content] : texts) {
            const auto folded
                = [&](const QString &text) { return text == u"null" ? text : foldText(text, cd); };
            rows.append({title, folded(title), content, folded(content)});
        }
        return rows;
    };
    {
        auto coordinator
            = PersistentStoreCoordinator::create(ManagedObjectModel::fromDescription(folding));
        coordinator->addPersistentStore(QString::fromLatin1(PersistentStore::sqliteType), url,
                                        migrate);
        // Nothing has been saved through the new model yet, so the copy of "old" can only come
        // from opening the store.
        EXPECT_EQ(foldedRows(url), expected({{"old", "null"}})); // filled by the migration
        auto context
            = ManagedObjectContext::create(ManagedObjectContext::ConcurrencyType::mainQueue);
        context->setPersistentStoreCoordinator(coordinator);
        const auto old = context->fetch(request("DocumentSchema")).front();
        const auto added = context->insertNewObject(u"DocumentSchema");
        added->setValue(u"title", QString::fromUtf8("MÜLLER Straße"));
        added->setValue(u"content", QString::fromUtf8("Ça va"));
        // A tag has a title through BaseSchema too, so the copy must be kept for more than
        // documents.
        context->insertNewObject(u"TagSchema")->setValue(u"title", QString::fromUtf8("Ärger"));
        context->save();
        // The second save covers the three kinds of update: a text replaced, a text set for the
        // first time, and a text cleared, whose copy must become NULL with it.
        old->setValue(u"title", QString::fromUtf8("Größe"));
        old->setValue(u"content", QStringLiteral("x"));
        added->setValue(u"title", QVariant());
        context->save();
        EXPECT_EQ(foldedRows(url),
                  expected({{QString::fromUtf8("Größe"), "x"},
                            {"null", QString::fromUtf8("Ça va")},
                            {QString::fromUtf8("Ärger"), "null"}}));
        // 'GROSSE' finds "Größe" because folding turns ß into ss and drops the umlaut. The [c]
        // search for 'grö' keeps the umlaut, so the stored copy, which has lost it, cannot answer
        // that one.
        const std::pair<const char *, const char *> searches[]
            = {{"BaseSchema", "title CONTAINS[cd] 'GROSSE'"},
               {"DocumentSchema", "content BEGINSWITH[cd] 'ca'"},
               {"DocumentSchema", "title CONTAINS[cd] 'RÖ' OR content ==[cd] 'X'"},
               {"BaseSchema", "title CONTAINS[cd] 'arg'"},
               {"BaseSchema", "title CONTAINS[c] 'grö'"},
               {"BaseSchema", "title CONTAINS[cd] ''"}};
        for (const auto &[entity, search] : searches) {
            SCOPED_TRACE(search);
            const Predicate predicate = Predicate::fromFormat(QString::fromUtf8(search));
            std::int64_t inMemory = 0;
            // The fetch has no predicate, so evaluate decides on each record in memory. The
            // store's count for the same search must agree.
            for (const auto &record : context->fetch(request(entity)))
                inMemory += predicate.evaluate(*record) ? 1 : 0;
            EXPECT_EQ(context->count(request(entity, QString::fromUtf8(search))), inMemory);
            // Two counts of zero would agree without proving anything, so each search has to find
            // something.
            EXPECT_GT(inMemory, 0);
        }
        // Closes the file, so that the opening with the unmarked model below is not refused as a
        // second one.
        coordinator->removePersistentStore(coordinator->persistentStores().front());
    }
    // Without the mark the copies go.
    auto coordinator = PersistentStoreCoordinator::create(storetest::testModel());
    coordinator->addPersistentStore(QString::fromLatin1(PersistentStore::sqliteType), url, migrate);
    // "absent" rather than "null" shows that the copy columns themselves are gone, while title and
    // content keep their values. value(0) gives an empty list if there are no rows, so the check
    // fails instead of reading out of range.
    EXPECT_EQ(foldedRows(url).value(0),
              (QStringList {QString::fromUtf8("Größe"), "absent", "x", "absent"}));
}

TEST(SqliteStore, MigrationNeedsTheOptions)
{
    storetest::registerTestClasses();
    const QUrl url = storeWithOneDocument();
    ModelDescription newer = storetest::testModelDescription();
    newer.entities[1].attributes.append(
        AttributeSpec {"pages", AttributeType::integer16, false, {}, false});
    EXPECT_EQ(openError(newer, url, {}), StoreError::Code::migrationFailed);
}

TEST(SqliteStore, DamagedFilesAreProblemsWithStoreOtherFilesAreNotStores)
{
    storetest::registerTestClasses();
    const QUrl garbage = freshStoreUrl();
    {
        QFile file(garbage.toLocalFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // An SQLite file starts with a fixed header text, so a file of x bytes is not recognised
        // as a database at all.
        file.write(QByteArray(8192, 'x'));
    }
    EXPECT_EQ(openError(storetest::testModelDescription(), garbage),
              StoreError::Code::problemsWithStore);

    // A store whose pages were overwritten after the header: damage found while reading.
    const QUrl damaged = storeWithOneDocument();
    {
        QFile file(damaged.toLocalFile());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const qint64 size = file.size();
        ASSERT_GT(size, 8192);
        // The first 4096 bytes stay, and with them the 100-byte SQLite header, so the file still
        // looks like a database. The size check above makes sure that more than 4096 bytes are
        // overwritten.
        file.seek(4096);
        file.write(QByteArray(int(size - 4096), '\xA5'));
    }
    // A write-ahead log left behind could hold intact copies of the overwritten pages, and SQLite
    // would read those instead of the damage.
    QFile::remove(damaged.toLocalFile() + QStringLiteral("-wal"));
    QFile::remove(damaged.toLocalFile() + QStringLiteral("-shm"));
    EXPECT_EQ(openError(storetest::testModelDescription(), damaged),
              StoreError::Code::problemsWithStore);

    // A sound SQLite file of another program is no store of ours: not damage, not adopted.
    const QUrl foreign = freshStoreUrl();
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(foreign.toLocalFile()).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t (x); INSERT INTO t VALUES (1);", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    // The migration options are given here too, yet the file is refused: a database without this
    // store's own data is not turned into a store.
    EXPECT_EQ(openError(storetest::testModelDescription(), foreign),
              StoreError::Code::migrationFailed);
}

TEST(SqliteStore, StoresAreOpenedOnceAndRemovedCleanly)
{
    storetest::ObjectStoreFixture store;
    // The fixture still has this file open. openError uses a coordinator of its own, so the
    // refusal reaches beyond a single coordinator.
    EXPECT_EQ(openError(storetest::testModelDescription(), store.storeUrl()),
              StoreError::Code::storeOpenFailed);
    EXPECT_EQ(openError(storetest::testModelDescription(),
                        QUrl(QStringLiteral("https://example.com/db"))),
              StoreError::Code::storeOpenFailed);
    // EXPECT_THROW could check only the type of the error, so the code is read in a catch. FAIL()
    // ends the test if nothing was thrown.
    try {
        store.coordinator()->addPersistentStore(QStringLiteral("XML"), freshStoreUrl());
        FAIL();
    } catch (const StoreError &error) {
        EXPECT_EQ(error.code(), StoreError::Code::unsupportedStoreType);
    }

    const auto stores = store.coordinator()->persistentStores();
    ASSERT_EQ(stores.size(), 1u);
    EXPECT_EQ(stores[0]->url(), store.storeUrl());
    EXPECT_EQ(stores[0]->type(), QLatin1String(PersistentStore::sqliteType));
    EXPECT_EQ(store.coordinator()->persistentStoreForURL(store.storeUrl()), stores[0]);
    // The local list still refers to the store when its file is opened again below, so the removal
    // itself has to close it.
    store.coordinator()->removePersistentStore(stores[0]);
    EXPECT_TRUE(store.coordinator()->persistentStores().empty());
    try {
        // Without a store a fetch throws; an empty result would look like a store with no
        // documents.
        store.main()->fetch(request("DocumentSchema"));
        FAIL();
    } catch (const StoreError &error) {
        EXPECT_EQ(error.code(), StoreError::Code::noPersistentStore);
    }
    // Removed means closed: the file can be opened again.
    store.coordinator()->addPersistentStore(QString::fromLatin1(PersistentStore::sqliteType),
                                            store.storeUrl(), migrate);
    EXPECT_EQ(store.main()->count(request("DocumentSchema")), 0);
}

TEST(SqliteStore, ObjectIdsRoundTripThroughTheirUri)
{
    storetest::ObjectStoreFixture store;
    const ManagedObjectPtr doc = store.main()->insertNewObject(u"DocumentSchema");
    const QUrl temporary = doc->objectID().uriRepresentation();
    EXPECT_TRUE(temporary.path().contains("/t"));
    store.main()->save();
    // Saving replaces the temporary id with a permanent one, so the id is read again here. The
    // coordinator still resolves the temporary URI taken before the save, and to the permanent id.
    const ManagedObjectID id = doc->objectID();
    EXPECT_EQ(id,
              store.coordinator()->managedObjectIDForURIRepresentation(temporary)); // same record
    const QUrl uri = id.uriRepresentation();
    EXPECT_EQ(uri.scheme(), "x-folvara");
    const ManagedObjectID back = store.coordinator()->managedObjectIDForURIRepresentation(uri);
    EXPECT_EQ(back, id);
    // Equal ids must have equal hashes, or a lookup in a QHash or QSet would miss an id rebuilt
    // from its URI.
    EXPECT_EQ(qHash(back), qHash(id));
    EXPECT_FALSE(back.isTemporaryID());
    // The context hands back the very object it already holds for this record, not a second one.
    EXPECT_EQ(store.main()->objectWithID(back), doc);
    // An unknown store, an unknown entity, another scheme or a malformed record part gives a null
    // id, not an exception.
    for (const char *bad : {"x-folvara://nowhere/DocumentSchema/p1", "x-folvara://a/Nope/p1",
                            "https://a/b", "x-folvara://a/DocumentSchema/q1"})
        EXPECT_TRUE(store.coordinator()
                        ->managedObjectIDForURIRepresentation(QUrl(QString::fromLatin1(bad)))
                        .isNull())
            << bad;
}

} // namespace

namespace {

// Holds the saves that reach the store's commit until released, or until `limit` has passed
// (so that a read that waits for the save cannot hang the test).
struct SaveHold
{
    static constexpr std::chrono::seconds limit {10};
    // Guards the three flags below. The one condition variable serves both directions: the save
    // announces that it is held, and the test announces the release.
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool released = false;
    // Set when the limit passed without a release, which is how the test learns that a read had
    // been waiting for the save.
    bool outwaited = false;

    // hold() takes no arguments, so it reaches the test's SaveHold through this pointer, which
    // must be set before the hook is installed.
    static SaveHold *current;
    static void hold()
    {
        SaveHold &self = *current;
        std::unique_lock lock(self.mutex);
        self.held = true;
        self.changed.notify_all();
        // The wait gives up the mutex, so the test can lock it to look at the flags. The condition
        // is checked before waiting and after each wakeup, so neither an early release nor a
        // spurious wakeup is misread.
        if (!self.changed.wait_for(lock, limit, [&] { return self.released; }))
            self.outwaited = true;
    }
};
SaveHold *SaveHold::current = nullptr;

} // namespace

// The first document is saved before the hook is set, so that save runs through. The second is
// saved on the importer's private queue and stops in the hook, while the test's own thread reads
// through the main context, releases the save and reads again.
TEST(SqliteStore, ReadsAnswerBesideASaveHeldOpenAndSeeItOnceCommitted)
{
    storetest::ObjectStoreFixture store;
    store.main()->insertNewObject(u"DocumentSchema")->setValue(u"title", QStringLiteral("saved"));
    store.main()->save();

    SaveHold hold;
    SaveHold::current = &hold;
    SqliteStore::setSaveHookForTesting(&SaveHold::hold);
    auto importer = store.makeRoot(ManagedObjectContext::ConcurrencyType::privateQueue);
    std::atomic<bool> saved = false;
    importer->perform([&] {
        importer->insertNewObject(u"DocumentSchema")
            ->setValue(u"title", QStringLiteral("importing"));
        importer->save();
        saved = true;
    });
    {
        std::unique_lock lock(hold.mutex);
        // The reads below prove something only once the save has reached the hook, so the test
        // waits for that, and stops if it never happens.
        ASSERT_TRUE(hold.changed.wait_for(lock, SaveHold::limit, [&] { return hold.held; }));
    }
    // The held save is already inside hold(), so taking the hook away does not free it; it only
    // keeps later saves from stopping there.
    SqliteStore::setSaveHookForTesting(nullptr);

    // The window's reads while the import's transaction is open: the last committed state.
    EXPECT_EQ(store.main()->count(request("DocumentSchema")), 1);
    EXPECT_EQ(store.main()->fetch(request("DocumentSchema", "title == %@", {"importing"})).size(),
              0u);
    {
        std::lock_guard lock(hold.mutex);
        // Checked before the release: a read blocked by the save would have returned only after
        // the ten seconds ran out, with this flag set.
        EXPECT_FALSE(hold.outwaited);
        hold.released = true;
        hold.changed.notify_all();
    }
    // The flag is set on the importer's queue after save() returns, hence the atomic; reading
    // sooner could still find the old state.
    ASSERT_TRUE(storetest::waitUntil([&] { return saved.load(); }));
    // A read after the save returned sees it.
    EXPECT_EQ(store.main()->count(request("DocumentSchema", "title == %@", {"importing"})), 1);
    // The SaveHold is a local of this test, so the static pointer is cleared before the object
    // goes. The save has returned by now and no longer uses it.
    SaveHold::current = nullptr;
}
