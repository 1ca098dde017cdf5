/*
 * Drives whole reading rounds over transaction files that another client wrote, and checks what
 * reaches the database, the reading progress in the status, and the log. A test writes files with
 * writeRemote or writeChain, runs device.sync(), and looks at the result through record() and
 * remoteIndex(). The first round of a new device is a fresh build, which can read past a gap,
 * while later rounds stop at the first missing number; many tests depend on which of the two they
 * are in. SingleChange leaves files and rounds aside and hands single changes to
 * applySingleChange.
 */
#include "Database/Schema/document-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Database/Schema/tag-schema.h"
#include "Libs/Extensions/json-reader.h"
#include "Libs/Extensions/json-value.h"
#include "Libs/Extensions/json-writer.h"
#include "Platform/QebKit/qeb-dates.h"
#include "support/log-capture.h"
#include "support/test-environment.h"
#include "sync-test-device.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Names the client's folder below transactions and is its key in the status maps; log messages
// name a transaction as this id, a dot and the number.
const QString remoteClient = QStringLiteral("remoteclient");

QVariantMap change(const char *json)
{
    return vqJSONParse(QByteArray(json)).toMap();
}

// Keeps the order of the lines, which is the order in which the changes stand in the transaction.
QVariantList changes(std::initializer_list<const char *> lines)
{
    QVariantList list;
    for (const char *line : lines)
        list.append(change(line));
    return list;
}

// Looks for part of a message, where QStringList::contains wants the whole text.
bool containsMessage(const QStringList &messages, const QString &part)
{
    for (const QString &message : messages) {
        if (message.contains(part))
            return true;
    }
    return false;
}

// One machine reading transactions that another client wrote into its library folder.
class RemoteRead : public ::testing::Test
{
protected:
    // Every test starts with a new, empty library, so its first sync is a fresh build.
    RemoteRead() : device(testenv::makeTempFolder()) { }

    SyncStatus status() const { return device.manager->statusStorage().value(); }
    // The number of the next transaction to read, not of the last one read: after 0 and 1 it is 2.
    // A client that is not in the map gives 0.
    qint64 remoteIndex() const { return status().remoteClientIndex.value(remoteClient, 0); }

    // Transactions 0.. of the remote client, each one contact change of that number, with the
    // numbers in `gaps` left out (their hashes still chain the others).
    void writeChain(qint64 count, const QSet<qint64> &gaps = {})
    {
        // Transaction 0 has no predecessor, so it is written without a previous hash.
        std::optional<QString> previous;
        for (qint64 index = 0; index < count; ++index) {
            const QVariantList lines {QVariantMap {{"_id", QStringLiteral("c%1").arg(index)},
                                                   {"_type", "contact"},
                                                   {"_v", 1},
                                                   {"title", QStringLiteral("T%1").arg(index)}}};
            // Also writes the numbers in `gaps` and removes them afterwards, because the next
            // transaction needs their hash. A second call with a larger count writes the chain
            // from 0 again and extends it.
            const QString hash = device.writeRemote(remoteClient, index, lines, previous);
            if (gaps.contains(index))
                QFile::remove(device.transactionPath(remoteClient, index));
            previous = hash;
        }
    }

    // Finds deleted records too, so a null result means that the record was never made.
    std::shared_ptr<BaseSchema> record(const QString &uid)
    {
        return vqGetRecordIncludingDeleted<BaseSchema>(device.db.main().get(), uid);
    }

    SyncTestDevice device;
};

TEST_F(RemoteRead, OnlyThisMachineWroteNothingIsAppliedButTheRoundEnds)
{
    LogCapture log;
    EXPECT_TRUE(device.sync());
    EXPECT_FALSE(containsMessage(log.messages(VqLogLevel_user), "Applied"));
    EXPECT_TRUE(containsMessage(log.messages(VqLogLevel_info),
                                "Duplicates cache filled after initial sync round"));
    EXPECT_EQ(device.manager->syncRound(), 1);
    // Even with nothing to read, the round has to finish the initial sync, or the next opening
    // would rebuild again.
    EXPECT_TRUE(status().initialSyncComplete.value_or(false));
    EXPECT_FALSE(device.manager->freshBuild());
    // The edited marks are cleared through the event loop, so pending events are handled before
    // the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(device.library->editedMarksCleared, 1);

    log.clear();
    EXPECT_TRUE(device.sync());
    // The duplicates cache is filled once, after the first round, and not again after later ones.
    EXPECT_FALSE(containsMessage(log.messages(VqLogLevel_info), "Duplicates cache filled"));
}

TEST_F(RemoteRead, ASecondRoundWhileOneRunsIsTurnedAway)
{
    LogCapture log;
    std::optional<VqSyncManager::RoundResult> inner;
    // The hook runs while the outer round reads the library's state, which puts the second call
    // inside a running round. Once `inner` has a result, later reads start no further attempt.
    device.library->onStateRead = [&] {
        if (inner)
            return;
        inner = device.manager->applyRemoteChanges(*device.remoteContext());
    };
    writeChain(1);
    EXPECT_TRUE(device.sync());
    ASSERT_TRUE(inner);
    EXPECT_EQ(*inner, VqSyncManager::RoundResult::skipped);
    EXPECT_EQ(log.messages(VqLogLevel_warning).count("#sync #read Already active, skipping"), 1);
    // The rejected call does not count as a round, and the outer one goes on to apply its change.
    EXPECT_EQ(device.manager->syncRound(), 1);
    EXPECT_EQ(log.messages(VqLogLevel_user), QStringList({"Applied 1 remote changes."}));
}

