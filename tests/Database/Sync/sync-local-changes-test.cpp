/*
 * Checks how saves on a database's main context become numbered, hash-chained transactions in a
 * sync library. The fixture opens a temporary library and lets its sync manager observe the
 * context; a test then edits records, saves, and reads back the transaction, the record's version
 * history, the notifications or the log. Storing happens on the manager's write queue after the
 * save has returned, so the fixture's readers wait for that queue first. Tests that suspend the
 * queue must read the storage or the status directly instead. Further tests cover encryption,
 * remote changes, closing and failed writes.
 */
#include "Database/Assets/asset-content.h"
#include "Database/Assets/asset-url.h"
#include "Database/CoreData/qk-private-managed-object-context.h"
#include "Database/Schema/contact-schema.h"
#include "Database/Schema/document-schema.h"
#include "Database/Sync/sync-state-files.h"
#include "Database/Sync/unwritten-journal.h"
#include "Database/Verify/library-verify.h"
#include "Libs/Extensions/checksum-text.h"
#include "Libs/Extensions/dates.h"
#include "Libs/Extensions/json-value.h"
#include "Libs/Extensions/main-thread.h"
#include "Libs/Extensions/notification-names.h"
#include "Platform/Foundation/notification-center.h"
#include "Platform/Foundation/qeb-log.h"
#include "Settings/UserDefaults/device-id.h"
#include "support/library-database.h"
#include "support/log-capture.h"
#include "support/test-environment.h"
#include "sync-test-library.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace NotificationName;

namespace {

// Records the notifications of some names with their objects.
class Notifications
{
public:
    // The callbacks capture this, so the object has to stay where it was built, and the destructor
    // must remove the observers before the list they append to is gone. Recording starts here: a
    // test creates the object after its setup saves to leave their notifications out.
    explicit Notifications(const QStringList &names)
    {
        for (const QString &name : names) {
            m_tokens.push_back(platform::NotificationCenter::defaultCenter().addObserver(
                name, nullptr, {}, [this](const platform::Notification &n) {
                    // A notification without an object in its user info is recorded with an
                    // invalid QVariant.
                    m_posted.append({n.name, n.userInfo.value(objectKey)});
                }));
        }
    }
    ~Notifications()
    {
        for (const auto &token : m_tokens)
            platform::NotificationCenter::defaultCenter().removeObserver(token);
    }
    QList<std::pair<QString, QVariant>> posted() const { return m_posted; }
    QStringList names() const
    {
        // Keeps the order of posting and any repeats, so a test can compare the exact sequence.
        QStringList result;
        for (const auto &[name, object] : m_posted)
            result.append(name);
        return result;
    }

private:
    std::vector<platform::NotificationCenter::ObserverToken> m_tokens;
    QList<std::pair<QString, QVariant>> m_posted;
};

QStringList sortedKeys(const QVariantMap &map)
{
    QStringList keys = map.keys();
    keys.sort();
    return keys;
}

// An open library whose main context is observed by its sync manager.
class LocalChanges : public ::testing::Test
{
protected:
    void SetUp() override { open(); }
    void TearDown() override { library->close(); }

    // SetUp has already opened a plain library, so a test that needs a password calls this again:
    // the first library is closed and a new one in a fresh folder takes its place. The database
    // stays the same, and its main context is then observed by the new manager.
    void open(std::optional<QString> password = {})
    {
        if (library)
            library->close();
        library = SyncTestLibrary::create(testenv::makeTempFolder(), password);
        manager = library->open();
        manager->attachChangeObserver(db.main());
    }

    QString client() const { return manager->config().localClientId; }
    // A save returns before its transaction is stored: what the tests read of the writing
    // follows every write queued so far.
    qint64 localIndex() const
    {
        manager->waitForWrites();
        return manager->statusStorage().value().localIndex;
    }

    // The change lines of this client's transaction.
    QVariantList lines(qint64 index)
    {
        // Must not be called while the writer is held, because it waits for the queue. A
        // transaction that does not exist gives an empty list, from which change() makes an empty
        // map.
        manager->waitForWrites();
        const auto transaction = library->transaction(client(), index);
        return transaction ? transaction->lines : QVariantList();
    }
    QVariantMap change(qint64 index) { return lines(index).value(0).toMap(); }

