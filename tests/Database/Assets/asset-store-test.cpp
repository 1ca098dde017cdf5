/*
 * Stores assets in a fake library on a temporary folder and reads them back through the cache, the
 * files and local copies. The sync status hands out the number that goes into both the file path
 * and the asset URL, and the URL is then the handle for reading. Several tests open a second
 * library object on the same folder: its cache starts empty, so it has to read what is really on
 * disk. Other tests cover the limits of the cache and a document that stores its data through the
 * library of its context.
 */
#include "Database/Assets/asset-cache.h"
#include "Database/Assets/asset-store.h"
#include "Database/Assets/asset-url.h"
#include "Database/Assets/fake-asset-library.h"
#include "Database/Schema/document-schema.h"
#include "Database/Storage/library-of-context.h"
#include "Libs/Extensions/checksum-text.h"
#include "Libs/Extensions/uid.h"
#include "Platform/Files/file-io.h"
#include "support/library-database.h"
#include "support/log-capture.h"
#include "support/test-environment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

const QByteArray pdfBytes("%PDF-1.4 receipt");

QByteArray fileBytes(const QString &path)
{
    return platform::readFile(path);
}

// Creates the parent folders first, so a test can plant a file at a path the store has not used
// yet. The ASSERT leaves only this helper, not the calling test. The bytes reach the disk when the
// QFile is destroyed at the end.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(AssetStoreTest, NumbersFilesFromTheStatusAndNamesThemByUrl)
{
    FakeAssetLibrary library(testenv::makeTempFolder());
    const std::optional<QString> first
        = vqAssetStoreInLibrary(library, pdfBytes, QStringLiteral("a.pdf"), {}, {});
    ASSERT_TRUE(first);
    // The path is built from client "C" and number 0, the first the status hands out.
    EXPECT_EQ(fileBytes(library.filePath(QStringLiteral("assets/C/1/0.dat"))), pdfBytes);
    const std::optional<AssetInfo> info = assetInfoFromAssetUrl(first);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->clientId, QStringLiteral("C"));
    EXPECT_EQ(info->index, 0);
    EXPECT_EQ(info->checksum, dataChecksumText(pdfBytes));

    const std::optional<QString> second
        = vqAssetStoreInLibrary(library, QByteArray("other"), {}, {}, {});
    EXPECT_EQ(assetInfoFromAssetUrl(second)->index, 1);
    // The status holds the next number to use: after files 0 and 1 it stands at 2.
    EXPECT_EQ(library.fakeSync().assetIndex(), 2);
}

TEST(AssetStoreTest, SameChecksumKeepsTheCurrentUrlAndNumber)
{
    FakeAssetLibrary library(testenv::makeTempFolder());
    const std::optional<QString> stored = vqAssetStoreInLibrary(library, pdfBytes, {}, {}, {});
    ASSERT_TRUE(stored);
    // The last argument is the URL the caller holds now. Its checksum matches the new bytes, so it
    // comes back as it is: the new name is not taken over, no number is used and no second file
    // appears.
    EXPECT_EQ(vqAssetStoreInLibrary(library, pdfBytes, QStringLiteral("renamed"), {}, stored),
              stored);
    EXPECT_EQ(library.fakeSync().assetIndex(), 1);
    EXPECT_FALSE(QFile::exists(library.filePath(QStringLiteral("assets/C/1/1.dat"))));
}

// A status file restored from an old copy hands out numbers whose files exist: they must
// survive, and the store moves on to a free number.
TEST(AssetStoreTest, NeverOverwritesAnAssetFileOfAUsedNumber)
{
    FakeAssetLibrary library(testenv::makeTempFolder());
    writeBytes(library.filePath(QStringLiteral("assets/C/1/0.dat")), "kept 0");
    writeBytes(library.filePath(QStringLiteral("assets/C/1/1.dat")), "kept 1");
    // The status starts at 0. Numbers 0 and 1 are taken by files, so the asset goes to 2 and the
    // status moves on to 3, past the skipped numbers too.
    const std::optional<QString> stored = vqAssetStoreInLibrary(library, pdfBytes, {}, {}, {});
    ASSERT_TRUE(stored);
    EXPECT_EQ(assetInfoFromAssetUrl(stored)->index, 2);
    EXPECT_EQ(fileBytes(library.filePath(QStringLiteral("assets/C/1/0.dat"))), "kept 0");
    EXPECT_EQ(fileBytes(library.filePath(QStringLiteral("assets/C/1/1.dat"))), "kept 1");
    EXPECT_EQ(fileBytes(library.filePath(QStringLiteral("assets/C/1/2.dat"))), pdfBytes);
    EXPECT_EQ(library.fakeSync().assetIndex(), 3);
}