TEST_F(RemoteRead, IncrementalRoundsStopAtTheFirstMissingTransactionAndResumeThere)
{
    writeChain(2);
    ASSERT_TRUE(device.sync()); // the fresh build
    EXPECT_EQ(remoteIndex(), 2);
    // Files 0, 1, 2 and 4 are there now. The round reads 2, finds 3 missing and stops with index
    // 3, so 4 stays unread although it exists.
    writeChain(5, {3});
    ASSERT_TRUE(device.sync());
    EXPECT_EQ(remoteIndex(), 3);
    EXPECT_TRUE(record("c2"));
    EXPECT_FALSE(record("c4"));

    // With 3 in place the next round continues there and reads 3 and 4, which gives index 5.
    writeChain(5);
    LogCapture log;
    ASSERT_TRUE(device.sync());
    EXPECT_EQ(remoteIndex(), 5);
    EXPECT_TRUE(record("c4"));
    // The stored hash belongs to the last transaction read, number 4; the next one is checked
    // against it.
    EXPECT_EQ(status().remoteClientHash->value(remoteClient),
              device.library->storage()->readTransaction(remoteClient, 4)->checksum);
    EXPECT_TRUE(log.messages(VqLogLevel_userWarn).isEmpty())
        << log.messages(VqLogLevel_userWarn).join("\n").toStdString();
}

TEST_F(RemoteRead, AnIncrementalRoundReadsAHalfWrittenTransactionOnceItIsWhole)
{
    writeChain(2);
    ASSERT_TRUE(device.sync()); // the fresh build
    writeChain(3);
    const QString path = device.transactionPath(remoteClient, 2);
    // Kept so that the same file can be completed later, as if its transfer had ended.
    const QByteArray whole = testenv::fileBytes(path);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(whole.left(whole.size() / 2));
    }
    ASSERT_TRUE(device.sync());
    // The index stays at the unreadable file, so the next round tries it again instead of passing
    // over it.
    EXPECT_EQ(remoteIndex(), 2);
    EXPECT_FALSE(record("c2"));

    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(whole);
    }
    // The file is whole now and is read like any new one, which moves the index from 2 to 3.
    ASSERT_TRUE(device.sync());
    EXPECT_EQ(remoteIndex(), 3);
    EXPECT_TRUE(record("c2"));
}