    // Saves at once and waits, so each call is a transaction of its own. In a new library the
    // first call writes transaction 0 and leaves localIndex at 1, which is why the tests find
    // their first edit in change(1).
    std::shared_ptr<ContactSchema> insertContact(const QString &uid)
    {
        auto contact = std::dynamic_pointer_cast<ContactSchema>(
            db.insert(QStringLiteral("ContactSchema"), uid, {{"title", "Acme"}}));
        db.main()->save();
        manager->waitForWrites();
        return contact;
    }
    std::shared_ptr<DocumentSchema> insertDocument(const QString &uid,
                                                   const QVariantMap &values = {})
    {
        auto document = std::dynamic_pointer_cast<DocumentSchema>(
            db.insert(QStringLiteral("DocumentSchema"), uid, values));
        db.main()->save();
        manager->waitForWrites();
        return document;
    }

    // Members are destroyed in reverse order, so the references to the manager and the library are
    // dropped before the database whose context is observed.
    dbtest::LibraryDatabase db;
    std::shared_ptr<SyncTestLibrary> library;
    std::shared_ptr<VqSyncManager> manager;
};

} // namespace

TEST_F(LocalChanges, AContactTitleEditIsOneTransactionOfExactlyItsChange)
{
    const auto contact = insertContact(QStringLiteral("c1"));
    ASSERT_EQ(localIndex(), 1);
    // The version before the edit; the edit has to raise it by exactly one, in the transaction, on
    // the record and in its history alike.
    const qint64 before = contact->syncTime_();

    // Started after the insert, so that only the edit's own messages and notifications are
    // captured.
    LogCapture log;
    Notifications notes({vqShouldUpdateTreeCell, vqDidUpdateRecords});
    contact->setTitle(QStringLiteral("Acme Ltd"));
    db.main()->save();

    ASSERT_EQ(localIndex(), 2);
    ASSERT_EQ(lines(1).size(), 1);
    const QVariantMap written = change(1);
    // One changed attribute travels with three keys that identify the record, its kind and its
    // version; unchanged attributes stay out.
    EXPECT_EQ(sortedKeys(written), QStringList({"_id", "_type", "_v", "title"}));
    EXPECT_EQ(written.value("_id"), "c1");
    EXPECT_EQ(written.value("_type"), "contact");
    EXPECT_EQ(written.value("_v").toLongLong(), before + 1);
    EXPECT_EQ(written.value("title"), "Acme Ltd");
    EXPECT_EQ(contact->syncTime_(), before + 1);
    EXPECT_EQ(contact->syncHistory().value("title").toLongLong(), before + 1);
    EXPECT_TRUE(notes.posted().contains(std::pair {vqShouldUpdateTreeCell, QVariant("c1")}));
    EXPECT_EQ(log.messages(VqLogLevel_user), QStringList({"Synced 1 change"}));
}

TEST_F(LocalChanges, TransactionsAreChainedFromTheInfoFileAndVerify)
{
    insertContact(QStringLiteral("c1"));
    insertContact(QStringLiteral("c2"));
    // Read from the storage rather than through the fixture, because the checksum of the stored
    // transaction is needed as well as its content.
    const auto first = library->storage()->readTransaction(client(), 0);
    const auto second = library->transaction(client(), 1);
    ASSERT_TRUE(first && second);
    const auto header = transactionParse(first->content).header;
    // The first header alone names the device; the second one below has no did.
    EXPECT_EQ(header.did, vqDeviceId());
    // The chain needs a starting point: transaction 0 has no predecessor, so its p is the checksum
    // of info.json, while transaction 1 carries the checksum of transaction 0.
    EXPECT_EQ(header.p, library->storage()->checksum({QStringLiteral("info.json")}));
    EXPECT_FALSE(second->header.did.has_value());
    EXPECT_EQ(second->header.p, first->checksum);
    EXPECT_TRUE(QFile::exists(library->folder() + "/transactions/" + client() + "/1/1.dat"));

    const SyncStatus status = manager->statusStorage().value();
    // The status keeps the checksum of the last stored transaction, which is what the next header
    // will need as its p.
    EXPECT_EQ(status.localPreviousHash, library->storage()->readTransaction(client(), 1)->checksum);
    EXPECT_EQ(status.clientToDeviceId->value(client()), vqDeviceId());
    // The history goes from record to client to transaction numbers: c2 was the second insert, so
    // its list holds just 1.
    EXPECT_EQ(status.entryTransactionHistory->value("c2").value(client()), QList<qint64>({1}));

    // Two records of one save are one transaction of two changes.
    LogCapture log;
    // Inserted through the database directly, since insertContact() would save after each record
    // and make two transactions.
    db.insert(QStringLiteral("ContactSchema"), QStringLiteral("c3"));
    db.insert(QStringLiteral("ContactSchema"), QStringLiteral("c4"));
    db.main()->save();
    EXPECT_EQ(lines(2).size(), 2);
    EXPECT_EQ(log.messages(VqLogLevel_user), QStringList({"Synced 2 changes"}));

    LibraryVerificationResult result;
    verifyTransactions(*library->storage(), result);
    // Transactions 0 and 1 from the two contacts and 2 from the shared save.
    EXPECT_EQ(result.transactionsChecked, 3);
    EXPECT_EQ(result.transactionErrors + result.hashMismatches, 0);
}

