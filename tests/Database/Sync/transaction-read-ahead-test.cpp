#include "Database/Storage/numbered-file-path.h"
#include "Database/Storage/storage-system.h"
#include "Database/Sync/transaction-read-ahead.h"
#include "support/test-environment.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

const QString client = QStringLiteral("writer");

class ReadAhead : public ::testing::Test
{
protected:
    void SetUp() override
    {
        storage = std::make_shared<VqStorageSystem>(QUrl::fromLocalFile(folder));
        storage->setFileExtension(VqStorage::defaultFileExtension.toString());
    }

    void write(qint64 index, const QByteArray &data)
    {
        storage->writeRaw(*vqNumberedFilePath(QStringLiteral("transactions"), client, index,
                                              storage->fileExtension()),
                          data, VqStorage::WriteMode::replace);
    }

    // A transaction of `lines` changes.
    static QByteArray transaction(int lines)
    {
        QVariantList changes;
        for (int line = 0; line < lines; ++line)
            changes.append(QVariantMap {
                {"_id", QStringLiteral("u%1").arg(line)}, {"_type", "doc"}, {"_v", 1}});
        return transactionData(changes, 1, std::nullopt, std::nullopt);
    }

    const QString folder = testenv::makeTempFolder();
    std::shared_ptr<VqStorageSystem> storage;
};

} // namespace

TEST_F(ReadAhead, HandsOverFilesInOrderAndStopsReadingAtTheFirstMissingOne)
{
    // 0–2 and 4 parse, 3 is damaged, 5 is missing, 6 lies beyond the gap.
    for (qint64 index : {0, 1, 2, 4, 6})
        write(index, transaction(int(index) + 1));
    write(3, "not a transaction");
    VqTransactionReadAhead reader(storage, client, 0, 2);

    for (qint64 index : {0, 1, 2, 4}) {
        if (index == 4) {
            const auto damaged = reader.take(3);
            ASSERT_TRUE(damaged);
            EXPECT_EQ(damaged->stored.content, QByteArray("not a transaction"));
            EXPECT_FALSE(damaged->transaction); // the round parses it again to learn why
        }
        const auto read = reader.take(index);
        ASSERT_TRUE(read) << index;
        ASSERT_TRUE(read->transaction) << index;
        EXPECT_EQ(read->transaction->lines.size(), index + 1);
        EXPECT_FALSE(read->stored.checksum.isEmpty());
        reader.recycle(std::move(*read->transaction), {});
    }
    // Missing: the round looks for it itself, and for everything after it.
    EXPECT_FALSE(reader.take(5));
    EXPECT_FALSE(reader.take(6));
}

TEST_F(ReadAhead, SkipsWhatTheRoundPassedAndEndsWhileItsWindowIsFull)
{
    for (qint64 index = 0; index < 20; ++index)
        write(index, transaction(3));
    {
        VqTransactionReadAhead reader(storage, client, 0, 3);
        const auto later = reader.take(5); // 0–4 are dropped unread by the round
        ASSERT_TRUE(later);
        EXPECT_EQ(later->transaction->lines.size(), 3);
        EXPECT_FALSE(reader.take(4)); // gone past it
        ASSERT_TRUE(reader.take(6));
        // Left with a full window: ends without waiting for the round.
    }
    // No storage or no valid number: nothing is read, nothing waits.
    VqTransactionReadAhead none(nullptr, client, 0);
    EXPECT_FALSE(none.take(0));
    VqTransactionReadAhead negative(storage, client, -1);
    EXPECT_FALSE(negative.take(0));
    negative.recycle({}, {});
}
