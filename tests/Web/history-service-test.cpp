// The history of a document from the transaction logs of two devices, gathered from a library
// made and synced by the program's own code.
#include "Database/Schema/document-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Database/Storage/numbered-file-path.h"
#include "Database/Storage/storage-system.h"
#include "Database/Sync/sync-manager.h"
#include "Database/Sync/transaction-file.h"
#include "Library/library-test-support.h"
#include "Libs/Extensions/json-error.h"
#include "Libs/Extensions/json-writer.h"
#include "Libs/Extensions/uid.h"
#include "Platform/Foundation/decimal.h"
#include "Settings/UserDefaults/device-id.h"
#include "Web/Vue/History/history-service.h"
#include "Web/Vue/History/history-transaction-ref.h"
#include "Web/Vue/History/webview-plugin-history.h"
#include "support/log-capture.h"
#include "web-test-support.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <gtest/gtest.h>
#include <thread>

namespace {

using libtest::Shell;

// A library of this device and the folder's writer for other devices' transactions.
struct HistoryLibrary
{
    // Members are initialised in declaration order: the folder exists before the shell opens it,
    // and `other` points at the folder the library already has open. A file written through
    // `other` therefore lands where the library's own sync looks for other clients' transactions.
    QString folder = libtest::makeLibraryFolder();
    Shell shell;
    std::shared_ptr<QKFolvaraLibrary> library = shell.openReady(folder);
    VqStorageSystem other {QUrl::fromLocalFile(folder)};

    // writeRemote and writeRaw take the extension of their paths from this storage, so it is set
    // before either can run.
    HistoryLibrary() { other.setFileExtension(VqStorage::defaultFileExtension.toString()); }

    std::shared_ptr<platform::ManagedObjectContext> moc() const { return library->mainContext(); }
    VqSyncManager &sync() const { return *library->syncManager(); }

    // The record goes into the main context and stays unsaved until save() runs. The values are
    // set after the uid, so a "uid" key among them would replace the argument.
    void insert(const QString &entity, const QString &uid, const QVariantMap &values = {})
    {
        const auto record = moc()->insertNewObject(entity);
        record->setValue(u"uid", uid);
        for (auto it = values.begin(); it != values.end(); ++it)
            record->setValue(it.key(), it.value());
    }
    // Saving alone is not enough for a test that reads the log: the sync manager still has writes
    // to finish, and the wait holds the test until they are done.
    void save()
    {
        library->saveDocument();
        sync().waitForWrites();
    }

    // Transaction `index` of another client, written as that device would.
    void writeRemote(const QString &clientId, qint64 index, const QVariantList &lines,
                     const QString &deviceId, qint64 timestamp)
    {
        // The first transaction of a chain follows the library's info file.
        const std::optional<QString> previous
            = index == 0 ? other.checksum({QStringLiteral("info.json")}) : std::nullopt;
        // `previous` holds the checksum of info.json for index 0 and is empty for a later index. A
        // test that needs a second, linked transaction of one client would have to pass the
        // checksum of the first; the calls below all write index 0.
        const QByteArray data
            = transactionData(lines, timestamp, previous, std::optional<QString>(deviceId));
        // The path comes back as an optional and is dereferenced at once, so the client id and
        // index must be ones that yield a path.
        other.write(data,
                    *vqNumberedFilePath(QStringLiteral("transactions"), clientId, index,
                                        other.fileExtension()));
    }
    // Puts the bytes where a transaction is expected without passing them through transactionData,
    // so a test can plant a file that does not parse.
    void writeRaw(const QString &clientId, qint64 index, const QByteArray &bytes)
    {
        other.writeRaw(*vqNumberedFilePath(QStringLiteral("transactions"), clientId, index,
                                           other.fileExtension()),
                       bytes);
    }
    // Waits until the status names a transaction of the client for the uid.
    bool waitForNote(const QString &uid, const QString &clientId)
    {
        // Starts one sync and then polls the status it leaves. The result is that of the wait, so
        // callers put it in ASSERT_TRUE; without the note, the history they ask for next would
        // lack that client.
        library->doSync();
        return dbtest::waitOnMainThread([&] {
            // Each poll reads the status anew, because a copy from an earlier round would not show
            // notes added since.
            const SyncStatus status = sync().statusStorage().value();
            for (const HistoryTransactionRef &ref : transactionRefs(status, uid)) {
                if (ref.clientId == clientId)
                    return true;
            }
            return false;
        });
    }
    // Adds the entry under the status's lock without looking for a file behind it. This is how a
    // test gets a reference to a missing transaction or one with an impossible client id or index.
    void note(const QString &uid, const QString &clientId, qint64 index)
    {
        sync().statusStorage().withLock(
            [&](SyncStatus &status) { status.addTransaction(uid, clientId, index); });
    }
    // Gathered off the main thread, as the route does.
    SyncHistoryInfo history(const QString &uid)
    {
        std::optional<SyncHistoryInfo> result;
        std::thread worker([&] { result = loadRawHistory(uid, library); });
        dbtest::waitOnMainThread([&] { return result.has_value(); });
        // The join comes before `result` is read, so the worker has ended and its write is
        // complete. Should the wait give up early, the join still blocks until the load is over.
        worker.join();
        return *result;
    }
};

QJsonObject jsonOf(const SyncHistoryInfo &info)
{
    // Goes through the encoded bytes and back through the parser, so the tests look at what the
    // page would receive and not at the values held in memory.
    return QJsonDocument::fromJson(vqJSONEncode(syncHistoryInfoJson(info))).object();
}

} // namespace