TEST_F(LocalChanges, AnEncryptedLibraryChainsTheSealedBytes)
{
    open(QStringLiteral("secret"));
    insertContact(QStringLiteral("c1"));
    const auto stored = library->storage()->readTransaction(client(), 0);
    ASSERT_TRUE(stored);
    const QString previous = *manager->statusStorage().value().localPreviousHash;
    EXPECT_EQ(previous, stored->checksum);
    // The checksum is taken over the bytes as they are stored. Hashing the content that
    // readTransaction() returns gives another value, so a chain built from that content would not
    // verify.
    EXPECT_NE(previous, dataChecksumText(stored->content));
    LibraryVerificationResult result;
    verifyTransactions(*library->storage(), result);
    EXPECT_EQ(result.transactionsChecked, 1);
    EXPECT_EQ(result.transactionErrors + result.hashMismatches, 0);
}

// An encrypted library keeps its folder unreadable; the log, which "attach logs" sends to
// support, must not hold what the folder hides: the edit is named by record, kind and keys.
TEST_F(LocalChanges, AnEncryptedLibrarysEditsLeaveNoneOfTheirTextsInTheLogFiles)
{
    open(QStringLiteral("secret"));
    // Each text goes into a different attribute, among them a decimal amount, so that a value
    // logged through any of these kinds would be found.
    const QStringList secrets {"Rent Lindenstrasse 12", "Pay before the audit",
                               "DE02120300000000202051", "4321.98", "Landlord Quibble"};
    platform::QebLog &files = platform::QebLog::sharedObject();
    const auto document = insertDocument(
        QStringLiteral("d-secret"),
        {{"title", secrets[0]},
         {"notes", secrets[1]},
         {"iban", secrets[2]},
         {"gross",
          QVariant::fromValue(*platform::Decimal::fromString(std::string_view("4321.98")))}});
    // The contact's new title is left unsaved here and goes out with the document's edits in the
    // save below.
    insertContact(QStringLiteral("c-secret"))->setTitle(secrets[4]);
    // The new title and notes still contain the original texts, so one search per secret covers
    // the values before and after the edit.
    document->setTitle(secrets[0] + QStringLiteral(" (March)"));
    document->setNotes(secrets[1] + QStringLiteral("!"));
    db.main()->save();
    // Lines still held in memory would be missing from the files read next.
    files.flush();

    QString logged;
    // Both files are read because the log may have moved on to a new file during the test.
    for (const QString &path : {files.currentLogFilePath(), files.previousLogFilePath()}) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            logged += QString::fromUtf8(file.readAll());
    }
    // Without this an unreadable or empty log would pass the search for secrets with nothing
    // searched.
    ASSERT_FALSE(logged.isEmpty()) << files.currentLogFilePath().toStdString();
    // The line is there, and says which keys of which record changed.
    EXPECT_TRUE(logged.contains(QStringLiteral("Changed object: d-secret doc keys: ")))
        << logged.right(2000).toStdString();
    // The pattern stays within one line, so notes has to be among the keys of this very record and
    // not of a later message.
    EXPECT_TRUE(logged.contains(QRegularExpression(
        QStringLiteral("Changed object: d-secret doc keys: [^\n]*\\bnotes\\b"))));
    for (const QString &secret : secrets)
        EXPECT_FALSE(logged.contains(secret)) << secret.toStdString();
}

TEST_F(LocalChanges, BookkeepingAttributesWriteNothingButStillNotify)
{
    const auto document = insertDocument(QStringLiteral("d1"));
    const struct
    {
        const char *key;
        QVariant value;
    } cases[] = {
        {"dateUpdated", QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC)},
        {"busy", true},
        {"statusCode", qint64(3)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        // Taken anew for each case, so that a transaction written by one attribute is not blamed
        // on the next.
        const qint64 index = localIndex();
        Notifications notes({vqDidUpdateRecords});
        document->setValue(QString::fromLatin1(c.key), c.value);
        db.main()->save();
        EXPECT_EQ(localIndex(), index);
        // The notification carries a list of record ids, here the one document, even though
        // nothing is written for sync.
        EXPECT_EQ(notes.posted().value(0),
                  (std::pair {vqDidUpdateRecords, QVariant(QStringList {"d1"})}));
    }
}