TEST(AssetStoreTest, AFailedStoreConsumesItsNumber)
{
    FakeAssetLibrary library(testenv::makeTempFolder());
    // A plain file in the place of the folder keeps the store from creating anything below it.
    writeBytes(library.filePath(QStringLiteral("assets")), "a file where the folder belongs");
    LogCapture log;
    EXPECT_FALSE(vqAssetStoreInLibrary(library, pdfBytes, {}, {}, {}));
    ASSERT_EQ(log.messages(VqLogLevel_warning).size(), 1);
    EXPECT_TRUE(log.messages(VqLogLevel_warning).first().startsWith(u"Error storing asset "));

    QFile::remove(library.filePath(QStringLiteral("assets")));
    // The failed attempt used up number 0, so the next asset gets 1 although no file 0 was ever
    // written.
    EXPECT_EQ(assetInfoFromAssetUrl(vqAssetStoreInLibrary(library, pdfBytes, {}, {}, {}))->index,
              1);

    // Without storage the attempt fails as well, yet it takes number 2 and leaves the status at 3.
    // A number is taken before it is known whether the write succeeds.
    library.dropStorage();
    EXPECT_FALSE(vqAssetStoreInLibrary(library, "x", {}, {}, {}));
    EXPECT_EQ(library.fakeSync().assetIndex(), 3);
}

TEST(AssetStoreTest, EncryptedAssetIsSealedOnDiskAndPlainToReaders)
{
    const QString folder = testenv::makeTempFolder();
    FakeAssetLibrary library(folder);
    // Has to come before the store, as the asset is sealed with the key that exists when it is
    // written.
    library.plainStorage().createEncryptionInfo(QStringLiteral("secret"));
    const std::optional<QString> stored = vqAssetStoreInLibrary(library, pdfBytes, {}, {}, {});
    ASSERT_TRUE(stored);
    const QByteArray onDisk = fileBytes(library.filePath(QStringLiteral("assets/C/1/0.dat")));
    // Sealing adds 28 bytes, so the 16 bytes of the receipt take 44 on disk.
    EXPECT_EQ(onDisk.size(), pdfBytes.size() + 28);
    EXPECT_FALSE(onDisk.contains(pdfBytes));
    EXPECT_EQ(vqAssetDataForUrl(library, *stored), pdfBytes); // from the cache

    FakeAssetLibrary reopened(folder);
    // The second library has an empty cache and needs the same key; the matching bytes therefore
    // prove that the file itself can be opened again.
    reopened.plainStorage().setEncryptionKey(library.plainStorage().encryptionKey());
    EXPECT_EQ(vqAssetDataForUrl(reopened, *stored), pdfBytes); // from the file
}

TEST(AssetStoreTest, ReadsTheCacheFirstAndTestsFilesAgainstTheirChecksum)
{
    const QString folder = testenv::makeTempFolder();
    FakeAssetLibrary library(folder);
    const std::optional<QString> stored = vqAssetStoreInLibrary(library, pdfBytes, {}, {}, {});
    ASSERT_TRUE(stored);
    // Spoils the file behind the library's back. The library that stored the asset still answers
    // with the good bytes, because it looks in its cache before the disk.
    writeBytes(library.filePath(QStringLiteral("assets/C/1/0.dat")), "damaged");
    EXPECT_EQ(vqAssetDataForUrl(library, *stored), pdfBytes);

    FakeAssetLibrary reopened(folder);
    LogCapture log;
    // With an empty cache the damaged file is read, fails its checksum and is withheld with a
    // warning instead of being returned.
    EXPECT_FALSE(vqAssetDataForUrl(reopened, *stored));
    EXPECT_EQ(log.messages(VqLogLevel_warning),
              QStringList {QStringLiteral("vqAssetDataForUrl: Checksum mismatch for: ") + *stored});
    QFile::remove(library.filePath(QStringLiteral("assets/C/1/0.dat")));
    // A missing file and a URL that is no asset URL give no data either.
    EXPECT_FALSE(vqAssetDataForUrl(reopened, *stored));
    EXPECT_FALSE(vqAssetDataForUrl(reopened, QStringLiteral("file:///x")));
}