TEST(HistoryService, WithoutSyncEngineTheAnswerIsTheUidAndNoTransactions)
{
    // The capture has to exist before the call, or the warning checked at the end would be missed.
    LogCapture log;
    // A library built without opening a folder has no sync manager, which is the condition the
    // warning reports.
    const auto closed = std::make_shared<QKFolvaraLibrary>();
    const SyncHistoryInfo info = loadRawHistory(QStringLiteral("doc"), closed);
    // Comparing the exact bytes also shows that "current" and "references" are left out, not
    // written as null or as empty objects.
    EXPECT_EQ(vqJSONEncode(syncHistoryInfoJson(info)),
              QByteArrayLiteral("{\"_id\":\"doc\",\"transactions\":[]}"));
    EXPECT_TRUE(log.messages(VqLogLevel_warning)
                    .contains(QStringLiteral("#history No sync manager or storage available")));
}

TEST(HistoryService, ChangesOfTwoDevicesWithTheirNamesAndReferences)
{
    HistoryLibrary f;
    ASSERT_TRUE(f.library);
    const QString doc = vqUUID(), contact = vqUUID(), category = vqUUID(), tag = vqUUID(),
                  otherDoc = vqUUID();
    f.insert(QStringLiteral("ContactSchema"), contact, {{QStringLiteral("title"), "Office Ltd"}});
    // The local document names the contact but neither the category nor the tag. These two are
    // named by device "abcde" alone, so finding them among the references shows that the other
    // device's lines were searched as well.
    f.insert(QStringLiteral("CategorySchema"), category, {{QStringLiteral("title"), "Travel"}});
    f.insert(QStringLiteral("TagSchema"), tag, {{QStringLiteral("title"), "Urgent"}});
    f.insert(QStringLiteral("DocumentSchema"), doc,
             {{QStringLiteral("title"), "Invoice"},
              {QStringLiteral("contact"), contact},
              {QStringLiteral("gross"), QVariant::fromValue(platform::Decimal(119))}});
    f.save();
    const QString here = f.sync().config().localClientId;
    // The device's own transaction must be noted too, since the checks below expect at least one
    // entry for `here`.
    ASSERT_TRUE(f.waitForNote(doc, here));

    // Device "abcde" (a 5-character id, no local record) writes two lines of the document in
    // one transaction, one without "_v" that names a category, and a line of another document
    // that names a tag. A second device has a long id and no local record either.
    const QString clientB = vqUUID(), clientC = vqUUID(), longDevice = vqUUID();
    // The map is taken by value, so adding "_id" and "_type" changes the lambda's copy and not the
    // caller's values.
    const auto line = [&](const QString &id, QVariantMap values) {
        values.insert(QStringLiteral("_id"), id);
        values.insert(QStringLiteral("_type"), QStringLiteral("doc"));
        return QVariant(values);
    };
    // Of these four lines, the first two become entries of the document's history. The third gives
    // just its category and the fourth just its tag, so client B ends up with two entries although
    // its file has four lines.
    f.writeRemote(clientB, 0,
                  {line(doc, {{"_v", 5}, {"title", "Invoice 2"}}),
                   line(doc, {{"_v", 6}, {"notes", "paid in cash"}}),
                   line(doc, {{"category", category}}),
                   line(otherDoc, {{"_v", 1}, {"tags", QVariantMap {{tag, true}}}})},
                  QStringLiteral("abcde"), 1'700'000'100);
    f.writeRemote(clientC, 0, {line(doc, {{"_v", 9}, {"reference", "R-1"}, {"gross", 142.8}})},
                  longDevice, 1'700'000'200);
    ASSERT_TRUE(f.waitForNote(doc, clientB));
    ASSERT_TRUE(f.waitForNote(doc, clientC));

    const SyncHistoryInfo info = f.history(doc);
    QMap<QString, QList<SyncHistoryTransaction>> byClient;
    // Grouping by client makes the checks independent of how the clients follow each other in the
    // list. Within a client the order is kept, so [0] is the title line and [1] the notes line.
    for (const SyncHistoryTransaction &entry : info.transactions)
        byClient[entry.cid].append(entry);
    // This must stop the test on failure, because the lines below index entries 0 and 1.
    ASSERT_EQ(byClient.value(clientB).size(), 2) << "two lines of one file, both with \"_v\"";
    EXPECT_EQ(byClient.value(clientB)[0].idx, 0);
    EXPECT_EQ(byClient.value(clientB)[0].ts, 1'700'000'100);
    // The line carries "_v" 5, yet `v` is 1: the field is not a copy of the line's own number.
    EXPECT_EQ(byClient.value(clientB)[0].v, 1);
    EXPECT_EQ(byClient.value(clientB)[0].did, QStringLiteral("abcde"));
    // With no local record to name the device, its title comes from the id. "abcde" has 5
    // characters and is shown whole, while the long id further down is cut to its first 8.
    EXPECT_EQ(byClient.value(clientB)[0].didTitle, QStringLiteral("abcde"));
    EXPECT_EQ(byClient.value(clientB)[1].change.value().toMap().value("notes"), "paid in cash");
    ASSERT_EQ(byClient.value(clientC).size(), 1);
    EXPECT_EQ(byClient.value(clientC)[0].didTitle, longDevice.left(8));
    // The number of local entries is left open; one is enough for the device id check that
    // follows.
    ASSERT_FALSE(byClient.value(here).isEmpty());
    EXPECT_EQ(byClient.value(here)[0].did, vqDeviceId());

    ASSERT_TRUE(info.references);
    EXPECT_EQ(info.references->value(contact).value().toMap().value("title"), "Office Ltd");
    EXPECT_EQ(info.references->value(category).value().toMap().value("title"), "Travel")
        << "a line without \"_v\" still names its records";
    EXPECT_EQ(info.references->value(tag).value().toMap().value("title"), "Urgent")
        << "another document's line in the same transaction";
    ASSERT_TRUE(info.current);
    EXPECT_EQ(info.current->value("_id").value(), doc);
    EXPECT_EQ(info.isRevisionSafety, false);

    // The wire form is JSON the page can read: amounts as numbers, optional fields left out.
    const QJsonObject json = jsonOf(info);
    EXPECT_EQ(json.value("_id").toString(), doc);
    EXPECT_TRUE(json.value("current").isObject());
    // Passes when the key is absent and when it holds a value; the one thing ruled out is a key
    // with null.
    EXPECT_FALSE(json.contains("defaultCurrency") && json.value("defaultCurrency").isNull());
    // The record was given a Decimal, so this fails if the amount is sent as a string.
    EXPECT_TRUE(json.value("current").toObject().value("gross").isDouble());
    // The flag gathers over the entries because the position of client C's change is not fixed. An
    // entry without "gross" reads as 0 and cannot match 142.8.
    bool amountChanged = false;
    for (const QJsonValue &entry : json.value("transactions").toArray())
        amountChanged
            |= entry.toObject().value("change").toObject().value("gross").toDouble() == 142.8;
    EXPECT_TRUE(amountChanged);
}

TEST(HistoryService, DamagedForgedAndMissingTransactionsAreLoggedAndTheRestListed)
{
    HistoryLibrary f;
    ASSERT_TRUE(f.library);
    const QString doc = vqUUID();
    // One good transaction gives the history something to keep beside the four bad entries added
    // below.
    f.insert(QStringLiteral("DocumentSchema"), doc, {{QStringLiteral("title"), "Kept"}});
    f.save();
    const QString here = f.sync().config().localClientId;
    ASSERT_TRUE(f.waitForNote(doc, here));

    const QString damaged = vqUUID(), missing = vqUUID();
    // A file that exists but cannot be parsed; the next note points to it. The note for `missing`
    // has no file at all, so the two take different ways to a read error.
    f.writeRaw(damaged, 7, QByteArrayLiteral("this is no transaction"));
    f.note(doc, damaged, 7);
    f.note(doc, missing, 3);
    // Used as part of a path, this client id would climb out of its folder, so the entry must be
    // dropped before a path is made from it.
    f.note(doc, QStringLiteral("../x"), 0);
    // The client id is this device's real one, so the negative index alone must be enough to have
    // the entry skipped.
    f.note(doc, here, -1);

    // Created after the saving and waiting above, so the warnings examined come from gathering the
    // history.
    LogCapture log;
    const SyncHistoryInfo info = f.history(doc);
    // Without this check the loop below would pass on an empty list and prove nothing.
    ASSERT_FALSE(info.transactions.isEmpty());
    for (const SyncHistoryTransaction &entry : info.transactions)
        EXPECT_EQ(entry.cid, here);
    const QStringList warnings = log.messages(VqLogLevel_warning);
    // Matches the start of the message, because read errors go on with the reader's own text after
    // the colon, which the test does not fix.
    const auto logged = [&](const QString &prefix) {
        return std::any_of(warnings.begin(), warnings.end(),
                           [&](const QString &m) { return m.startsWith(prefix); });
    };
    EXPECT_TRUE(logged(QStringLiteral("#history Error reading transaction ") + damaged
                       + QStringLiteral(".7: ")));
    EXPECT_TRUE(logged(QStringLiteral("#history Error reading transaction ") + missing
                       + QStringLiteral(".3: ")));
    EXPECT_TRUE(logged(QStringLiteral("#history Skipping forged transaction entry ../x.0")));
    EXPECT_TRUE(logged(QStringLiteral("#history Skipping forged transaction entry ") + here
                       + QStringLiteral(".-1")));
    // absolutePath() drops the last part of the path, so this looks for `x` beside the library
    // folder and not inside it.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(f.folder).absolutePath() + QStringLiteral("/x")));
}

TEST(HistoryService, ADeletedDocumentKeepsItsTransactionsButHasNoCurrentForm)
{
    HistoryLibrary f;
    ASSERT_TRUE(f.library);
    const QString doc = vqUUID();
    f.insert(QStringLiteral("DocumentSchema"), doc, {{QStringLiteral("title"), "Gone"}});
    f.save();
    const auto record = vqGetRecord<DocumentSchema>(f.moc().get(), doc);
    ASSERT_TRUE(record);
    // Deleting sets a flag and the record stays. The change is logged by the save that follows, as
    // any other change of a value would be.
    record->setValue(u"deleted_", true);
    f.save();
    ASSERT_TRUE(f.waitForNote(doc, f.sync().config().localClientId));

    const SyncHistoryInfo info = f.history(doc);
    // The insert and the flag were saved separately, so each gives an entry: at least two in all.
    EXPECT_GE(info.transactions.size(), 2);
    EXPECT_FALSE(info.current);
    EXPECT_FALSE(jsonOf(info).contains("current"));

    // A uid nobody knows is no error. Here `references` is present but empty, unlike the answer of
    // a library without a sync engine, where the key is missing altogether.
    const SyncHistoryInfo unknown = f.history(vqUUID());
    EXPECT_TRUE(unknown.transactions.isEmpty());
    EXPECT_FALSE(unknown.current);
    EXPECT_TRUE(unknown.references && unknown.references->isEmpty());
}

TEST(HistoryService, TransactionRefsReadAndWriteTheirObject)
{
    const HistoryTransactionRef ref {QStringLiteral("c1"), 42};
    EXPECT_EQ(HistoryTransactionRef::fromJson(ref.toJson()), ref);
    EXPECT_EQ(HistoryTransactionRef::fromJson({{"clientId", "c1"}, {"index", 42}}), ref);
    // References that compare equal must hash alike, or a hashed container would hold the same
    // transaction twice.
    EXPECT_EQ(qHash(ref), qHash(HistoryTransactionRef {QStringLiteral("c1"), 42}));
    // The index must be a number: the string "42" is refused, not converted. A missing client id,
    // tried next, throws the same error.
    EXPECT_THROW(HistoryTransactionRef::fromJson({{"clientId", "c1"}, {"index", "42"}}),
                 VqJSONError);
    EXPECT_THROW(HistoryTransactionRef::fromJson({{"index", 1}}), VqJSONError);

    SyncStatus status;
    // Added as b/2, a/5, a/1 and again a/5, the references come back as a/5, a/1, b/2. Client a
    // comes before b although b was added first, the indexes of one client keep the order in which
    // they were added, and the repeated 5 appears once.
    status.addTransaction("d", "b", 2);
    status.addTransaction("d", "a", 5);
    status.addTransaction("d", "a", 1);
    status.addTransaction("d", "a", 5);
    EXPECT_EQ(transactionRefs(status, "d"),
              (QList<HistoryTransactionRef> {{"a", 5}, {"a", 1}, {"b", 2}}));
    EXPECT_TRUE(transactionRefs(status, "other").isEmpty());
    EXPECT_TRUE(transactionRefs(SyncStatus {}, "d").isEmpty());
}

TEST(HistoryRoute, AnswersByUidAndRefusesWithoutOne)
{
    HistoryLibrary f;
    ASSERT_TRUE(f.library);
    // The lambda keeps a reference to `f` and may run at each request, so `f` is declared before
    // the host and outlives it.
    const auto host = VueHost::create([&] { return f.library; });
    host->pm().setupPlugin(std::make_shared<PluginHistory>(host));

    const auto ask = [&](const QString &path) {
        auto task
            = std::make_shared<webtest::FakeTask>(QStringLiteral("app-rest://localhost") + path);
        host->rest()->startTask(task);
        // ASSERT_TRUE cannot be used here: it returns without a value, and this lambda returns the
        // task.
        EXPECT_TRUE(task->waitForAnswer()) << path.toStdString();
        return task;
    };
    const auto missing = ask(QStringLiteral("/history"));
    ASSERT_TRUE(missing->error);
    EXPECT_EQ(missing->error->code, 404);
    EXPECT_EQ(missing->error->description, QStringLiteral("Missing uid parameter"));

    const QString unknown = vqUUID();
    // An unknown uid is a normal question with status 200 and an empty list. It is the missing
    // parameter that makes the request an error.
    const auto answer = ask(QStringLiteral("/history?id=") + unknown);
    ASSERT_FALSE(answer->error);
    EXPECT_EQ(answer->response.statusCode, 200);
    const QJsonObject body = QJsonDocument::fromJson(answer->data).object();
    EXPECT_EQ(body.value("_id").toString(), unknown);
    EXPECT_TRUE(body.value("transactions").toArray().isEmpty());
    EXPECT_FALSE(body.contains("current"));
    EXPECT_FALSE(answer->data.contains('\n')) << "compact";

    // A second plugin of the name is refused; the first keeps serving.
    LogCapture log;
    EXPECT_FALSE(host->pm().setupPlugin(std::make_shared<PluginHistory>(host)));
    EXPECT_TRUE(log.messages(VqLogLevel_warning)
                    .contains(QStringLiteral("Plugin PluginHistory is already registered.")));
    EXPECT_EQ(ask(QStringLiteral("/history?id=") + unknown)->response.statusCode, 200);

    // The host's provider may return null. The route then has to answer with an error, even though
    // the request has a uid.
    const auto orphan = VueHost::create([] { return std::shared_ptr<QKFolvaraLibrary>(); });
    orphan->pm().setupPlugin(std::make_shared<PluginHistory>(orphan));
    // Built by hand because `ask` sends its tasks to `host`.
    auto task
        = std::make_shared<webtest::FakeTask>(QStringLiteral("app-rest://localhost/history?id=x"));
    orphan->rest()->startTask(task);
    ASSERT_TRUE(task->waitForAnswer());
    ASSERT_TRUE(task->error);
    EXPECT_EQ(task->error->description, QStringLiteral("No library available"));
    // Both hosts are cleaned up while `f` still exists, since the provider of the first reads its
    // library.
    host->performCleanup();
    orphan->performCleanup();
}