TEST_F(LocalChanges, ValuesAreWrittenInTheirTransactionForms)
{
    const QDateTime created = QDateTime::fromSecsSinceEpoch(1'700'000'123, Qt::UTC);
    const auto document = insertDocument(
        QStringLiteral("d1"), {{"dateCreated", created}, {"title", "Invoice"}, {"notes", "n"}});
    const QVariantMap inserted = change(0);
    // The creation date travels under the key created, as seconds since 1970; the attribute's own
    // name must not appear.
    EXPECT_EQ(inserted.value("created").toDouble(), 1'700'000'123.0);
    EXPECT_FALSE(inserted.contains("dateCreated"));
    EXPECT_FALSE(inserted.contains("updated"));
    EXPECT_FALSE(inserted.contains("uid"));

    const QDateTime day = QDateTime(QDate(2024, 3, 5), QTime(10, 0));
    document->setDate(day);
    // A cleared value has to be written as an explicit null. Leaving the key out would look the
    // same as an unchanged attribute.
    document->setNotes(std::nullopt);
    document->setArchived(true);
    db.main()->save();
    const QVariantMap edited = change(1);
    // The archived flag travels as hide, and the title set at the insert is not repeated.
    EXPECT_EQ(sortedKeys(edited), QStringList({"_id", "_type", "_v", "date", "hide", "notes"}));
    EXPECT_EQ(edited.value("date").toLongLong(), vqDayNumber(day));
    // The kind is checked because a missing key and a null would be hard to tell apart by the
    // value alone.
    EXPECT_EQ(vqJSONKindOf(edited.value("notes")), VqJSONKind::null);
    EXPECT_EQ(edited.value("hide"), true);
    EXPECT_EQ(edited.value("_type"), "doc");
}

TEST_F(LocalChanges, FieldVersionsAreKeptUnderTheKeysTheReadingSideCompares)
{
    const auto document = insertDocument(QStringLiteral("d1"), {{"tagsJson", R"({"t1":true})"}});
    document->setTagsJson(QStringLiteral(R"({"t1":true,"t2":true})"));
    document->setArchived(true);
    db.main()->save();
    const qint64 version = document->syncTime_();
    const QVariantMap added = change(1);
    // Only the new tag travels.
    EXPECT_EQ(added.value("tags").toMap(), QVariantMap({{"t2", true}}));
    const QVariantMap history = document->syncHistory();
    // The history uses the attribute names, tagsJson and archived, where the transaction says tags
    // and hide. Tags are versioned one by one, with the tag's name after a dot.
    EXPECT_EQ(history.value("tagsJson.t2").toLongLong(), version);
    EXPECT_EQ(history.value("archived").toLongLong(), version);
    EXPECT_FALSE(history.contains("tags"));
    EXPECT_FALSE(history.contains("hide"));

    // Dropping t1 is sent as t1 with null. Only t1 gets the new version: if t2 was added at
    // version 5, it stays at 5 while t1 moves to 6.
    document->setTagsJson(QStringLiteral(R"({"t2":true})"));
    db.main()->save();
    const QVariantMap removed = change(2).value("tags").toMap();
    ASSERT_TRUE(removed.contains("t1"));
    EXPECT_EQ(vqJSONKindOf(removed.value("t1")), VqJSONKind::null);
    EXPECT_EQ(document->syncHistory().value("tagsJson.t1").toLongLong(), version + 1);
    EXPECT_EQ(document->syncHistory().value("tagsJson.t2").toLongLong(), version);
}

TEST_F(LocalChanges, AHardDeleteWritesFourKeysAndRaisesTheCachedVersion)
{
    const auto contact = insertContact(QStringLiteral("c1"));
    // Read before the delete, as the record is gone afterwards and the expected version is counted
    // from this one.
    const qint64 version = contact->syncTime_();
    db.main()->deleteObject(contact);
    db.main()->save();
    const QVariantMap written = change(1);
    EXPECT_EQ(written,
              QVariantMap(
                  {{"_id", "c1"}, {"_v", version + 1}, {"_type", "contact"}, {"_deleted", true}}));
    // With the record deleted, its version and the time of its deletion are looked up in the
    // history cache, which must already hold the version that was written.
    const auto cached = manager->historyCache().cached(QStringLiteral("c1"));
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->version, version + 1);
    EXPECT_EQ(cached->history.value("deleted_").toLongLong(), version + 1);
}

TEST_F(LocalChanges, SoftDeleteAndRestoreKeepTheDuplicateCacheInStep)
{
    const QByteArray bytes("a stored file");
    // The asset address is made from the same bytes that findDuplicate() is given, which is how
    // the cache can match the file to d1.
    const QString asset = assetUrlFromAssetContent(assetContentForData(bytes), client(), 0);
    const auto document = insertDocument(QStringLiteral("d1"), {{"asset", asset}});
    DuplicateCache &duplicates = *library->duplicatesCache();
    EXPECT_EQ(duplicates.findDuplicate(bytes), "d1");

    Notifications notes(
        {vqShouldUpdateTree, vqShouldUpdateView, vqShouldUpdateBadge, vqShouldCheckDocumentCount});
    document->setVqIsDeleted(true);
    db.main()->save();
    const QVariantMap written = change(1);
    EXPECT_EQ(written.value("_deleted"), true);
    // Setting the one deleted flag also writes hide, so the transaction carries both keys.
    EXPECT_EQ(written.value("hide"), true);
    EXPECT_EQ(document->syncHistory().value("deleted_").toLongLong(), document->syncTime_());
    // This is the order of posting, which differs from the order in which the names were
    // registered.
    EXPECT_EQ(notes.names(),
              QStringList({vqShouldUpdateTree, vqShouldUpdateBadge, vqShouldCheckDocumentCount,
                           vqShouldUpdateView}));
    // A deleted document must not be offered as a duplicate when the same file is added again; the
    // restore below puts it back.
    EXPECT_EQ(duplicates.count(), 0);

    document->setVqIsDeleted(false);
    db.main()->save();
    EXPECT_EQ(change(2).value("_deleted"), false);
    EXPECT_EQ(duplicates.findDuplicate(bytes), "d1");
}

TEST_F(LocalChanges, TwoQuickEditsAreTwoTransactionsInOrder)
{
    const auto contact = insertContact(QStringLiteral("c1"));
    const qint64 version = contact->syncTime_();
    contact->setTitle(QStringLiteral("one"));
    // Closes the first edit before the second one replaces its value, so that "one" gets a
    // transaction and a version of its own.
    db.main()->processPendingChanges();
    contact->setTitle(QStringLiteral("two"));
    db.main()->save();
    EXPECT_EQ(change(1).value("_v").toLongLong(), version + 1);
    EXPECT_EQ(change(1).value("title"), "one");
    EXPECT_EQ(change(2).value("_v").toLongLong(), version + 2);
    EXPECT_EQ(change(2).value("title"), "two");
}

namespace {

// Holds the sync manager's writer from now until release(), or until a bound that only a
// save that waits for the writer (and so would never return) reaches.
class HeldWriter
{
public:
    // The queue is suspended before the constructor returns, so saves made afterwards find the
    // writer held. The thread starts in the constructor's body, when the lock, the condition and
    // the flag it uses already exist.
    explicit HeldWriter(VqSyncManager &manager) : m_manager(manager)
    {
        m_manager.writeQueue().setSuspended(true);
        m_bound = std::thread([this] {
            std::unique_lock lock(m_lock);
            // The condition is tested before waiting, so a release() that comes before the thread
            // gets here is not lost. After 20 seconds the writer resumes anyway, and a test that
            // hung would go on and fail its checks.
            m_released.wait_for(lock, std::chrono::seconds(20), [this] { return m_done; });
            m_manager.writeQueue().setSuspended(false);
        });
    }
    ~HeldWriter() { release(); }
    // When this returns the queue is running again, because the thread that resumes it has been
    // joined.
    void release()
    {
        {
            // The lock is held for the flag alone. Keeping it through the join would deadlock,
            // since the thread needs it to leave its wait.
            std::lock_guard lock(m_lock);
            m_done = true;
        }
        m_released.notify_all();
        // A test may release early and the destructor then calls this again; the second call finds
        // nothing to join.
        if (m_bound.joinable())
            m_bound.join();
    }

private:
    VqSyncManager &m_manager;
    std::mutex m_lock;
    std::condition_variable m_released;
    bool m_done = false; // guarded by m_lock
    std::thread m_bound;
};

} // namespace

// A save returns once its changes are in the database and the unwritten-changes file; the
// transaction follows from the writer, in the order of the saves, whether the main context
// saved for itself or for a worker's private context.
TEST_F(LocalChanges, SavesReturnWhileTheWriterIsHeldAndTheirTransactionsFollowInOrder)
{
    insertContact(QStringLiteral("c0"));
    ASSERT_EQ(localIndex(), 1);
    // The unwritten-changes file lies in the library's local folder and not among its
    // transactions.
    const QString journal = localLocationFolderUrl(library->workspaceId(), *library->fileURL())
                                .resolved(QUrl(syncUnwrittenFileName()))
                                .toLocalFile();
    // Asks the storage directly: the fixture's localIndex() and lines() wait for the writer, which
    // is being held.
    const auto stored = [&](qint64 index) {
        return library->storage()->readTransaction(client(), index).has_value();
    };
    HeldWriter held(*manager);

    std::atomic<bool> saved {false};
    std::thread worker([&] {
        const auto context = vqCreatePrivateContext(db.main());
        context->performAndWait([&] {
            vqInsertRecord<ContactSchema>(*context, QStringLiteral("w1"), QStringLiteral("Worker"));
        });
        saved = context->vqSaveToParent();
    });
    // The main thread keeps handling events while it waits; a bare join would stop them while the
    // worker saves into the main context.
    ASSERT_TRUE(vqWaitWithEventLoop([&] { return bool(saved); }, std::chrono::seconds(30)));
    worker.join();
    vqGetRecord<ContactSchema>(db.main().get(), QStringLiteral("c0"))
        ->setTitle(QStringLiteral("Main"));
    db.main()->save();

    // Both saves returned while the writer was held: nothing of them is stored yet, and the
    // file holds both, numbered from the next transaction.
    EXPECT_EQ(manager->unwrittenBatchCount(), 2);
    EXPECT_FALSE(stored(1));
    const auto kept = VqUnwrittenJournal::read(journal);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->clientId, client());
    // Transaction 0 was the insert of c0, so the two batches are to become transactions 1 and 2.
    EXPECT_EQ(kept->firstIndex, 1);
    ASSERT_EQ(kept->batches.size(), 2);
    EXPECT_EQ(kept->batches[0].changes.value(0).toMap().value("_id"), "w1");
    EXPECT_EQ(kept->batches[1].changes.value(0).toMap().value("title"), "Main");

    held.release();
    // This waits for the released writer: one transaction from before and two from the file make
    // 3.
    EXPECT_EQ(localIndex(), 3);
    EXPECT_EQ(change(1).value("_id"), "w1");
    EXPECT_EQ(change(2).value("_id"), "c0");
    EXPECT_EQ(change(2).value("title"), "Main");
    EXPECT_EQ(manager->unwrittenBatchCount(), 0);
}

