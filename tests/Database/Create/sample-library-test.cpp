/*
 * Generates a sample library in a temporary folder and checks what reaches the disk. The first
 * test compares two results of one run: the items in the JSON side file and the lines of the one
 * stored transaction, read back through the storage, which is unlocked first when a password was
 * given. The second test makes the destination impossible to create and looks at the return value,
 * the path and the error log.
 */
#include "Database/Create/copy-test-library.h"
#include "Database/Create/sample-test-library.h"
#include "support/log-capture.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace copytest;
using namespace sampletest;

TEST(SampleLibrary, TheFirstTransactionHoldsTheDefaultsThenTheScriptsRecordsAndTheFileStaysPlain)
{
    for (const std::optional<QString> &password :
         {std::optional<QString>(), std::optional<QString>(QStringLiteral("sample secret"))}) {
        SCOPED_TRACE(password ? "encrypted" : "plain");
        const QString folder = samplePlace();
        ASSERT_TRUE(generate(folder, password));

        const QVariantMap result = fakeFile(folder); // plain JSON in both cases
        const QVariantList items = result.value(QStringLiteral("items")).toList();
        EXPECT_EQ(result.value(QStringLiteral("pdf")).toList().size(), documentCount);

        const auto storage = storageOf(folder);
        const SyncInfoFile info = storage->readStorageInfoFile();
        EXPECT_EQ(info.encryption.has_value(), password.has_value());
        // Unlocking has to come before transactionsOf, which reads the lines through this same
        // storage object.
        if (password) {
            ASSERT_TRUE(storage->tryUnlock(*password, *info.encryption));
        }
        const auto transactions = transactionsOf(*storage, storage->clientIds().value(0));
        ASSERT_EQ(transactions.size(), 1);
        const QVariantList lines = transactions.first().lines;
        ASSERT_EQ(lines.size(), 2 + items.size());
        EXPECT_EQ(lines.at(0).toMap().value(QStringLiteral("_type")).toString(), u"settings");
        EXPECT_EQ(lines.at(1).toMap().value(QStringLiteral("_type")).toString(), u"local");
        for (qsizetype n = 0; n < items.size(); ++n)
            EXPECT_EQ(lines.at(2 + n).toMap().value(QStringLiteral("_id")),
                      items.at(n).toMap().value(QStringLiteral("_id")));
    }
}

TEST(SampleLibrary, AFailedGenerationLeavesNothingAndIsLogged)
{
    const QString blocked
        = testenv::makeTempFolder(QStringLiteral("blocked")) + QStringLiteral("/file");
    // Opening creates a regular file where generate needs a parent folder, so nothing can be made
    // beneath it. The temporary QFile closes at the end of the statement.
    QFile(blocked).open(QIODevice::WriteOnly);
    LogCapture log;
    EXPECT_FALSE(generate(blocked + QStringLiteral("/Sample")));
    EXPECT_FALSE(QFile::exists(blocked + QStringLiteral("/Sample")));
    const QStringList errors = log.messages(VqLogLevel_error);
    EXPECT_TRUE(std::any_of(errors.cbegin(), errors.cend(), [](const QString &line) {
        return line.startsWith(QStringLiteral("Error writing changes: "));
    }));
}