// A batch of large scans stays in the cache only up to its total size, the newest kept; small
// files are kept up to the count limit. One buffer under many names: the test itself holds
// only one.
TEST(AssetCache, KeepsTheNewestFilesUpToItsTotalSizeAndCount)
{
    const struct
    {
        const char *name;
        qsizetype size;
        int stored;
        // How many files should survive. For scans it is the total limit divided by 9 MiB, rounded
        // down, since a file that fits only in part is dropped. The 150 receipts come to just 600
        // KiB, so there the count limit decides.
        int kept;
    } cases[] = {
        {"scans", 9 << 20, 40, int(VqAssetCache::totalCostLimit / (9 << 20))},
        {"receipts", 4 << 10, 150, int(VqAssetCache::countLimit)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        VqAssetCache cache;
        const QByteArray bytes(c.size, 'x');
        const auto url = [](int n) { return QStringLiteral("asset:%1").arg(n); };
        for (int n = 0; n < c.stored; ++n)
            cache.setData(url(n), bytes);
        // Counted only after the last insertion, so that the lookups cannot influence which
        // entries are pushed out.
        int kept = 0;
        for (int n = 0; n < c.stored; ++n)
            kept += cache.data(url(n)) ? 1 : 0;
        EXPECT_EQ(kept, c.kept);
        // The count alone would not show which files were kept: the last one must be there and the
        // first one gone.
        EXPECT_TRUE(cache.data(url(c.stored - 1)));
        EXPECT_FALSE(cache.data(url(0)));
    }
}

TEST(AssetStoreTest, DocumentDataIsNamedAsPdfInItsOwnLibrary)
{
    dbtest::LibraryDatabase database;
    auto library = std::make_shared<FakeAssetLibrary>(testenv::makeTempFolder());
    vqSetLibraryOfContext(*database.main(), library);
    const auto document = std::dynamic_pointer_cast<DocumentSchema>(
        database.insert(QStringLiteral("DocumentSchema"), vqUUID()));
    ASSERT_TRUE(document);

    document->vqSetAssetData(pdfBytes, {}, {});
    // The document makes sure of a PDF ending. An empty name becomes "unnamed.pdf", "a.PDF" passes
    // because case is ignored, and "photo.png" gets ".pdf" appended rather than its ending
    // replaced.
    EXPECT_EQ(assetInfoFromAssetUrl(document->asset())->name, QStringLiteral("unnamed.pdf"));
    document->vqSetAssetData("second", QStringLiteral("a.PDF"), {});
    EXPECT_EQ(assetInfoFromAssetUrl(document->asset())->name, QStringLiteral("a.PDF"));
    document->vqSetAssetData("third", QStringLiteral("photo.png"), {});
    EXPECT_EQ(assetInfoFromAssetUrl(document->asset())->name, QStringLiteral("photo.png.pdf"));

    const std::optional<QString> kept = document->asset();
    // The context must not keep the library alive. Once the test lets go of it the store has no
    // target, and the document keeps its last URL instead of losing it.
    library.reset();
    document->vqSetAssetData("lost", {}, {});
    EXPECT_EQ(document->asset(), kept);
}

TEST(AssetStoreTest, LocalFileIsMadeOnceInTheLibraryLocationFolder)
{
    FakeAssetLibrary library(testenv::makeTempFolder());
    // A start other than 0 makes the number easy to spot in the names below.
    library.fakeSync().setAssetIndex(17);
    const std::optional<QString> stored = vqAssetStoreInLibrary(
        library, pdfBytes, QString(), QStringLiteral("application/x-unknown-kind"), {});
    ASSERT_TRUE(stored);
    FakeAssetLibrary reopened(library.fileURL()->toLocalFile()); // reads the file, not the cache
    const std::optional<QUrl> local = vqAssetLocalFileUrl(reopened, stored);
    ASSERT_TRUE(local);
    // With no name the number serves as the stem, and a type without a known ending gives "bin".
    // The folder "C-17" joins client and number, which keeps equal file names of different assets
    // apart.
    EXPECT_EQ(local->fileName(), QStringLiteral("17.bin"));
    EXPECT_EQ(fileBytes(local->toLocalFile()), pdfBytes);
    EXPECT_TRUE(local->toLocalFile().endsWith(u"/C-17/17.bin"));

    // With the stored file gone, the same answer can only come from the copy made by the first
    // call.
    QFile::remove(library.filePath(QStringLiteral("assets/C/1/17.dat")));
    EXPECT_EQ(vqAssetLocalFileUrl(reopened, stored), local);
}

TEST(AssetStoreTest, LibraryLocationsDifferByPlace)
{
    FakeAssetLibrary first(testenv::makeTempFolder());
    FakeAssetLibrary second(testenv::makeTempFolder());
    FakeAssetLibrary firstAgain(first.fileURL()->toLocalFile());
    ASSERT_TRUE(getTmpFolder(first));
    EXPECT_NE(getTmpFolder(first), getTmpFolder(second));
    // Two separate objects on one path agree, so the folder follows from the library's place and
    // not from the object.
    EXPECT_EQ(getTmpFolder(first), getTmpFolder(firstAgain));
    EXPECT_TRUE(QDir(getTmpFolder(first)->toLocalFile()).exists());
}

} // namespace