// Saves from several threads at once, part of them while the writer is held: one chain
// without a gap, every save exactly once, and each thread's saves in the order it made them.
TEST_F(LocalChanges, SavesFromSeveralThreadsKeepTheirOrderInOneChain)
{
    constexpr int workers = 3;
    constexpr int savesEach = 20;
    // Held by pointer so that the writer can be let go in the middle of the test.
    auto held = std::make_unique<HeldWriter>(*manager);
    std::atomic<int> returned {0};
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        // The worker's number is captured by value, as the loop changes it while the threads run.
        threads.emplace_back([&, w] {
            for (int k = 0; k < savesEach; ++k) {
                const auto context = vqCreatePrivateContext(db.main());
                context->performAndWait([&] {
                    vqInsertRecord<ContactSchema>(*context, QStringLiteral("w%1-%2").arg(w).arg(k),
                                                  QStringLiteral("t"));
                });
                EXPECT_TRUE(context->vqSaveToParent());
                ++returned;
            }
        });
    }
    // Half of the saves return before the writer may write any of them.
    ASSERT_TRUE(vqWaitWithEventLoop([&] { return returned >= workers * savesEach / 2; },
                                    std::chrono::seconds(60)));
    // Read without waiting for the writes, which would not end while the writer is held.
    EXPECT_EQ(manager->statusStorage().value().localIndex, 0);
    held.reset();
    // The main thread's own edits meanwhile join the same chain.
    for (int k = 0; k < 5; ++k)
        insertContact(QStringLiteral("m-%1").arg(k));
    ASSERT_TRUE(vqWaitWithEventLoop([&] { return returned == workers * savesEach; },
                                    std::chrono::seconds(60)));
    for (std::thread &thread : threads)
        thread.join();

    const qint64 count = localIndex();
    // Maps each record to the transaction that holds it, which shows both repeats and the order of
    // the saves.
    QHash<QString, qint64> indexOf;
    for (qint64 n = 0; n < count; ++n) {
        const QVariantList changes = lines(n);
        ASSERT_FALSE(changes.isEmpty()) << "transaction " << n << " is missing";
        for (const QVariant &line : changes) {
            const QString uid = line.toMap().value("_id").toString();
            EXPECT_FALSE(indexOf.contains(uid)) << uid.toStdString() << " was written twice";
            indexOf.insert(uid, n);
        }
    }
    EXPECT_FALSE(library->transaction(client(), count)) << "a transaction beyond the count";
    // 60 records from the workers and 5 from the main thread; together with the check for repeats
    // this means none is lost.
    EXPECT_EQ(indexOf.size(), workers * savesEach + 5);
    for (int w = 0; w < workers; ++w) {
        for (int k = 1; k < savesEach; ++k) {
            // Order is required within one worker only, since the threads may interleave freely. A
            // record that was not found counts as -1, so the comparison fails when the later save
            // is missing.
            EXPECT_LT(indexOf.value(QStringLiteral("w%1-%2").arg(w).arg(k - 1), -1),
                      indexOf.value(QStringLiteral("w%1-%2").arg(w).arg(k), -1))
                << "worker " << w << " save " << k;
        }
    }
    LibraryVerificationResult result;
    verifyTransactions(*library->storage(), result);
    EXPECT_EQ(result.transactionsChecked, count);
    EXPECT_EQ(result.transactionErrors + result.hashMismatches, 0);
}

