/*
 * Checks how an asset's bytes reach a document while the asset file may still be waiting in a
 * cloud drive. One library stores the bytes, and a second one on the same folder reads them for
 * the document. A fake provider answers the cloud status of the file, while VqAssetLoading keeps
 * the loading state and the watch by asset URL, outside the documents. A test that needs a cloud
 * status sets it before the load, because the load decides whether a watch starts.
 */
#include "Database/Assets/asset-store.h"
#include "Database/Assets/fake-asset-library.h"
#include "Database/Schema/document-schema.h"
#include "Database/Storage/library-of-context.h"
#include "Libs/Extensions/uid.h"
#include "Platform/Files/fake-cloud-provider.h"
#include "support/library-database.h"
#include "support/log-capture.h"
#include "support/test-environment.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

const QByteArray pdfBytes("%PDF-1.4 from the cloud");

class AssetLoadingTest : public ::testing::Test
{
protected:
    AssetLoadingTest()
    {
        const QString folder = testenv::makeTempFolder();
        writer = std::make_shared<FakeAssetLibrary>(folder);
        assetUrl = *vqAssetStoreInLibrary(*writer, pdfBytes, QStringLiteral("a.pdf"), {}, {});
        // The reading library has nothing cached, as on another machine.
        library = std::make_shared<FakeAssetLibrary>(folder);
        vqSetLibraryOfContext(*database.main(), library);
        document = newDocument();
        fileUrl = QUrl::fromLocalFile(library->filePath(QStringLiteral("assets/C/1/0.dat")));
    }
    // The watch, the state and the timeout are not held by the fixture and outlive it. Without
    // this reset, the 20 ms timeout of one test would also apply to the next.
    ~AssetLoadingTest() override
    {
        VqAssetLoading::stopWatch(assetUrl);
        VqAssetLoading::removeState(assetUrl);
        VqAssetLoading::setDownloadTimeout(VqAssetLoading::defaultDownloadTimeout);
    }

    std::shared_ptr<DocumentSchema> newDocument()
    {
        auto made = std::dynamic_pointer_cast<DocumentSchema>(
            database.insert(QStringLiteral("DocumentSchema"), vqUUID()));
        made->setAsset(assetUrl);
        return made;
    }

    // Writes the same bytes the writer stored, so that they match the checksum in the asset URL. A
    // failed ASSERT_TRUE leaves only this method, and the calling test goes on.
    void touchFile()
    {
        QFile file(fileUrl.toLocalFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pdfBytes);
    }

    dbtest::LibraryDatabase database;
    std::shared_ptr<FakeAssetLibrary> writer;
    std::shared_ptr<FakeAssetLibrary> library;
    std::shared_ptr<DocumentSchema> document;
    QString assetUrl;
    QUrl fileUrl;
    // Must stay above the scope, which is built from it and is destroyed before it.
    std::shared_ptr<FakeCloudProvider> cloud = std::make_shared<FakeCloudProvider>();
    CloudProviderScope scope {cloud};
};

TEST_F(AssetLoadingTest, OutsideACloudDriveLazyAndEagerLoadsAgree)
{
    EXPECT_EQ(document->vqAssetDataLazy(), pdfBytes);
    EXPECT_EQ(document->vqAssetData(), pdfBytes);
    EXPECT_EQ(document->vqAssetLoadingState(), VqAssetLoadingState::none);
    EXPECT_FALSE(VqAssetLoading::hasState(assetUrl));
}

