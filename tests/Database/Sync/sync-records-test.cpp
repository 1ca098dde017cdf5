/*
 * Checks the stored forms of the sync data: status, pending changes, transaction headers and
 * record history as JSON, the words for record kinds, and the status's list of transactions per
 * record. The JSON tests build a value in code, write and read it, and compare the whole struct,
 * so a lost or altered member shows. Reading is strict about required members and types, which
 * throw VqJSONError, and lenient about absent optional ones. The kinds test compares the word
 * table with the real database model, and the last test uses one-by-one noting as the measure for
 * noting many records at once.
 */
#include "Database/Sync/sync-records.h"
#include "Libs/Extensions/json-error.h"
#include "Libs/Extensions/json-reader.h"
#include "Libs/Extensions/json-writer.h"
#include "Platform/Store/managed-object-model.h"
#include "Platform/Store/persistent-store-coordinator.h"
#include "support/library-database.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

// The change mixes text, a fraction, a nested map and an explicit null, so that a round trip has
// to keep each of them apart. An index of nullopt leaves the transaction number unset.
PendingChangeData pending(std::optional<qint64> index)
{
    return {.uid = QStringLiteral("rec1"),
            .change
            = {{QStringLiteral("_id"), VqAnyCodable(QStringLiteral("rec1"))},
               {QStringLiteral("amount"), VqAnyCodable(2.5)},
               {QStringLiteral("tags"), VqAnyCodable(QVariantMap {{QStringLiteral("t1"), true}})},
               {QStringLiteral("note"), VqAnyCodable(QVariant::fromValue(nullptr))}},
            .vtRemote = 7,
            .transactionTimestamp = 1700000000,
            .remoteClientId = QStringLiteral("client2"),
            .transactionIndex = index};
}

// Sets the optional members that the tests below remove again. The pending list holds one entry
// with a transaction number and one without, so both forms travel through JSON.
SyncStatus fullStatus()
{
    return {
        .apiVersion = 5,
        .clientToDeviceId = QMap<QString, QString> {{QStringLiteral("c2"), QStringLiteral("d2")}},
        .databaseVersion = 18,
        .entryTransactionHistory
        = QMap<QString, QMap<QString, QList<qint64>>> {{QStringLiteral("rec1"),
                                                        {{QStringLiteral("c2"), {0, 3, 4}}}}},
        .initialSyncComplete = true,
        .lastSync = 1700000001,
        .libraryUrl = QStringLiteral("file:///home/a/My%20Library/"),
        .localAssetIndex = 2,
        .localClientId = QStringLiteral("c1"),
        .localIndex = 9,
        .localPreviousHash = QStringLiteral("hash1"),
        .pendingChanges = {{QStringLiteral("rec1"), {pending(3), pending(std::nullopt)}}},
        .remoteClientHash = QMap<QString, QString> {{QStringLiteral("c2"), QStringLiteral("h2")}},
        .remoteClientIndex = {{QStringLiteral("c2"), 5}}};
}

// toMap() turns anything but an object into an empty map.
QVariantMap decoded(const QByteArray &json)
{
    return vqJSONParse(json).toMap();
}

} // namespace

TEST(SyncStatusJson, RoundTripsEveryField)
{
    const SyncStatus status = fullStatus();
    // Goes through encoded text and not just the map, so the parser's number and null types are
    // part of the check.
    EXPECT_EQ(syncStatusFromData(vqJSONEncodePretty(syncStatusJson(status))), status);
}

TEST(SyncStatusJson, MissingOptionalsStayAbsentAndAreNotWritten)
{
    SyncStatus status = fullStatus();
    status.initialSyncComplete.reset();
    status.localPreviousHash.reset();
    status.remoteClientHash.reset();
    status.entryTransactionHistory.reset();
    status.clientToDeviceId.reset();
    const QVariantMap json = syncStatusJson(status);
    // An absent member has to leave no key behind, not even one with a null value.
    for (const char *key : {"initialSyncComplete", "localPreviousHash", "remoteClientHash",
                            "entryTransactionHistory", "clientToDeviceId"})
        EXPECT_FALSE(json.contains(QString::fromLatin1(key))) << key;
    EXPECT_EQ(syncStatusFromJson(json), status);

    // An explicit null reads like an absent member, and an unknown key is ignored, so a file with
    // additional members can still be read.
    QVariantMap withNull = json;
    withNull.insert(QStringLiteral("localPreviousHash"), QVariant::fromValue(nullptr));
    withNull.insert(QStringLiteral("somethingNew"), 1);
    EXPECT_EQ(syncStatusFromJson(withNull), status);
}