// The close waits for a held writer, then writes the status and drops the unwritten-changes
// file, whose saves are now all stored.
TEST_F(LocalChanges, TheCloseWaitsForTheWriterAndThenDropsTheUnwrittenChanges)
{
    insertContact(QStringLiteral("c0"));
    const QString journal = localLocationFolderUrl(library->workspaceId(), *library->fileURL())
                                .resolved(QUrl(syncUnwrittenFileName()))
                                .toLocalFile();
    auto held = std::make_unique<HeldWriter>(*manager);
    // Three saves of the same record stay three batches, which become transactions 1 to 3 after
    // the insert's 0.
    for (int k = 1; k <= 3; ++k) {
        vqGetRecord<ContactSchema>(db.main().get(), QStringLiteral("c0"))
            ->setTitle(QStringLiteral("t%1").arg(k));
        db.main()->save();
    }
    EXPECT_EQ(manager->unwrittenBatchCount(), 3);
    ASSERT_TRUE(QFile::exists(journal));
    // Let go by the close's own waiting.
    bool released = false;
    // The timer can fire only once events are handled again, which happens inside stopObservers().
    // So released being true shows that the close handles events while it waits.
    QTimer::singleShot(0, [&] {
        held.reset();
        released = true;
    });
    // Both limits are longer than the 20 seconds after which the held writer resumes by itself.
    manager->stopObservers(std::chrono::seconds(30), std::chrono::seconds(30));

    EXPECT_TRUE(released);
    EXPECT_EQ(manager->unwrittenBatchCount(), 0);
    EXPECT_EQ(change(3).value("title"), "t3");
    // Read back from the file, because the next opening starts from what the close wrote there and
    // not from the manager's memory.
    const auto status = VqSyncManager::readSyncStatus(manager->config().statusFileUrl);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->localIndex, 4);
    EXPECT_FALSE(status->unwrittenTransactions);
    EXPECT_FALSE(QFile::exists(journal));
}

