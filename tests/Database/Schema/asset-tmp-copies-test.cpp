/*
 * Checks the temporary copies of a document's assets, which are named by the library's export
 * template. The promised URL is worked out from the document alone, and the copy functions then
 * put checked bytes at that same URL. The fixture sets the template and the document's texts
 * before the asset, so every test starts with a complete document in a fresh library folder.
 */
#include "Database/Assets/asset-store.h"
#include "Database/Assets/fake-asset-library.h"
#include "Database/Schema/asset-tmp-copies.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Database/Storage/library-of-context.h"
#include "Libs/Extensions/files.h"
#include "Libs/Extensions/uid.h"
#include "Platform/Files/atomic-write.h"
#include "Platform/Files/file-io.h"
#include "Settings/Library/Token/qk-token.h"
#include "Settings/Library/Token/template-archive.h"
#include "support/library-database.h"
#include "support/test-environment.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

const QByteArray pdfBytes("%PDF-1.4 invoice");

// Wraps a plain token in a QVariant, so that tokens and literal texts can stand in one template
// list.
QVariant plain(const char *key)
{
    return QVariant::fromValue(
        QKToken::make(QKToken::Kind::plain, QStringLiteral("T"), QString::fromLatin1(key)));
}

class AssetTmpCopiesTest : public ::testing::Test
{
protected:
    AssetTmpCopiesTest() : library(std::make_shared<FakeAssetLibrary>(testenv::makeTempFolder()))
    {
        vqSetLibraryOfContext(*database.main(), library);
        // With name 2024 and title Invoice this template reads 2024/Invoice. Only the part after
        // the slash names a temporary copy.
        SettingsSchema::vqSingleton(*database.main())
            ->setSTemplateExport(vqFolvaraDataSerialize(
                QVariantList {plain("name"), QStringLiteral("/"), plain("title")}));
        document = std::dynamic_pointer_cast<DocumentSchema>(
            database.insert(QStringLiteral("DocumentSchema"), vqUUID(),
                            {{QStringLiteral("title"), QStringLiteral("Invoice")},
                             {QStringLiteral("name"), QStringLiteral("2024")}}));
        // The name given here, scan, differs from the title, so the tests can tell which of the
        // two names the copy.
        document->vqSetAssetData(pdfBytes, QStringLiteral("scan"),
                                 QStringLiteral("application/pdf"));
    }

    dbtest::LibraryDatabase database;
    std::shared_ptr<FakeAssetLibrary> library;
    std::shared_ptr<DocumentSchema> document;
};

} // namespace

TEST_F(AssetTmpCopiesTest, CopyIsNamedAfterTheLastPartAndMadeOnce)
{
    const std::optional<QUrl> promised = vqAssetPromisedFileUrl(*library, *document);
    ASSERT_TRUE(promised);
    EXPECT_EQ(QFileInfo(promised->toLocalFile()).fileName(), QStringLiteral("Invoice.pdf"));
    // Asking for the promised URL creates nothing on disk, not even the folder.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(promised->toLocalFile()).path()));

    const std::optional<QUrl> copy = vqAssetCopyToTmpFolder(*library, *document);
    EXPECT_EQ(copy, promised);
    EXPECT_EQ(platform::readFile(copy->toLocalFile()), pdfBytes);

    // An asset never changes, so the file that is there is answered as it is.
    platform::writeFileAtomically(copy->toLocalFile(), "kept");
    // A second write would replace "kept" with the PDF bytes, so this shows that an existing file
    // is left alone.
    EXPECT_EQ(vqAssetCopyToTmpFolder(*library, *document), copy);
    EXPECT_EQ(platform::readFile(copy->toLocalFile()), QByteArray("kept"));
}

TEST_F(AssetTmpCopiesTest, OriginalCopyCarriesTheOriginalsExtension)
{
    // Without an original there is no copy, and the main asset does not step in for it.
    EXPECT_FALSE(vqAssetOriginalCopyToTmpFolder(*library, *document));
    // Stored without a file name, so the png extension can only come from the MIME type.
    document->setVqAssetOriginal(
        vqAssetStoreInLibrary(*library, "png bytes", {}, QStringLiteral("image/png"), {}));
    const std::optional<QUrl> copy = vqAssetOriginalCopyToTmpFolder(*library, *document);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy, vqAssetOriginalPromisedFileUrl(*library, *document));
    EXPECT_EQ(QFileInfo(copy->toLocalFile()).fileName(), QStringLiteral("Invoice.png"));
    EXPECT_EQ(platform::readFile(copy->toLocalFile()), QByteArray("png bytes"));
}

TEST_F(AssetTmpCopiesTest, NoUrlForACopyThatFailed)
{
    // A URL that parses but whose checksum no stored file matches.
    document->setAsset(QStringLiteral("asset:///C/0/scan.pdf?t=application%2Fpdf&s=3&d=wrong"));
    // The promise needs only a URL that parses, while the copy also needs data matching the
    // checksum. A promised URL is therefore no proof that a file exists.
    const std::optional<QUrl> promised = vqAssetPromisedFileUrl(*library, *document);
    ASSERT_TRUE(promised);
    EXPECT_FALSE(vqAssetCopyToTmpFolder(*library, *document));
    EXPECT_FALSE(vqIsExistingFile(*promised));

    // Without an asset even the promise is empty.
    document->setAsset(std::nullopt);
    EXPECT_FALSE(vqAssetPromisedFileUrl(*library, *document));
    EXPECT_FALSE(vqAssetCopyToTmpFolder(*library, *document));
}