TEST(SyncStatusJson, ABadMemberFailsTheWholeStatus)
{
    const QVariantMap good = syncStatusJson(fullStatus());
    const auto without = [&](const char *key) {
        QVariantMap json = good;
        json.remove(QString::fromLatin1(key));
        return json;
    };
    // Takes the value as JSON text, so the converter sees the type a file would give it: 2.5
    // arrives as a number and "\"yes\"" as text.
    const auto with = [&](const char *key, const QByteArray &value) {
        QVariantMap json = good;
        json.insert(QString::fromLatin1(key), vqJSONParse(value));
        return json;
    };
    // Each row spoils one member of a status that is otherwise good, so the exception can only
    // come from that member. Some of the values would pass a plain QVariant conversion, where true
    // becomes 1 and the text "5" becomes 5; the reader has to reject them by type.
    const struct
    {
        const char *name;
        QVariantMap json;
    } cases[] = {
        {"no pendingChanges", without("pendingChanges")},
        {"no remoteClientIndex", without("remoteClientIndex")},
        {"no localClientId", without("localClientId")},
        {"localIndex 2.5", with("localIndex", "2.5")},
        {"localIndex true", with("localIndex", "true")},
        {"initialSyncComplete text", with("initialSyncComplete", "\"yes\"")},
        {"pending change without uid",
         with("pendingChanges",
              "{\"r\":[{\"change\":{},\"vtRemote\":1,\"transactionTimestamp\":1,"
              "\"remoteClientId\":\"c\"}]}")},
        {"pending changes not a list", with("pendingChanges", "{\"r\":{}}")},
        {"history with a fraction", with("entryTransactionHistory", "{\"r\":{\"c\":[1,2.5]}}")},
        {"remote index text", with("remoteClientIndex", "{\"c\":\"5\"}")},
        {"device map with number", with("clientToDeviceId", "{\"c\":5}")},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_THROW(syncStatusFromJson(test.json), VqJSONError);
    }
}

TEST(PendingChangeDataJson, TransactionIndexIsOptional)
{
    const QVariantMap json = pendingChangeDataJson(pending(std::nullopt));
    // Without a number the key itself is missing, which keeps it distinct from transaction 0.
    EXPECT_FALSE(json.contains(QStringLiteral("transactionIndex")));
    EXPECT_EQ(pendingChangeDataFromJson(json), pending(std::nullopt));
    EXPECT_EQ(pendingChangeDataFromJson(pendingChangeDataJson(pending(4))).transactionIndex, 4);
}

TEST(SyncTransactionHeaderJson, DidAndPAreOptionalVIsNot)
{
    // The text has neither "did" nor "p", and the header still reads; the same text without "v" is
    // refused below.
    const SyncTransactionHeader header
        = syncTransactionHeaderFromData("{\"c\":\"x\",\"s\":3,\"t\":9,\"v\":1}");
    EXPECT_EQ(header, (SyncTransactionHeader {.c = QStringLiteral("x"), .s = 3, .t = 9, .v = 1}));
    EXPECT_THROW(syncTransactionHeaderFromData("{\"c\":\"x\",\"s\":3,\"t\":9}"), VqJSONError);
    // The exact bytes also show that the unset members are not written as null.
    EXPECT_EQ(vqJSONEncode(syncTransactionHeaderJson(header)),
              QByteArrayLiteral("{\"c\":\"x\",\"s\":3,\"t\":9,\"v\":1}"));
}

TEST(SyncHistoryJson, RoundTripsWithItsKeys)
{
    const SyncHistoryInfo info {
        .id = QStringLiteral("doc1"),
        .current = QMap<QString, VqAnyCodable> {{QStringLiteral("title"),
                                                 VqAnyCodable(QStringLiteral("T"))}},
        .defaultCurrency = QStringLiteral("EUR"),
        .isRevisionSafety = false,
        .transactions = {{.change = VqAnyCodable(QVariantMap {{QStringLiteral("a"), qint64(1)}}),
                          .cid = QStringLiteral("c1"),
                          .did = QStringLiteral("d1"),
                          .idx = 4,
                          .ts = 100,
                          .v = 1}}};
    const QByteArray json = vqJSONEncode(syncHistoryInfoJson(info));
    const QVariantMap object = decoded(json);
    // The member `id` is stored under the key "_id", and the unset references leave no key.
    EXPECT_EQ(object.value(QStringLiteral("_id")), QStringLiteral("doc1"));
    EXPECT_FALSE(object.contains(QStringLiteral("references")));
    EXPECT_EQ(syncHistoryInfoFromJson(object), info);
    // An id alone is not enough: the object lacks other members that the reader requires.
    EXPECT_THROW(syncHistoryInfoFromJson(decoded("{\"_id\":\"d\"}")), VqJSONError);
}

