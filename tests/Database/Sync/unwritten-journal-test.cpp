#include "Database/Storage/numbered-file-path.h"
#include "Database/Storage/storage-system.h"
#include "Database/Sync/transaction-file.h"
#include "Database/Sync/unwritten-journal.h"
#include "Libs/Extensions/json-value.h"
#include "support/test-environment.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace {

const QString client = QStringLiteral("client-a");
constexpr qint64 firstIndex = 7;

// Three batches with the values a change carries: a cleared field, a patch, text with a line
// break and characters beyond ASCII.
QList<SyncUnwrittenTransaction> batches()
{
    return {
        {{QVariantMap {{"_id", "c1"}, {"_v", 2}, {"title", "Line one\nline two, grüße"}}},
         1'700'000'001},
        {{QVariantMap {{"_id", "c1"}, {"_v", 3}, {"notes", vqJSONNull()}}}, 1'700'000'002},
        {{QVariantMap {{"_id", "d1"}, {"_v", 1}, {"tags", QVariantMap {{"a", true}}}},
          QVariantMap {{"_id", "d2"}, {"_v", 1}, {"_deleted", true}}},
         1'700'000'003},
    };
}

struct Case
{
    const char *name;
    qint64 stored; // transactions of the client from firstIndex on that are in the library
    std::function<void(QByteArray &file)> edit; // null: the file as written
    QList<int> expected; // the batches that remain to be written
};

} // namespace

// What the next opening takes from the file: the batches beyond the client's stored chain, up
// to the first line that a kill cut or that does not decode.
TEST(UnwrittenJournal, GivesTheBatchesBeyondTheStoredChainUpToADamagedLine)
{
    const auto cutLast = [](QByteArray &file) { file.chop(5); };
    const auto damageSecond = [](QByteArray &file) {
        const qsizetype header = file.indexOf('\n');
        file.insert(file.indexOf('\n', header + 1) + 1, "{\"changes\":");
    };
    const Case cases[] = {
        {"nothing stored", 0, nullptr, {0, 1, 2}},
        {"two stored", 2, nullptr, {2}},
        {"all stored", 3, nullptr, {}},
        {"last line cut by a kill", 0, cutLast, {0, 1}},
        {"second batch damaged", 0, damageSecond, {0}},
        {"header damaged", 0, [](QByteArray &file) { file.prepend("x"); }, {}},
        {"header only", 0, [](QByteArray &file) { file = file.left(file.indexOf('\n') + 1); }, {}},
        {"empty", 0, [](QByteArray &file) { file.clear(); }, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = testenv::makeTempFolder(QStringLiteral("journal"));
        VqStorageSystem storage(QUrl::fromLocalFile(folder + QStringLiteral("/library")));
        storage.setFileExtension(VqStorage::defaultFileExtension.toString());
        storage.writeNewInfoFile(QStringLiteral("w"), QStringLiteral("creator"), std::nullopt);
        for (qint64 n = 0; n < c.stored; ++n) {
            storage.write(transactionData(batches()[n].changes, batches()[n].timestamp,
                                          QStringLiteral("p"), std::nullopt),
                          *vqNumberedFilePath(QStringLiteral("transactions"), client,
                                              firstIndex + n, storage.fileExtension()));
        }
        const QString path = folder + QStringLiteral("/location/unwritten-changes.jsonl");
        VqUnwrittenJournal journal(path);
        ASSERT_TRUE(journal.start(client, firstIndex, batches().mid(0, 1)));
        ASSERT_TRUE(journal.append(batches().mid(1)));
        if (c.edit) {
            QByteArray bytes = testenv::fileBytes(path);
            c.edit(bytes);
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
        }

        QList<SyncUnwrittenTransaction> expected;
        for (const int n : c.expected)
            expected.append(batches()[n]);
        const auto unstored = VqUnwrittenJournal::unstored(path, &storage);
        ASSERT_EQ(unstored.has_value(), !expected.isEmpty());
        if (!unstored)
            continue;
        EXPECT_EQ(unstored->clientId, client);
        EXPECT_EQ(unstored->firstIndex, firstIndex + c.expected.front());
        EXPECT_EQ(unstored->batches, expected);
    }
}

TEST(UnwrittenJournal, StartingAgainDropsTheEarlierBatchesAndRemoveLeavesNoFile)
{
    const QString path = testenv::makeTempFolder() + QStringLiteral("/unwritten-changes.jsonl");
    VqUnwrittenJournal journal(path);
    ASSERT_TRUE(journal.start(client, 0, batches()));
    ASSERT_TRUE(journal.start(client, 3, batches().mid(2)));
    const auto contents = VqUnwrittenJournal::read(path);
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->clientId, client);
    EXPECT_EQ(contents->firstIndex, 3);
    EXPECT_EQ(contents->batches, batches().mid(2));

    journal.remove();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(VqUnwrittenJournal::read(path));
    // Appends need a started file: one after the removal would take numbers nobody named.
    EXPECT_FALSE(journal.append(batches()));
    EXPECT_FALSE(QFile::exists(path));
}