// A change replayed from another device arrives through a context of the remote origin; a
// user's edit made meanwhile on the main context is still this device's own.
TEST_F(LocalChanges, RemoteChangesAreNotEchoedAndUserEditsMeanwhileAreWritten)
{
    const auto edited = insertContact(QStringLiteral("user"));
    insertContact(QStringLiteral("remote"));
    const qint64 index = localIndex();

    // Left unsaved on purpose, so that the remote change arrives while the user's edit is still
    // pending in the main context.
    edited->setTitle(QStringLiteral("typed by the user"));
    auto remote = platform::ManagedObjectContext::create(
        platform::ManagedObjectContext::ConcurrencyType::privateQueue);
    remote->setParentContext(db.main());
    // The origin is what tells the manager that these changes came from sync; without it they
    // would be written as this device's own.
    remote->setOrigin(vqSyncRemoteOrigin);
    Notifications notes({vqShouldUpdateTreeCell});
    remote->performAndWait([&] {
        auto record = vqGetRecord<ContactSchema>(remote.get(), QStringLiteral("remote"));
        record->setTitle(QStringLiteral("from elsewhere"));
        remote->save();
    });
    // Saves the main context with both changes in it, the user's and the one that came from the
    // remote context.
    db.main()->save();

    // One more transaction and not two: the remote record was not written back.
    ASSERT_EQ(localIndex(), index + 1);
    EXPECT_EQ(change(index).value("_id"), "user");
    EXPECT_EQ(change(index).value("title"), "typed by the user");
    // The views still hear of the remote change.
    EXPECT_TRUE(notes.posted().contains(std::pair {vqShouldUpdateTreeCell, QVariant("remote")}));
}