TEST_F(RemoteRead, AFreshBuildSkipsAGapButStopsAtTheFirstOfTheTrailingMisses)
{
    // In the first row file 5 of 0 to 9 is missing: the build reports one skipped transaction and
    // ends at index 10. In the second row the client has a folder but no files, which gives index
    // 0 and no warning.
    const struct
    {
        const char *name;
        qint64 count;
        QSet<qint64> gaps;
        qint64 index; // where the next round starts
        const char *report;
    } cases[] = {
        {"gap inside", 10, {5}, 10, "Sync: Skipped 1 missing or corrupt transaction(s) for "},
        {"empty folder", 0, {}, 0, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SyncTestDevice reader(testenv::makeTempFolder());
        // Made also for the row without files, so that the client is there to be found with
        // nothing to read.
        QDir(reader.folder()).mkpath(QStringLiteral("transactions/") + remoteClient);
        std::optional<QString> previous;
        for (qint64 index = 0; index < c.count; ++index) {
            previous = reader.writeRemote(
                remoteClient, index,
                {QVariantMap {{"_id", QStringLiteral("c%1").arg(index)}, {"_type", "contact"}}},
                previous);
            if (c.gaps.contains(index))
                QFile::remove(reader.transactionPath(remoteClient, index));
        }
        LogCapture log;
        ASSERT_TRUE(reader.sync());
        EXPECT_EQ(reader.manager->statusStorage().value().remoteClientIndex.value(remoteClient),
                  c.index);
        const QStringList warnings = log.messages(VqLogLevel_userWarn);
        if (c.report)
            EXPECT_TRUE(containsMessage(warnings, c.report)) << warnings.join("\n").toStdString();
        else
            EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();
    }
}

TEST_F(RemoteRead, TrailingMissesOfAFreshBuildAreNotSkippedForGood)
{
    // More files than the chain has from 0: the reader runs into the miss limit.
    writeChain(3);
    // These two files lie far behind the end of the chain at 2, so the reader gives up on the
    // missing numbers before it gets to them.
    for (qint64 index : {2000, 2001})
        device.writeRemote(
            remoteClient, index,
            {QVariantMap {{"_id", QStringLiteral("late%1").arg(index)}, {"_type", "contact"}}});
    LogCapture log;
    ASSERT_TRUE(device.sync());
    // The index goes back to the first missing number, 3, and not to where the search ended.
    // Otherwise 3 to 1999 would be passed over for good.
    EXPECT_EQ(remoteIndex(), 3);
    EXPECT_TRUE(containsMessage(log.messages(VqLogLevel_userWarn),
                                "Sync: 2 files have not been imported for " + remoteClient));

    // Once the missing transactions arrive, the next round reads them all.
    writeChain(2002);
    ASSERT_TRUE(device.sync());
    EXPECT_EQ(remoteIndex(), 2002);
}

TEST_F(RemoteRead, ARebuildNeverLosesATransactionThatArrivesLateOrInAFormItCannotRead)
{
    writeChain(3);
    const QString path = device.transactionPath(remoteClient, 1);
    // The intact bytes of transaction 1, put back at the end of every case.
    const QByteArray good = [&] {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    // A complete transaction file whose single line is a list and not an object, so it can be read
    // but not applied.
    const QByteArray arrayLine = transactionData({QVariantList {1, 2}}, 1, std::nullopt, {});
    const auto writeFile = [](const QString &file, const QByteArray &bytes) {
        // The path may hold a folder from the "missing" case, and a folder there would keep the
        // file from being opened for writing.
        QDir(file).removeRecursively();
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
    };
    // What a sync tool that writes in place shows while it writes.
    const QByteArray halfWritten = good.left(good.size() - 9);
    // An index of 3 means that the rebuild went past transaction 1 and applied 2. An index of 1
    // means that the chain waits at 1, and 2 is not applied either.
    const struct
    {
        const char *name;
        std::function<void(const QString &)> breakIt;
        qint64 index; // after the rebuild
        bool laterApplied; // transaction 2
        std::function<void(const QString &)> meanwhile; // before the second round
        bool secondRoundReports; // the second round says it cannot read the file
    } cases[] = {
        // Not there yet (a folder stands in its place): read past, tried again every round.
        {"missing", [](const QString &file) { QDir().mkpath(file); }, 3, true, nullptr, false},
        // Whole, but a line is no change object: the chain waits for it.
        {"foreign line", [&](const QString &file) { writeFile(file, arrayLine); }, 1, false,
         nullptr, true},
        // Cut short: read past, and read again once it has changed; an unchanged file is not
        // reported again.
        {"half written", [&](const QString &file) { writeFile(file, halfWritten); }, 3, true,
         nullptr, false},
        // Missing at the rebuild, then seen half written by a later round.
        {"missing, then half written", [](const QString &file) { QDir().mkpath(file); }, 3, true,
         [&](const QString &file) { writeFile(file, halfWritten); }, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SyncTestDevice reader(testenv::makeTempFolder(), device.folder());
        // The reader works on copies in its own folder, so breaking one leaves the source whole
        // for the other cases.
        copyNewTransactions(device.folder(), reader.folder());
        const QString copy = reader.transactionPath(remoteClient, 1);
        // Removes the good copy first, since mkpath could not make a folder where a file stands.
        QFile::remove(copy);
        c.breakIt(copy);
        const auto index = [&] {
            return reader.manager->statusStorage().value().remoteClientIndex.value(remoteClient);
        };
        const auto has = [&](const char *uid) {
            return bool(vqGetRecordIncludingDeleted<BaseSchema>(reader.db.main().get(), uid));
        };
        ASSERT_TRUE(reader.sync()); // a fresh build
        EXPECT_EQ(index(), c.index);
        EXPECT_FALSE(has("c1"));
        EXPECT_EQ(has("c2"), c.laterApplied);
        // Changes the file between the rounds, so the second round finds it in another state than
        // the rebuild did.
        if (c.meanwhile)
            c.meanwhile(copy);
        // Made after the rebuild, so that only the reports of the second round are counted.
        LogCapture log;
        ASSERT_TRUE(reader.sync());
        EXPECT_FALSE(has("c1"));
        EXPECT_EQ(containsMessage(log.messages(VqLogLevel_userWarn),
                                  "Sync: Failed to process sync data for " + remoteClient + ".1."),
                  c.secondRoundReports);

        // Depending on the case a folder or a file stands at the path, so both ways of removing it
        // are used.
        QDir(copy).removeRecursively();
        QFile::remove(copy);
        QFile file(copy);
        file.open(QIODevice::WriteOnly);
        file.write(good);
        file.close();
        ASSERT_TRUE(reader.sync());
        EXPECT_EQ(index(), 3);
        EXPECT_TRUE(has("c1"));
        EXPECT_TRUE(has("c2"));
        // Once the late transaction is applied, the list of skipped ones is absent, not merely
        // empty.
        EXPECT_FALSE(reader.manager->statusStorage().value().skippedTransactions.has_value());
    }
}

TEST_F(RemoteRead, CreationTimesReadBackToTheMillisecondOnAnotherMachine)
{
    // The document form shows a document's creation time with its milliseconds ("dateAdded"):
    // each must read the same on the machine that made it and on every other.
    const QDateTime times[] = {
        QDateTime(QDate(2026, 3, 4), QTime(10, 11, 12, 345)),
        QDateTime(QDate(2026, 3, 4), QTime(23, 59, 59, 999)),
        QDateTime(QDate(2001, 1, 1), QTime(0, 0, 0, 1)),
        QDateTime::fromMSecsSinceEpoch(1001, Qt::UTC),
    };
    // A real second machine makes the documents here, so the times pass through the written
    // transaction and not only through the reader.
    SyncTestDevice writer(testenv::makeTempFolder(), device.folder());
    for (qsizetype n = 0; n < qsizetype(std::size(times)); ++n)
        writer.db.insert(QStringLiteral("DocumentSchema"), QStringLiteral("d%1").arg(n),
                         {{"dateCreated", times[n]}});
    writer.db.main()->save();
    // Saving only queues the transaction files; without the wait the copy below could miss them.
    writer.manager->waitForWrites();
    copyNewTransactions(writer.folder(), device.folder());
    ASSERT_TRUE(device.sync());
    for (qsizetype n = 0; n < qsizetype(std::size(times)); ++n) {
        SCOPED_TRACE(times[n].toString(Qt::ISODateWithMs).toStdString());
        const auto document
            = std::dynamic_pointer_cast<DocumentSchema>(record(QStringLiteral("d%1").arg(n)));
        ASSERT_TRUE(document);
        ASSERT_TRUE(document->dateCreated());
        // Compared as milliseconds since the epoch, which does not depend on the time zone each
        // value carries.
        EXPECT_EQ(document->dateCreated()->toMSecsSinceEpoch(), times[n].toMSecsSinceEpoch());
    }
}

TEST_F(RemoteRead, ChainFaultsAreLoggedByApiVersionAndAppliedAllTheSame)
{
    // With api version 4 a wrong previous hash is only an info line. With version 5 it is a user
    // warning, and a hash that is missing altogether gets its own message.
    const struct
    {
        qint64 apiVersion;
        bool withP;
        VqLogLevel level;
        const char *message;
    } cases[] = {
        {4, true, VqLogLevel_info,
         "Sync: Previous hash mismatch for remoteclient.0. This may "
         "indicate data corruption."},
        {5, true, VqLogLevel_userWarn, "Sync inconsistency for remoteclient.0: hash mismatch."},
        {5, false, VqLogLevel_userWarn,
         "Sync inconsistency for remoteclient.0: missing required previous hash."},
    };
    for (const auto &c : cases) {
        SyncTestDevice reader(testenv::makeTempFolder());
        // Sets the version in the loaded status before the round, as the reader chooses the level
        // of the message by it.
        reader.manager->statusStorage().withLock(
            [&](SyncStatus &s) { s.apiVersion = c.apiVersion; });
        const QByteArray data
            = transactionData({QVariantMap {{"_id", "c1"}, {"_type", "contact"}, {"title", "X"}}},
                              1, c.withP ? std::optional<QString>("wrong") : std::nullopt, {});
        // Writes the bytes directly to number 0, so that the wrong or missing hash gets into the
        // file as it is.
        VqStorageSystem writer(*reader.library->fileURL());
        writer.write(data, *vqNumberedFilePath("transactions", remoteClient, 0, ".dat"));
        LogCapture log;
        ASSERT_TRUE(reader.sync());
        EXPECT_TRUE(log.messages(c.level).contains(c.message)) << c.message;
        // The fault in the chain is reported but does not hold back the change.
        EXPECT_TRUE(vqGetRecordIncludingDeleted<BaseSchema>(reader.db.main().get(), "c1"));
    }
}

TEST_F(RemoteRead, AnUpdateBeforeItsRecordWaitsAndIsAppliedOnceTheRecordArrives)
{
    const QString other = QStringLiteral("aaaclient"); // listed in any order
    // None of these lines has a "_type", so no record can be made from them alone; they have to
    // wait for a creation.
    device.writeRemote(remoteClient, 0,
                       changes({R"({"_id":"c1","_v":2,"title":"Second"})",
                                R"({"_id":"c1","_v":3,"notes":"Third"})",
                                R"({"_id":"ghost","_v":2,"title":"Never"})"}));
    // The creation comes from another client. Whichever of the two is read first, the result has
    // to be the same.
    device.writeRemote(other, 0,
                       changes({R"({"_id":"c1","_type":"contact","_v":1,"title":"First"})"}));
    LogCapture log;
    ASSERT_TRUE(device.sync());
    const auto contact = record("c1");
    ASSERT_TRUE(contact);
    EXPECT_EQ(contact->title(), "Second");
    EXPECT_EQ(contact->notes(), "Third");
    // The record carries the highest version applied to it, 3, although its creation was version
    // 1.
    EXPECT_EQ(contact->syncTime_(), 3);
    // The three are the creation and the two updates of c1. The change for "ghost" is not counted
    // and stays pending.
    EXPECT_TRUE(log.messages(VqLogLevel_user).contains("Applied 3 remote changes."));
    EXPECT_TRUE(log.messages(VqLogLevel_userWarn)
                    .contains("Sync: 1 pending changes could not be processed."));
    const SyncStatus s = status();
    EXPECT_EQ(s.pendingChanges.keys(), QStringList({"ghost"}));
    // Two changes of c1 came from the same transaction, and its number is noted once.
    EXPECT_EQ(s.entryTransactionHistory->value("c1").value(remoteClient), QList<qint64>({0}));
}

// A rebuild saves its records straight into the store; the main context learns of them from
// that save, as changes of the remote origin, so that what the lists show follows and the
// records are never sent back out as this machine's own changes.
TEST_F(RemoteRead, ARebuildReachesTheMainContextAsRemoteChangesAndIsNotEchoed)
{
    writeChain(3);
    QStringList inserted;
    QStringList origins;
    // Registered before the round, so that no event of the rebuild is missed.
    const auto observer = device.db.main()->addObjectsDidChangeObserver(
        [&](const platform::ObjectsDidChangeEvent &event) {
            origins.append(event.origin);
            for (const auto &entry : event.inserted)
                inserted.append(entry.object->value(BaseSchema::Keys::uid).toString());
        });
    ASSERT_TRUE(device.manager->freshBuild());
    ASSERT_TRUE(device.sync());
    // The change events may arrive after sync() has returned, so the main thread is run until all
    // three records were announced.
    EXPECT_TRUE(dbtest::waitOnMainThread([&] { return inserted.size() == 3; }));
    inserted.sort();
    EXPECT_EQ(inserted, QStringList({"c0", "c1", "c2"}));
    EXPECT_FALSE(origins.isEmpty());
    for (const QString &origin : std::as_const(origins))
        EXPECT_EQ(origin, vqSyncRemoteOrigin);
    // The observer refers to local variables of this test and has to be gone before they are.
    device.db.main()->removeObserver(observer);
    EXPECT_EQ(record("c1")->value(u"title"), "T1");
    // Nothing of the rebuild became a transaction of this machine.
    device.manager->waitForWrites();
    // An index of 0 means that this machine has written no transaction. The wait above gives a
    // queued one time to appear before the check.
    EXPECT_EQ(status().localIndex, 0);
    EXPECT_FALSE(QFileInfo::exists(device.transactionPath(device.clientId(), 0)));
}

// A rebuild writes a record's field versions once, at the end of its round: the stored history
// must still hold the versions of every change of the record, of every transaction and of the
// changes that waited for it, and a re-creation in the same rebuild must not bring back the
// versions of the record's earlier life.
TEST_F(RemoteRead, ARebuildStoresTheFieldVersionsOfEveryChangeOfARecord)
{
    // Holds each kind of change that the later checks follow: two versions of c1, an update of c2
    // before its creation, and a creation and deletion of c3 within one transaction.
    const QString first = device.writeRemote(
        remoteClient, 0,
        changes({R"({"_id":"c1","_type":"contact","_v":1,"_deleted":false,"title":"First"})",
                 R"({"_id":"c2","_v":2,"notes":"Waited"})",
                 R"({"_id":"c1","_type":"contact","_v":2,"notes":"Second"})",
                 R"({"_id":"c3","_type":"contact","_v":1,"_deleted":false,"title":"Gone"})",
                 R"({"_id":"c3","_type":"contact","_v":2,"_deleted":true})"}));
    // Chained to the first by its hash. It raises c1 to version 3, brings the creation that c2
    // waited for, and repeats the creation of c3 with the lower version 1.
    device.writeRemote(
        remoteClient, 1,
        changes({R"({"_id":"c1","_type":"contact","_v":3,"title":"Third"})",
                 R"({"_id":"c2","_type":"contact","_v":1,"_deleted":false,"title":"Late"})",
                 R"({"_id":"c3","_type":"contact","_v":1,"_deleted":false,"title":"Again"})"}),
        first);
    ASSERT_TRUE(device.manager->freshBuild());
    ASSERT_TRUE(device.sync());

    const auto c1 = record("c1");
    ASSERT_TRUE(c1);
    const QVariantMap h1 = c1->syncHistory();
    // The fields keep separate versions. The title came with versions 1 and 3 and ends at 3, the
    // notes came once with 2, and the deleted mark stays at the 1 of the creation.
    EXPECT_EQ(h1.value("deleted_").toLongLong(), 1);
    EXPECT_EQ(h1.value("title").toLongLong(), 3);
    EXPECT_EQ(h1.value("notes").toLongLong(), 2);
    // Beside the versions the history keeps, under its own key, which client wrote a field last.
    EXPECT_EQ(h1.value(SyncFieldVersions::writersKey).toMap().value("title"), remoteClient);
    EXPECT_EQ(c1->syncTime_(), 3);
    EXPECT_EQ(c1->value(u"title"), "Third");
    // The versions count for the work after the rebuild as well.
    const std::optional<SyncEntryHistory> cached = device.manager->historyCache().cached("c1");
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->history.toMap(), h1);
    EXPECT_EQ(cached->version, 3);

    const auto c2 = record("c2");
    ASSERT_TRUE(c2);
    // The update waited with version 2 and the creation has version 1, and each field keeps the
    // version of its own change.
    EXPECT_EQ(c2->syncHistory().value("notes").toLongLong(), 2);
    EXPECT_EQ(c2->syncHistory().value("title").toLongLong(), 1);
    EXPECT_EQ(c2->value(u"notes"), "Waited");

    // The deletion of version 2 was read before the creation of version 1: it stays newer.
    const auto c3 = record("c3");
    ASSERT_TRUE(c3);
    EXPECT_EQ(c3->syncHistory().value("deleted_").toLongLong(), 2);
    EXPECT_EQ(c3->value(u"deleted_"), true);
    EXPECT_EQ(c3->syncTime_(), 2);
}

// A large rebuild makes the stored histories on several threads: every record still gets its
// own history, in the bytes its own setter writes, including at the edges of the threads' shares
// (a count that does not divide evenly, and the smallest count that is shared out).
TEST_F(RemoteRead, ALargeRebuildStoresEachRecordsOwnFieldVersions)
{
    for (const qint64 count : {1000, 1003}) {
        SCOPED_TRACE("records " + std::to_string(count));
        SyncTestDevice reader(testenv::makeTempFolder());
        // Each record takes two lines, so a file holds up to 500. With 1003 records there are five
        // files, the last one for three records.
        constexpr qint64 linesPerFile = 250;
        std::optional<QString> previous;
        for (qint64 first = 0, file = 0; first < count; first += linesPerFile, ++file) {
            QVariantList lines;
            for (qint64 index = first; index < std::min(count, first + linesPerFile); ++index) {
                const QString uid = QStringLiteral("c%1").arg(index);
                lines.append(QVariantMap {{"_id", uid},
                                          {"_type", "contact"},
                                          {"_v", 1},
                                          {"_deleted", false},
                                          {"title", QStringLiteral("T%1").arg(index)}});
                // The version runs through 2 to 8 with the index: record 8 gets 2 + 8 % 7 = 3 and
                // record 9 gets 4. Neighbours differ, so a history stored with the wrong record
                // shows up.
                lines.append(QVariantMap {{"_id", uid}, {"_v", 2 + index % 7}, {"notes", "N"}});
            }
            previous = reader.writeRemote(remoteClient, file, lines, previous);
        }
        ASSERT_TRUE(reader.manager->freshBuild());
        ASSERT_TRUE(reader.sync());

        for (qint64 index = 0; index < count; ++index) {
            const QString uid = QStringLiteral("c%1").arg(index);
            const auto found = vqGetRecordIncludingDeleted<BaseSchema>(reader.db.main().get(), uid);
            ASSERT_TRUE(found) << uid.toStdString();
            const QVariantMap history = found->syncHistory();
            ASSERT_EQ(history.value("title").toLongLong(), 1) << uid.toStdString();
            ASSERT_EQ(history.value("notes").toLongLong(), 2 + index % 7) << uid.toStdString();
            // Compares the stored bytes as well, since a history could read back equal and still
            // be written in another form.
            ASSERT_EQ(found->syncHistory_(), vqJSONDataFromObject(history)) << uid.toStdString();
        }
    }
}

TEST_F(RemoteRead, ClosingCutsTheRoundShortAndDropsItWhole)
{
    writeChain(3);
    int reads = 0;
    device.library->onStateRead = [&] {
        // Closing begins at the third read of the state, when the round is already under way, and
        // not before it starts.
        if (++reads == 3)
            device.library->closing = true;
    };
    LogCapture log;
    EXPECT_FALSE(device.sync());
    EXPECT_TRUE(log.messages(VqLogLevel_info)
                    .contains("#sync #read Aborting processRemoteClient: library is closing"));
    EXPECT_TRUE(log.messages(VqLogLevel_info)
                    .contains("#sync #read The library is closing: the round is dropped"));
    // Nothing of the round reached the database, so the status must not count it as read:
    // the rebuild is still to do and the next opening reads the chain from its start.
    EXPECT_TRUE(device.manager->freshBuild());
    EXPECT_FALSE(status().initialSyncComplete.value_or(false));
    EXPECT_EQ(remoteIndex(), 0);
    EXPECT_FALSE(
        status().remoteClientHash.value_or(QMap<QString, QString>()).contains(remoteClient));
    // Asking for the base entity with its subentities counts records of all kinds, so nothing the
    // round had read may be left.
    platform::FetchRequest all(QStringLiteral("BaseSchema"));
    all.setIncludesSubentities(true);
    EXPECT_EQ(device.db.main()->count(all), 0);
}

// A round whose save fails (here: the store went away after the round) must not count what
// it read, or those transactions would never be applied.
TEST_F(RemoteRead, AnUnsavedRoundLeavesTheReadingProgressAsItWas)
{
    writeChain(3);
    bool removed = false;
    device.library->onStateRead = [&] {
        // Waits for the moment when the round is no longer active but its changes are not yet
        // saved. The flag makes sure that the stores are removed only once.
        if (!removed && !device.manager->syncActive()) {
            removed = true;
            device.db.removeStores();
        }
    };
    LogCapture log;
    EXPECT_FALSE(device.sync());
    EXPECT_TRUE(removed);
    EXPECT_TRUE(containsMessage(log.messages(VqLogLevel_error),
                                "#sync #read Saving the remote changes failed"));
    // Progress moves forward only together with a successful save, so the next round starts at 0
    // again.
    EXPECT_EQ(remoteIndex(), 0);
    EXPECT_TRUE(device.manager->freshBuild());
    EXPECT_FALSE(status().initialSyncComplete.value_or(false));

    // The hook is taken out before the retry, which has to run undisturbed on the reopened store.
    device.library->onStateRead = nullptr;
    device.db.reopen();
    ASSERT_TRUE(device.sync());
    EXPECT_EQ(remoteIndex(), 3);
    EXPECT_TRUE(status().initialSyncComplete.value_or(false));
    for (const char *uid : {"c0", "c1", "c2"})
        EXPECT_TRUE(record(QString::fromLatin1(uid))) << uid;
}

TEST_F(RemoteRead, ConflictCopiesBesideTransactionsAreLoggedAndNeverRead)
{
    writeChain(2);
    const QString copy = QFileInfo(device.transactionPath(remoteClient, 1)).path()
        + QStringLiteral("/1.sync-conflict-20260101-101010-ABCDEFG.dat");
    // The copy holds the readable bytes of a real transaction, so only its name can be the reason
    // for passing over it.
    QFile::copy(device.transactionPath(remoteClient, 0), copy);
    LogCapture log;
    ASSERT_TRUE(device.sync());
    const QStringList warnings = log.messages(VqLogLevel_userWarn);
    EXPECT_EQ(warnings.size(), 1) << warnings.join("\n").toStdString();
    EXPECT_TRUE(containsMessage(warnings, "1/1.sync-conflict-20260101-101010-ABCDEFG.dat"));
    // Both regular transactions are read, and the conflict copy does not change the count.
    EXPECT_EQ(remoteIndex(), 2);
    ASSERT_TRUE(device.sync());
    // The same capture spans both rounds, so a count of still 1 means that the second round did
    // not repeat the warning.
    EXPECT_EQ(log.messages(VqLogLevel_userWarn).size(), 1); // once
}

// Single changes applied outside a fresh build, on a document "d1", a tag "t1" and the
// settings record.
class SingleChange : public RemoteRead
{
protected:
    void SetUp() override
    {
        // Marks the build as done and the first round as past, so that changes follow the rules of
        // later rounds.
        device.manager->setFreshBuild(false);
        device.manager->setSyncRound(2);
        device.db.insert("DocumentSchema", "d1",
                         {{"amount", QVariant::fromValue(platform::Decimal(5))},
                          {"confirmed", true},
                          {"notes", "kept"}});
        device.db.insert("TagSchema", "t1");
        // The remote context reads from the store, so the records have to be saved before it is
        // made.
        device.db.main()->save();
        moc = device.remoteContext();
    }

    // Hands one change to the manager the way a round would, with the uid and version taken from
    // the JSON; a missing "_v" counts as 0. The key set is new for each call, so `affected`
    // describes only the latest change.
    bool apply(const char *json, qint64 timestamp = 1'700'000'000)
    {
        const QVariantMap c = change(json);
        QSet<QString> keys;
        const bool result = device.manager->applySingleChange(
            c, c.value("_id").toString(), vqJSONInt64Value(c.value("_v")).value_or(0), timestamp,
            remoteClient, *moc, taxValues, keys);
        affected = keys;
        return result;
    }
    // Reads on the context's own queue. A missing record gives an invalid QVariant, which some
    // tests use as proof that none was made.
    QVariant value(const QString &uid, const QString &key)
    {
        return moc->performAndWaitResult([&] {
            const auto r = vqGetRecordIncludingDeleted<BaseSchema>(moc.get(), uid);
            return r ? r->value(key) : QVariant();
        });
    }
    // The version recorded for one field, or 0 if the history has none. The record has to exist,
    // as the result of the lookup is used unchecked.
    qint64 version(const QString &uid, const QString &key)
    {
        return moc->performAndWaitResult([&] {
            return vqGetRecordIncludingDeleted<BaseSchema>(moc.get(), uid)
                ->syncHistory()
                .value(key)
                .toLongLong();
        });
    }

    std::shared_ptr<platform::ManagedObjectContext> moc;
    // Shared by the apply() calls of a test, as the changes of one round would share it.
    VqSyncManager::TaxValueCache taxValues;
    QSet<QString> affected;
};

TEST_F(SingleChange, ValuesConvertOrAreSkippedWithTheirVersionRecorded)
{
    // The expected value tells two outcomes apart: nullopt means that the old value stays, and an
    // invalid QVariant means that the field is emptied. So "abc" clears the amount, while the list
    // [1] leaves it alone and gives a warning.
    const struct
    {
        const char *key; // the change's key
        const char *attribute;
        const char *value; // JSON
        std::optional<QVariant> expected; // none: the value stays
        const char *warning; // a level-3 message that begins so, or none
    } cases[] = {
        {"confirmed", "confirmed", "null", std::nullopt, nullptr},
        {"notes", "notes", "null", QVariant(), nullptr},
        {"amount", "amount", R"("abc")", QVariant(), nullptr},
        {"amount", "amount", R"("12.50")",
         QVariant::fromValue(*platform::Decimal::fromString("12.50")), nullptr},
        {"amount", "amount", "[1]", std::nullopt, "Invalid amount: "},
        {"date", "date", "19500.5", std::nullopt, "Invalid date: "},
        {"date", "date", "20240131", QVariant(*platform::dateFromDays(20240131)), nullptr},
        {"created", "dateCreated", R"("yesterday")", std::nullopt, nullptr},
        {"created", "dateCreated", "1000", QVariant(QDateTime::fromSecsSinceEpoch(1000, Qt::UTC)),
         nullptr},
        // 1.001 × 1000 is 1000.999… in a double: the millisecond is rounded to, not cut off.
        {"created", "dateCreated", "1.001", QVariant(QDateTime::fromMSecsSinceEpoch(1001, Qt::UTC)),
         nullptr},
        {"created", "dateCreated", "1e300", std::nullopt, nullptr}, // no date holds it
    };
    // Raised before each use, so the rows run from version 11 upward. Each change is newer than
    // the one before, and none can lose by its version.
    qint64 v = 10;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        const QString attribute = QString::fromLatin1(c.attribute);
        // Read before the change, because earlier rows have altered the same attributes.
        const QVariant before = value("d1", attribute);
        const QByteArray json = QByteArray(R"({"_id":"d1","_v":)") + QByteArray::number(++v)
            + R"(,")" + c.key + R"(":)" + c.value + "}";
        LogCapture log;
        EXPECT_TRUE(apply(json.constData()));
        EXPECT_EQ(value("d1", attribute), c.expected.value_or(before));
        EXPECT_EQ(version("d1", attribute), v); // decided even where the value is unusable
        const QStringList warnings = log.messages(VqLogLevel_warning);
        if (c.warning)
            EXPECT_TRUE(containsMessage(warnings, c.warning));
        else
            EXPECT_FALSE(containsMessage(warnings, "Invalid"));
    }
    // The null of the first row did not clear the flag that SetUp had set.
    EXPECT_EQ(value("d1", "confirmed"), true);
}

TEST_F(SingleChange, KindsAndKeysFromFilesReachOnlyTheModel)
{
    LogCapture log;
    // The four changes name no record that exists, and none gives a usable kind: no type, the
    // common base, text that is no class name, and an unknown class.
    EXPECT_FALSE(apply(R"({"_id":"n1","_v":1,"title":"x"})"));
    EXPECT_FALSE(apply(R"({"_id":"n2","_type":"BaseSchema","_v":1,"title":"x"})"));
    EXPECT_FALSE(apply(R"({"_id":"n3","_type":"Robert'); DROP TABLE ZBASE;--Schema","_v":1})"));
    EXPECT_FALSE(apply(R"({"_id":"n4","_type":"NoSuchSchema","_v":1})"));
    const QStringList warnings = log.messages(VqLogLevel_warning);
    EXPECT_TRUE(warnings.contains("Could not create object for unknown with id=n1"));
    EXPECT_TRUE(warnings.contains("Could not create object for NoSuchSchema with id=n4"));
    for (const char *uid : {"n1", "n2", "n3", "n4"})
        EXPECT_FALSE(value(uid, "uid").isValid()) << uid;

    // A document change for a tag's uid: the tag takes what it has; the rest is recorded.
    EXPECT_TRUE(apply(
        R"({"_id":"t1","_type":"doc","_v":4,"title":"Renamed","amount":3,"tags":{"x":true},"Robert'); DROP TABLE ZBASE;--":1})"));
    // The record keeps its own kind whatever "_type" says, and takes the title because a tag has
    // one.
    EXPECT_EQ(value("t1", "title"), "Renamed");
    EXPECT_TRUE(affected.contains("amount"));
    // Entries of a dictionary field are tracked singly, under the attribute name, a dot and the
    // entry key.
    EXPECT_TRUE(affected.contains("tagsJson.x"));
    // A tag has no amount, yet the version of that field is recorded in its history.
    EXPECT_EQ(version("t1", "amount"), 4);
    // The table can still be read after key and type texts that contain SQL, so they were not run
    // as statements.
    EXPECT_TRUE(vqGetRecordIncludingDeleted<BaseSchema>(device.db.main().get(), "d1"));
}

TEST_F(SingleChange, DictionaryFieldsMergeEntryByEntry)
{
    // Creates the tax value that the next change refers to by its uid.
    EXPECT_FALSE(apply(R"({"_id":"tv1","_type":"taxvalue","percent":19,"amount":1.9})"));
    EXPECT_TRUE(apply(
        R"({"_id":"d1","_type":"doc","_v":2,"tags":{"a":true,"b":true},"taxValues":{"tv1":true,"unknown":true},"taxDetails":{"7":0.7}})"));
    // Names only "a". The entry "b" is not mentioned and has to survive the merge.
    EXPECT_TRUE(apply(R"({"_id":"d1","_v":3,"tags":{"a":false}})"));
    const auto document = [&] {
        return moc->performAndWaitResult([&] {
            const auto d = vqGetRecordIncludingDeleted<DocumentSchema>(moc.get(), "d1");
            return std::pair {d->tagsJson().value_or(QString()), d->vqTaxDetailsObject()};
        });
    };
    const auto [tags, taxes] = document();
    // A false value removes the entry from the stored text instead of storing false.
    EXPECT_EQ(tags, R"({"b":true})");
    // The reference to tv1 became an entry under its percent, 19, with its amount 1.9; "7" came
    // directly from taxDetails, and the unknown uid added nothing. The keys sort as text, so "19"
    // precedes "7".
    EXPECT_EQ(taxes.keys(), QStringList({"19", "7"}));
    EXPECT_EQ(taxes.value("19"), *platform::Decimal::fromString("1.9"));
    // The removal of "a" is remembered as version 3, while "b" stays at the version that set it.
    EXPECT_EQ(version("d1", "tagsJson.a"), 3);
    EXPECT_EQ(version("d1", "tagsJson.b"), 2);
}

TEST_F(SingleChange, TaxRatesOfTheSettingsAndAnUndecodableListIsNotEmptied)
{
    const QString settingsUid = SettingsSchema::singletonUid.toString();
    device.db.insert("SettingsSchema", settingsUid,
                     {{"sTaxRatesJson", QByteArray(R"({"7":{"rate":7},"19":{"rate":19}})")}});
    device.db.main()->save();
    // A new context is made to see what the main context has just saved.
    moc = device.remoteContext();
    const auto rates = [&] { return value(settingsUid, "sTaxRatesJson").toByteArray(); };
    const QByteArray uidText = settingsUid.toUtf8();
    // Null removes the rate "7" and "7.5" is added, while "19" is not mentioned and stays.
    EXPECT_TRUE(apply(QByteArray(R"({"_id":")" + uidText
                                 + R"(","_v":2,"sTaxRates":{"7":null,"7.5":{"rate":7.5}}})")
                          .constData()));
    EXPECT_EQ(vqJSONParse(rates()).toMap().keys(), QStringList({"19", "7.5"}));

    device.db.recordWithUid("SettingsSchema", settingsUid)
        ->setValue(u"sTaxRatesJson", QByteArray("not json"));
    device.db.main()->save();
    moc = device.remoteContext();
    // Even an empty change must not replace a list that cannot be parsed. The return value is left
    // out of the check, since only the stored bytes matter here.
    apply(QByteArray(R"({"_id":")" + uidText + R"(","_v":3,"sTaxRates":{}})").constData());
    EXPECT_EQ(rates(), QByteArray("not json"));
}

TEST_F(SingleChange, DateUpdatedFollowsTheTransactionAndAffectedKeysArePerChange)
{
    EXPECT_TRUE(apply(R"({"_id":"d1","_v":5,"notes":"n"})", 2'000'000'000));
    // Without an "updated" of its own, a change sets the date from the timestamp of its
    // transaction.
    EXPECT_EQ(value("d1", "dateUpdated").toDateTime().toSecsSinceEpoch(), 2'000'000'000);
    EXPECT_TRUE(apply(R"({"_id":"d1","_v":6,"notes":"m","updated":1000})", 2'100'000'000));
    // An "updated" in the change takes precedence over the transaction's timestamp.
    EXPECT_EQ(value("d1", "dateUpdated").toDateTime().toSecsSinceEpoch(), 1000);
    // A change whose every field loses takes nothing, whatever an earlier one took.
    EXPECT_FALSE(apply(R"({"_id":"d1","_v":1,"notes":"old"})", 2'200'000'000));
    // Version 1 is below the 6 recorded for the notes, so the old text is not taken and the date
    // stays as well.
    EXPECT_EQ(value("d1", "notes"), "m");
    EXPECT_EQ(value("d1", "dateUpdated").toDateTime().toSecsSinceEpoch(), 1000);
    // A version below the record's with no local history of the field is taken; the record
    // keeps its version.
    EXPECT_TRUE(apply(R"({"_id":"d1","_v":3,"title":"t"})"));
    // The title was taken at version 3, but the record's own version does not go back from 6.
    EXPECT_EQ(value("d1", "syncTime_").toLongLong(), 6);
}

} // namespace
