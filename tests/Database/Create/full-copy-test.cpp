/*
 * Copies small two-client libraries with vqWriteFullCopy and checks what arrives: the returned
 * counts, the transactions, the asset references, the checksum chain and the encryption. The usual
 * path is to build a CopyTestLibrary on disk, open it through storageOf, copy it to a place from
 * copyPlace and open that place as a storage of its own, so that the checks read what was written.
 * An encrypted storage has to be unlocked before its records can be read, the source as well as
 * the copy. The last test needs no library and runs the reference helpers on records in memory.
 */
#include "Database/Create/copy-test-library.h"
#include "Database/Create/full-copy.h"
#include "Database/Create/library-copy-error.h"
#include "Database/Storage/storage-system.h"
#include "Database/Verify/library-verify.h"
#include "support/log-capture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace copytest;

// Runs the same library through a normal copy, a repair and a repair over a gap. Client B has
// transactions 0 to 3; with the gap number 2 is missing, so three are written and one counts as
// skipped. The asset counts are the same in all three rows, because a damaged or missing asset
// does not stop even a normal copy.
TEST(FullCopy, CopiesTwoClientsRenumberedRechainedAndCorrected)
{
    struct Case
    {
        const char *name;
        bool gap;
        bool repair;
        qint64 skippedTransactions;
        qint64 clientBWritten;
    };
    for (const Case &row : {Case {"normal", false, false, 0, 4}, Case {"repair", false, true, 0, 4},
                            Case {"repair over a gap", true, true, 1, 3}}) {
        SCOPED_TRACE(row.name);
        const CopyTestLibrary source(row.gap);
        const auto from = storageOf(source.folder);
        const QString place = copyPlace();
        LogCapture log;
        const FullCopyCounts counts
            = vqWriteFullCopy(*from, QUrl::fromLocalFile(place), row.repair, std::nullopt);

        // The referenced files are one whole, one damaged and one missing. The damaged one counts
        // as copied and as corrected, so 2 copied and 1 skipped already add up to 3.
        EXPECT_EQ(counts.referencedAssets, 3);
        EXPECT_EQ(counts.copiedAssets, 2);
        EXPECT_EQ(counts.skippedAssets, 1);
        EXPECT_EQ(counts.correctedAssets, 1);
        EXPECT_EQ(counts.skippedTransactions, row.skippedTransactions);
        EXPECT_EQ(counts.writtenTransactions.value(source.clientA), 3);
        EXPECT_EQ(counts.writtenTransactions.value(source.clientB), row.clientBWritten);
        // The warning gives a range from the first to the last missing index, so the single
        // missing transaction 2 reads as 2-2.
        if (row.gap) {
            EXPECT_TRUE(log.messages(VqLogLevel_userWarn)
                            .contains(QStringLiteral("Copy library: Skipped 1 missing "
                                                     "transaction(s) at index 2-2 for client ")
                                      + source.clientB));
        }

        const auto copy = storageOf(place);
        const SyncInfoFile info = copy->readStorageInfoFile();
        EXPECT_EQ(info.workspaceId, source.workspaceId);
        EXPECT_EQ(info.createClientId, source.clientA);
        EXPECT_FALSE(info.encryption);
        EXPECT_TRUE(verifyLibraryStorage(*copy).passed());

        const auto a = transactionsOf(*copy, source.clientA);
        const auto b = transactionsOf(*copy, source.clientB);
        // Stops here on a wrong count, since the at() calls below need these entries to exist.
        ASSERT_EQ(a.size(), 3);
        // The device id is in the header of client A's first transaction and absent from the
        // second.
        EXPECT_EQ(a.at(0).header.did, source.clientA + QStringLiteral("-device"));
        EXPECT_FALSE(a.at(1).header.did);
        EXPECT_EQ(a.at(0).header.t, 1'700'000'000);
        // The damaged file keeps its name and type; its reference takes the bytes' checksum.
        const auto corrupt = assetInfoFromAssetUrl(
            lineOf(a, source.corruptDoc).value(QStringLiteral("asset")).toString());
        ASSERT_TRUE(corrupt);
        EXPECT_EQ(corrupt->checksum, dataChecksumText(source.corruptBytes));
        EXPECT_EQ(corrupt->name, u"scan.pdf");
        EXPECT_EQ(corrupt->index, 1);
        // Neither a busy mark nor a reference to the missing file may arrive, or the copy would
        // point to an asset it does not hold.
        EXPECT_FALSE(lineOf(a, source.corruptDoc).contains(QStringLiteral("busy")));
        EXPECT_FALSE(lineOf(b, source.missingDoc).contains(QStringLiteral("asset")));
        // This device's watched folder stays behind; the other device's comes along.
        EXPECT_TRUE(lineOf(a, source.ownFolder).isEmpty());
        EXPECT_FALSE(lineOf(a, source.otherFolder).isEmpty());
    }
}

TEST(FullCopy, AGapStopsANormalCopyAndTheEndOfEveryChainDoesNot)
{
    const CopyTestLibrary source(true);
    const auto from = storageOf(source.folder);
    const QString place = copyPlace();
    try {
        vqWriteFullCopy(*from, QUrl::fromLocalFile(place), false, std::nullopt);
        // FAIL returns from the test, so the check after the catch is reached only once the copy
        // error was thrown.
        FAIL() << "a gap must stop a normal copy";
    } catch (const VqLibraryCopyError &error) {
        EXPECT_EQ(error.code(), VqLibraryCopyError::Code::transactionMissing);
    }
    // Stopped half-way: no info file, so the folder never opens as a library.
    EXPECT_FALSE(QFile::exists(place + QStringLiteral("/info.json")));
}

// Client B's transaction 3 becomes number 1003, which leaves 3 to 1002 empty, exactly a thousand
// numbers. A search that took such a run for the end of the chain would drop the last file without
// a word.
TEST(FullCopy, ATransactionBeyondAThousandMissingNumbersIsReportedNotLostSilently)
{
    const CopyTestLibrary source(false);
    const QString moved = source.transactionFile(source.clientB, 1003);
    // Renaming creates no folders, and the one that number 1003 belongs in may not exist yet.
    QDir().mkpath(QFileInfo(moved).path());
    ASSERT_TRUE(QFile::rename(source.transactionFile(source.clientB, 3), moved));
    const auto from = storageOf(source.folder);

    EXPECT_THROW(vqWriteFullCopy(*from, QUrl::fromLocalFile(copyPlace()), false, std::nullopt),
                 VqLibraryCopyError);
    // The repair gets its own place, since a copy that stopped with an error can leave files
    // behind.
    const QString place = copyPlace();
    const FullCopyCounts counts
        = vqWriteFullCopy(*from, QUrl::fromLocalFile(place), true, std::nullopt);
    // Transactions 0 to 2 are written. The skipped count is 1, for the file beyond the gap, and
    // not 1000 for the empty numbers.
    EXPECT_EQ(counts.writtenTransactions.value(source.clientB), 3);
    EXPECT_EQ(counts.skippedTransactions, 1);
    EXPECT_TRUE(verifyLibraryStorage(*storageOf(place)).passed());
}

TEST(FullCopy, APasswordSealsEveryFileOfTheCopyAndTheChainRunsOverTheSealedBytes)
{
    const CopyTestLibrary source(false);
    const auto from = storageOf(source.folder);
    const QString place = copyPlace();
    vqWriteFullCopy(*from, QUrl::fromLocalFile(place), false, QStringLiteral("copy secret"));

    const auto copy = storageOf(place);
    const SyncInfoFile info = copy->readStorageInfoFile();
    ASSERT_TRUE(info.encryption);
    // readRaw returns the stored bytes without opening the seal, so it works before tryUnlock and
    // shows what is on disk.
    const auto raw = copy->readRaw(*vqNumberedFilePath(QStringLiteral("transactions"),
                                                       source.clientA, 0, QStringLiteral(".dat")));
    ASSERT_TRUE(raw);
    EXPECT_THROW(transactionParse(*raw), std::exception); // sealed, not plain
    ASSERT_TRUE(copy->tryUnlock(QStringLiteral("copy secret"), *info.encryption));
    EXPECT_TRUE(verifyLibraryStorage(*copy).passed());
    // Held by value: the list is a temporary, and a reference into it would dangle after this
    // line.
    const auto second = transactionsOf(*copy, source.clientA).at(1);
    // Transaction 1 carries the checksum of file 0 as stored in the copy, so sealing has to come
    // before the checksum is taken.
    EXPECT_EQ(second.header.p,
              copy->checksum(*vqNumberedFilePath(QStringLiteral("transactions"), source.clientA, 0,
                                                 QStringLiteral(".dat"))));
}

TEST(FullCopy, ACopyThatChangesTheEncryptionIsANewWorkspaceAndLocksNothingOut)
{
    struct Case
    {
        const char *name;
        std::optional<QString> sourcePassword;
        std::optional<QString> copyPassword;
        // Whether the copy keeps the workspace id of its source. Going from plain to sealed or
        // back gives a new id; changing one password for another keeps it.
        bool sameWorkspace;
    };
    const QString oldSecret = QStringLiteral("old secret");
    const QString newSecret = QStringLiteral("new secret");
    for (const Case &row : {Case {"plain to sealed", {}, newSecret, false},
                            Case {"sealed to plain", oldSecret, {}, false},
                            Case {"sealed to sealed", oldSecret, newSecret, true}}) {
        SCOPED_TRACE(row.name);
        const CopyTestLibrary source(false, QStringLiteral("Source"), row.sourcePassword);
        const auto from = storageOf(source.folder);
        const SyncInfoFile sourceInfo = from->readStorageInfoFile();
        // The unlocking applies to this storage object, so the copy has to be made from the same
        // one.
        if (row.sourcePassword) {
            ASSERT_TRUE(from->tryUnlock(*row.sourcePassword, *sourceInfo.encryption));
        }
        const QString place = copyPlace();
        EXPECT_EQ(vqWriteFullCopy(*from, QUrl::fromLocalFile(place), false, row.copyPassword)
                      .copiedAssets,
                  2);

        const auto copy = storageOf(place);
        const SyncInfoFile info = copy->readStorageInfoFile();
        // Comparing the equality with the flag covers both outcomes: equal ids where expected,
        // different ids otherwise.
        EXPECT_EQ(info.workspaceId == source.workspaceId, row.sameWorkspace);
        EXPECT_EQ(info.encryption.has_value(), row.copyPassword.has_value());
        if (row.copyPassword) {
            ASSERT_TRUE(copy->tryUnlock(*row.copyPassword, *info.encryption));
        }
        EXPECT_TRUE(verifyLibraryStorage(*copy).passed());
        // Follows the reference inside the copied record to its file, because the client id and
        // index in the source need not be those in the copy.
        const auto asset
            = assetInfoFromAssetUrl(lineOf(transactionsOf(*copy, source.clientA), source.wholeDoc)
                                        .value(QStringLiteral("asset"))
                                        .toString());
        ASSERT_TRUE(asset);
        EXPECT_EQ(copy->read(*vqNumberedFilePath(QStringLiteral("assets"), asset->clientId,
                                                 asset->index, QStringLiteral(".dat"))),
                  source.wholeBytes);
        // The source still opens on this machine.
        EXPECT_NO_THROW(storageOf(source.folder)->readStorageInfoFile());
    }
}

TEST(FullCopy, TheRecordsOfACopyAreCollectedAndRewrittenByTheirAssetReferences)
{
    const QString first
        = assetUrlFromAssetContent(assetContentForData("one"), QStringLiteral("c1"), 17);
    const QString later
        = assetUrlFromAssetContent(assetContentForData("two"), QStringLiteral("c1"), 17);
    const QString other
        = assetUrlFromAssetContent(assetContentForData("three"), QStringLiteral("c1"), 2);
    VqCopyAssetReferences references;
    // References are keyed by client id and index, as in "c1.17", without the checksum. The first
    // two records therefore share one key, while the number 5 and the bare string add nothing.
    vqCopyCollectAssetReferences(
        {QVariantMap {{QStringLiteral("asset"), first}},
         QVariantMap {{QStringLiteral("asset"), later}, {QStringLiteral("assetOriginal"), other}},
         QVariantMap {{QStringLiteral("asset"), 5}}, QVariant(QStringLiteral("no change"))},
        references);
    ASSERT_EQ(references.keys(), (QStringList {QStringLiteral("c1.17"), QStringLiteral("c1.2")}));
    // For a repeated key the later record wins, so the checksum kept is that of "two".
    EXPECT_EQ(references.value(QStringLiteral("c1.17")), *assetInfoFromAssetUrl(later));

    // Only c1.17 has a new address. The original, c1.2, has none and is removed, as are the net
    // and extraction fields, while the title passes through untouched.
    const QVariantMap rewritten = vqCopyRewriteAssetReferences(
        {{QStringLiteral("asset"), later},
         {QStringLiteral("assetOriginal"), other},
         {QStringLiteral("net"), 1},
         {QStringLiteral("title"), QStringLiteral("x")},
         {QStringLiteral("assetExtraction"), QStringLiteral("y")}},
        {{QStringLiteral("c1.17"), QStringLiteral("asset:///c1/0/new")}});
    EXPECT_EQ(rewritten,
              (QVariantMap {{QStringLiteral("asset"), QStringLiteral("asset:///c1/0/new")},
                            {QStringLiteral("title"), QStringLiteral("x")}}));
}