TEST_F(AssetLoadingTest, ADamagedFileBehindACachedOneIsNotSeenUntilTheCacheMisses)
{
    auto cached = std::make_shared<FakeAssetLibrary>(library->fileURL()->toLocalFile());
    // Filling the cache by hand lets this library answer without reading the damaged file.
    cached->assetCache()->setData(assetUrl, pdfBytes);
    QFile file(fileUrl.toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("damaged");
    file.close();

    vqSetLibraryOfContext(*database.main(), cached);
    EXPECT_EQ(document->vqAssetData(), pdfBytes);
    vqSetLibraryOfContext(*database.main(), library);
    // The second pass shows that a failed read leaves nothing behind: the lazy load fails again
    // with its own warning. A capture for each pass keeps the count at exactly one.
    for (const bool lazy : {false, true}) {
        LogCapture log;
        EXPECT_FALSE(document->vqAssetToData(assetUrl, lazy));
        EXPECT_EQ(log.messages(VqLogLevel_userWarn),
                  QStringList {QStringLiteral("Checksum mismatch for asset: ") + assetUrl});
    }
}

TEST_F(AssetLoadingTest, AFileNotYetDownloadedIsWatchedUntilItIsCurrent)
{
    cloud->statuses[fileUrl] = {platform::CloudDownloadStatus::notDownloaded, false};
    int assetChanges = 0;
    document->addObserver(QStringLiteral("asset"), [&](const auto &) { ++assetChanges; });
    // Has the same asset URL and never loads anything itself, yet it shows the loading state too.
    auto sharing = newDocument();

    EXPECT_FALSE(document->vqAssetDataLazy());
    EXPECT_EQ(document->vqAssetLoadingState(), VqAssetLoadingState::loading);
    EXPECT_EQ(sharing->vqAssetLoadingState(), VqAssetLoadingState::loading);
    EXPECT_TRUE(VqAssetLoading::isWatching(assetUrl));
    EXPECT_FALSE(document->vqAssetDataLazy()); // joins the running download
    EXPECT_EQ(cloud->downloadsStarted.size(), 1);

    // The status changes before the file is written, so a check set off by the write already finds
    // it current.
    cloud->statuses[fileUrl] = {platform::CloudDownloadStatus::current, false};
    touchFile();
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return !VqAssetLoading::isWatching(assetUrl); }));
    EXPECT_EQ(document->vqAssetLoadingState(), VqAssetLoadingState::none);
    // Two lazy loads and one arrival add up to a single notification, although the URL text itself
    // stays the same.
    EXPECT_EQ(assetChanges, 1);
    EXPECT_EQ(document->vqAssetDataLazy(), pdfBytes);
}

TEST_F(AssetLoadingTest, AWatchWithoutArrivalEndsFailedAndALaterLoadClearsIt)
{
    VqAssetLoading::setDownloadTimeout(std::chrono::milliseconds(20));
    // Downloaded but not current still counts as not there: the lazy load waits, here without
    // requesting a download.
    cloud->statuses[fileUrl] = {platform::CloudDownloadStatus::downloaded, true};
    LogCapture log;
    EXPECT_FALSE(document->vqAssetDataLazy());
    EXPECT_TRUE(cloud->downloadsStarted.isEmpty());
    ASSERT_TRUE(dbtest::waitOnMainThread(
        [&] { return document->vqAssetLoadingState() == VqAssetLoadingState::failed; }));
    EXPECT_FALSE(VqAssetLoading::isWatching(assetUrl));
    EXPECT_TRUE(log.messages(VqLogLevel_warning)
                    .contains(QStringLiteral("iCloud download timeout for asset: ") + assetUrl));

    // The eager load reads the local file although the provider's status is unchanged, and its
    // success clears the failed state.
    EXPECT_EQ(document->vqAssetData(), pdfBytes);
    EXPECT_EQ(document->vqAssetLoadingState(), VqAssetLoadingState::none);
}

TEST_F(AssetLoadingTest, ADocumentWithoutAssetHasNoState)
{
    auto empty = std::dynamic_pointer_cast<DocumentSchema>(
        database.insert(QStringLiteral("DocumentSchema"), vqUUID()));
    int told = 0;
    empty->addObserver(QStringLiteral("vqAssetLoadingState"), [&](const auto &) { ++told; });
    // The state belongs to an asset URL, so without one the setter stores nothing and tells no
    // observer.
    empty->setVqAssetLoadingState(VqAssetLoadingState::failed);
    EXPECT_EQ(empty->vqAssetLoadingState(), VqAssetLoadingState::none);
    EXPECT_EQ(told, 0);
    EXPECT_FALSE(vqAssetLoadingStateFromRaw(3));
}

} // namespace