// Every record a library stores travels in transactions under its kind's word: each class of
// the library's model that records are made of (the classes without subclasses) has one word, no
// two share one, and no word names a class the model does not have (a record without a word would
// be written under its class name, which no peer reads).
TEST(SyncRecordKinds, EveryRecordClassOfTheModelHasAWordOfItsOwn)
{
    dbtest::LibraryDatabase db;
    QSet<QString> concrete;
    for (const platform::EntityDescription *entity :
         db.coordinator()->managedObjectModel().entities()) {
        // An entity with subentities is a common base and not something records are made of, so
        // only the leaves of the model count.
        if (entity->subentities().isEmpty())
            concrete.insert(entity->name());
    }
    // An empty set would let the comparison for missing words pass without testing anything.
    ASSERT_FALSE(concrete.isEmpty());
    QSet<QString> classes;
    QSet<QString> words;
    for (const auto &[recordClass, word] : syncRecordKinds()) {
        EXPECT_TRUE(concrete.contains(recordClass)) << recordClass.toStdString();
        EXPECT_FALSE(word.isEmpty());
        // Were a word equal to its class name, it could not be told from a record written without
        // a word.
        EXPECT_NE(word, recordClass);
        // Has to come before the insert below, or every word would be found as its own duplicate.
        EXPECT_FALSE(words.contains(word)) << word.toStdString();
        classes.insert(recordClass);
        words.insert(word);
    }
    // What remains are record classes without a word. They are gathered and sorted so that one
    // failure names them all in a fixed order.
    QStringList missing = (concrete - classes).values();
    missing.sort();
    EXPECT_TRUE(missing.isEmpty()) << missing.join(u' ').toStdString();
}

// A transaction's records noted at once end exactly as noted one by one, wherever they fall
// among the records already noted, and a copy of the status taken before keeps what it had.
TEST(SyncStatusTest, TransactionNotedForManyRecordsEqualsNotingEachInTurn)
{
    QStringList known; // r000, r002, … r098 already hold a transaction
    // Padding to three digits makes text order equal number order: 4 becomes "r004" and sorts
    // before "r010".
    for (int n = 0; n < 100; n += 2)
        known.append(QStringLiteral("r%1").arg(n, 3, 10, QLatin1Char('0')));
    // The rows place the new uids at different spots in the sorted map. "a" and "r0" sort before
    // "r000", while "r098x" and "zz" sort after "r098". The row with "r050" twice checks that one
    // transaction is not listed twice for a record.
    const struct
    {
        const char *name;
        QStringList uids;
    } cases[] = {
        {"new records between known ones", {"r001", "r003", "r005"}},
        {"known and new, out of order, one twice", {"r050", "r010", "r011", "r050", "r001"}},
        {"far apart, past the near steps", {"r000", "r060", "r061", "r098"}},
        {"before the first and after the last", {"a", "r0", "zz", "r098x"}},
        {"one record", {"r042"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Built with single calls, this status is the expected result for the bulk call.
        SyncStatus one;
        for (const QString &uid : known)
            one.addTransaction(uid, QStringLiteral("c1"), 1);
        SyncStatus many = one;
        // A QMap copy shares its data until one side changes. This copy shows whether the bulk
        // call writes into data that it still shares.
        const SyncStatus before = many;
        for (const QString &uid : c.uids)
            one.addTransaction(uid, QStringLiteral("c2"), 7);
        many.addTransactions(c.uids, QStringLiteral("c2"), 7);
        EXPECT_EQ(many.entryTransactionHistory, one.entryTransactionHistory);
        // Noting the same transaction again adds nothing.
        many.addTransactions(c.uids, QStringLiteral("c2"), 7);
        EXPECT_EQ(many.entryTransactionHistory, one.entryTransactionHistory);
        // The copy still has its 50 records, none of the new ones.
        EXPECT_EQ(before.entryTransactionHistory->size(), known.size());
    }
    SyncStatus empty;
    // An empty list must not create the optional history, or the status would gain a member in its
    // JSON.
    empty.addTransactions({}, QStringLiteral("c2"), 7);
    EXPECT_FALSE(empty.entryTransactionHistory);
}