TEST_F(LocalChanges, TransactionNumbersGoIntoFoldersOfAThousand)
{
    // Moves the counter forward instead of writing 999 transactions, so the next save is stored as
    // number 999.
    manager->statusStorage().withLock([](SyncStatus &status) { status.localIndex = 999; });
    insertContact(QStringLiteral("c1"));
    insertContact(QStringLiteral("c2"));
    const QString folder = library->folder() + "/transactions/" + client();
    EXPECT_TRUE(QFile::exists(folder + "/1/999.dat"));
    // Number 999 still fits the short path under 1. Number 1000 goes under 2, split into folder 1
    // and file 0.
    EXPECT_TRUE(QFile::exists(folder + "/2/1/0.dat"));
    // The chain does not restart with the new folder: 1000 names the checksum of 999.
    EXPECT_EQ(library->transaction(client(), 1000)->header.p,
              library->storage()->readTransaction(client(), 999)->checksum);
}

TEST_F(LocalChanges, AFailedWriteLeavesNoHoleAndIsWrittenByTheNextTry)
{
    insertContact(QStringLiteral("c0"));
    // A folder where transaction n would go makes its write fail.
    const auto blockerOf = [&](qint64 n) {
        // The path under 1 fits the small numbers used here, all below a thousand.
        return library->folder() + "/transactions/" + client() + "/1/" + QString::number(n)
            + ".dat";
    };
    const struct
    {
        const char *name;
        // Both functions are given the number of the next transaction, because the file system
        // case blocks and frees that very path.
        std::function<void(qint64)> breakWrites;
        std::function<void(qint64)> repair;
        VqLogLevel level;
    } failures[] = {
        {"no storage", [&](qint64) { library->setHasStorage(false); },
         [&](qint64) { library->setHasStorage(true); }, VqLogLevel_error},
        {"file system", [&](qint64 n) { ASSERT_TRUE(QDir().mkpath(blockerOf(n))); },
         [&](qint64 n) { ASSERT_TRUE(QDir().rmdir(blockerOf(n))); }, VqLogLevel_warning},
    };
    // Number 0 is taken by c0.
    qint64 next = 1;
    for (const auto &failure : failures) {
        SCOPED_TRACE(failure.name);
        LogCapture log;
        failure.breakWrites(next);
        insertContact(QStringLiteral("a") + QString::number(next));
        // The counter must not move on a failure, or the chain would have a gap at this number.
        // The change waits as an unwritten batch instead.
        EXPECT_EQ(localIndex(), next);
        EXPECT_EQ(manager->unwrittenBatchCount(), 1);
        EXPECT_EQ(log.messages(failure.level).filter("Error writing transaction: ").size(), 1);
        failure.repair(next);
        // The next save is what triggers the new try; the repair alone writes nothing that this
        // test relies on.
        insertContact(QStringLiteral("b") + QString::number(next));
        EXPECT_EQ(manager->unwrittenBatchCount(), 0);
        // The kept change goes first and takes the number that failed. In the first round a1
        // becomes transaction 1 and b1 transaction 2, so the second round starts at 3.
        EXPECT_EQ(localIndex(), next + 2);
        EXPECT_EQ(change(next).value("_id"), QStringLiteral("a") + QString::number(next));
        EXPECT_EQ(change(next + 1).value("_id"), QStringLiteral("b") + QString::number(next));
        next += 2;
    }
    LibraryVerificationResult result;
    verifyTransactions(*library->storage(), result);
    // After two rounds next is 5, which matches transactions 0 to 4.
    EXPECT_EQ(result.transactionsChecked, next);
    EXPECT_EQ(result.transactionErrors + result.hashMismatches, 0);
}
