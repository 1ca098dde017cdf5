/*
 * Checks how a document holds its asset URLs and gets from them to files, copies and bytes. The
 * guarded setters filter what is stored, the library turns a URL into a path, and loading compares
 * the bytes with the checksum in the URL. The fixture ties a library on an empty folder to the
 * context, and the document finds its library through that context.
 */
#include "Database/Assets/asset-store.h"
#include "Database/Assets/fake-asset-library.h"
#include "Database/Schema/document-schema.h"
#include "Database/Storage/library-of-context.h"
#include "Libs/Extensions/uid.h"
#include "Platform/Files/file-io.h"
#include "support/library-database.h"
#include "support/log-capture.h"
#include "support/test-environment.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

const QByteArray pdfBytes("%PDF-1.4 invoice");

class DocumentAssetsTest : public ::testing::Test
{
protected:
    DocumentAssetsTest() : library(std::make_shared<FakeAssetLibrary>(testenv::makeTempFolder()))
    {
        vqSetLibraryOfContext(*database.main(), library);
        document = std::dynamic_pointer_cast<DocumentSchema>(
            database.insert(QStringLiteral("DocumentSchema"), vqUUID()));
    }

    dbtest::LibraryDatabase database;
    std::shared_ptr<FakeAssetLibrary> library;
    std::shared_ptr<DocumentSchema> document;
};

TEST_F(DocumentAssetsTest, SettersStoreOnlyAssetUrlTexts)
{
    // Only the asset: prefix is checked, not whether the rest parses, so later readers have to
    // cope with such a text.
    document->setVqAsset(QStringLiteral("asset:not parsable"));
    EXPECT_EQ(document->asset(), QStringLiteral("asset:not parsable"));
    // The prefix is case-sensitive. A refused text leaves the former value in place and logs a
    // warning, and an empty text is refused as well.
    for (const QString &refused :
         {QString(), QStringLiteral("file:///a.pdf"), QStringLiteral("ASSET:///C/1/a")}) {
        LogCapture log;
        document->setVqAsset(refused);
        EXPECT_EQ(document->asset(), QStringLiteral("asset:not parsable"));
        EXPECT_EQ(log.messages(VqLogLevel_warning),
                  QStringList {QStringLiteral("Invalid vqAsset URL: ") + refused});
    }
    // No value, unlike an empty text, is allowed and clears the asset.
    document->setVqAsset(std::nullopt);
    EXPECT_FALSE(document->asset());

    LogCapture log;
    document->setVqAssetOriginal(QStringLiteral("x"));
    EXPECT_EQ(log.messages(VqLogLevel_warning),
              QStringList {QStringLiteral("Invalid vqAssetOriginal URL: x")});
}

TEST_F(DocumentAssetsTest, ObserversOfTheGuardedPropertyHearOfRawChanges)
{
    int told = 0;
    document->addObserver(QStringLiteral("vqAsset"), [&](const auto &) { ++told; });
    // The change goes through the raw setter, yet an observer of vqAsset is told once.
    document->setAsset(QStringLiteral("asset:///C/1/a"));
    EXPECT_EQ(told, 1);
}

TEST_F(DocumentAssetsTest, OriginalFileExtensionFallsBackToBin)
{
    EXPECT_EQ(document->vqAssetOriginalFileExtension(), QStringLiteral("bin"));
    document->setAssetOriginal(QStringLiteral("asset:garbage"));
    EXPECT_EQ(document->vqAssetOriginalFileExtension(), QStringLiteral("bin"));
    // Stored without a name, so the extension comes from the MIME type.
    document->setAssetOriginal(
        vqAssetStoreInLibrary(*library, "png", {}, QStringLiteral("image/png"), {}));
    EXPECT_EQ(document->vqAssetOriginalFileExtension(), QStringLiteral("png"));
}

TEST_F(DocumentAssetsTest, AssetFileUrlIsInTheGivenLibrary)
{
    const QString url = QStringLiteral("asset:///C/0/a.pdf?t=application%2Fpdf&s=1&d=abc");
    // The path depends on the number in the URL, not on the name. 0 gives 1/0.dat, while 1234 is
    // split into 1 and 234 behind a leading 2, the count of parts.
    EXPECT_EQ(assetFileUrl(library, url),
              QUrl::fromLocalFile(library->filePath(QStringLiteral("assets/C/1/0.dat"))));
    EXPECT_EQ(assetFileUrl(library, QStringLiteral("asset:///C/1234/a?s=1&d=abc")),
              QUrl::fromLocalFile(library->filePath(QStringLiteral("assets/C/2/1/234.dat"))));
    EXPECT_FALSE(assetFileUrl(nullptr, url));
    // A negative number has no path, so the answer is empty, as it is without a library or a text.
    EXPECT_FALSE(assetFileUrl(library, QStringLiteral("asset:///C/-1/a?s=1&d=abc")));
    EXPECT_FALSE(assetFileUrl(library, QString()));
}

TEST_F(DocumentAssetsTest, CopiesOnlyCheckedDataAndReportsFailures)
{
    document->vqSetAssetData(pdfBytes, QStringLiteral("a.pdf"), {});
    const QString target = testenv::makeTempFolder() + QStringLiteral("/copy.pdf");
    EXPECT_TRUE(document->vqAssetCopyTo(QUrl::fromLocalFile(target)));
    EXPECT_EQ(platform::readFile(target), pdfBytes);

    // A target that cannot be created is reported as false, as is the original that was never set.
    EXPECT_FALSE(document->vqAssetCopyTo(QUrl::fromLocalFile(QStringLiteral("/proc/no/copy"))));
    EXPECT_FALSE(document->vqAssetOriginalCopyTo(QUrl::fromLocalFile(target)));

    // A damaged file, read by a library that has nothing cached, leaves the target alone.
    auto reopened = std::make_shared<FakeAssetLibrary>(library->fileURL()->toLocalFile());
    vqSetLibraryOfContext(*database.main(), reopened);
    // The same folder is used by both libraries, so the damage reaches the file that the reopened
    // one will read.
    QFile damaged(library->filePath(QStringLiteral("assets/C/1/0.dat")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("damaged");
    damaged.close();
    LogCapture log;
    EXPECT_FALSE(document->vqAssetCopyTo(QUrl::fromLocalFile(target)));
    // The check comes before the target is touched, so the earlier good copy survives.
    EXPECT_EQ(platform::readFile(target), pdfBytes);
    EXPECT_EQ(log.messages(VqLogLevel_userWarn),
              QStringList {QStringLiteral("Checksum mismatch for asset: ") + *document->asset()});
}

TEST_F(DocumentAssetsTest, LoaderYieldsNothingSilentlyWithoutTextOrLibrary)
{
    LogCapture log;
    EXPECT_FALSE(document->vqAssetToData(std::nullopt, false));
    EXPECT_FALSE(document->vqAssetToData(QString(), true));
    // Stored while the library still exists, so that only the missing library can explain the
    // empty result below.
    const std::optional<QString> stored = vqAssetStoreInLibrary(*library, pdfBytes, {}, {}, {});
    // The context does not keep the library alive: once the fixture's pointer is gone, the load
    // finds none and stays silent.
    library.reset();
    EXPECT_FALSE(document->vqAssetToData(stored, false));
    EXPECT_TRUE(log.lines().isEmpty());
}

} // namespace
