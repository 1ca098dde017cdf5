/*
 * Exercises the cloud download step of opening a library against a fake provider installed as the
 * shared one. The fake keeps a state for each file name; a request puts the name on a waiting list
 * and deliver() turns the waiting names current, so the test decides when files arrive. The folder
 * scan and the progress view are tried on their own, while the fixture's tests open a real library
 * and follow its overlay to a time-out or a cancel. The provider is shared by the whole process,
 * so whoever installs the fake must take it out again.
 */
#include "Library/Views/vq-icloud-download-view-controller.h"
#include "Library/cloud-download-scan.h"
#include "Platform/Files/cloud-provider.h"
#include "shell-fixture.h"
#include "support/log-capture.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMutex>
#include <QProgressBar>
#include <QTest>
#include <gtest/gtest.h>

using shelltest::ShellFixture;

namespace {

// A cloud drive: files it names are not yet current; a requested download arrives unless the
// file is one that never comes.
class FakeCloud : public platform::LinuxCloudProvider
{
public:
    // Looks only at the last part of the address, so two files of the same name in different
    // folders share one state. The tests therefore give their files distinct names.
    platform::CloudItemStatus downloadStatus(const QUrl &url) const override
    {
        QMutexLocker locker(&lock);
        const QString name = url.fileName();
        // A name without an entry gets a default status, which the scan counts as nothing to
        // download; the library's own files thus need no entries.
        if (!missing.contains(name))
            return {};
        return {missing.value(name), false};
    }
    void startDownloading(const QUrl &url) override
    {
        QMutexLocker locker(&lock);
        const QString name = url.fileName();
        requested.append(name);
        // A name in never is still noted as requested but does not reach arrived, so its state
        // stays as the test set it. Asking twice for a file only lists it twice, and deliver()
        // then sets the same state again.
        if (missing.contains(name) && !never.contains(name))
            arrived.append(name);
    }
    // Requested files arrive one poll later.
    void deliver()
    {
        QMutexLocker locker(&lock);
        // The names stay in the map as current instead of being removed. The const view keeps the
        // loop from detaching the list.
        for (const QString &name : std::as_const(arrived))
            missing[name] = platform::CloudDownloadStatus::current;
        arrived.clear();
    }

    // Taken by each of the fake's methods, so a status query cannot read the map while deliver()
    // changes it. The fixture's tests fill the members directly without it, which they do before
    // opening the library.
    mutable QMutex lock;
    QMap<QString, platform::CloudDownloadStatus> missing;
    QStringList never;
    QStringList requested;
    QStringList arrived;
};

// Makes the parent folders first, because opening a file for writing does not create them. The
// single byte keeps the file from being empty.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("x");
}

class LibraryDownload : public ::testing::Test, public ShellFixture
{
protected:
    void SetUp() override
    {
        // Must happen before a test calls open(), so that the library finds the fake from its
        // first look at the folder.
        platform::CloudProvider::setShared(cloud);
        // Short waits let the time-out test end in a fraction of a second.
        shell->libraryInterface().setDownloadWaits(std::chrono::milliseconds(400),
                                                   std::chrono::milliseconds(20));
    }
    void TearDown() override { platform::CloudProvider::setShared(nullptr); }

    // Shared with the provider slot, so a test can go on changing the states after the fake is
    // installed.
    std::shared_ptr<FakeCloud> cloud = std::make_shared<FakeCloud>();
};

TEST(CloudDownloadScan, SkipsAssetsInAnyCaseAndHiddenFiles)
{
    const QString folder = testenv::makeTempFolder(QStringLiteral("scan"));
    const auto cloud = std::make_shared<FakeCloud>();
    for (const char *path : {"assets/a.pdf", "Assets/b.pdf", "ASSETS/c/d.pdf", ".hidden.dat",
                             "transactions/.x/e.dat", "transactions/c1/0.dat", "info.json"})
        touch(folder + u'/' + QString::fromLatin1(path));
    // Every file on disk gets a state that calls for a download, so one left out of the result was
    // left out for its path and not for its state.
    for (const char *name : {"a.pdf", "b.pdf", "d.pdf", ".hidden.dat", "e.dat", "0.dat"})
        cloud->missing[QString::fromLatin1(name)] = platform::CloudDownloadStatus::notDownloaded;
    // An older local copy counts as missing too.
    cloud->missing[QStringLiteral("info.json")] = platform::CloudDownloadStatus::downloaded;
    platform::CloudProvider::setShared(cloud);
    QStringList found;
    for (const QUrl &url : vqCollectFilesNeedingDownload(QUrl::fromLocalFile(folder)))
        found.append(url.fileName());
    // The three asset folders differ only in case, .hidden.dat is a hidden file and e.dat lies in
    // a hidden folder, which leaves two of the seven. The comparison includes the order: the
    // root's file comes before the one in a subfolder.
    EXPECT_EQ(found, QStringList({QStringLiteral("info.json"), QStringLiteral("0.dat")}));
    EXPECT_TRUE(vqDirectoryNeedsICloudDownload(QUrl::fromLocalFile(folder)));
    cloud->missing.clear();
    EXPECT_FALSE(vqDirectoryNeedsICloudDownload(QUrl::fromLocalFile(folder)));
    // This test runs without the fixture, so no TearDown does this for it.
    platform::CloudProvider::setShared(nullptr);
}

TEST(CloudDownloadView, ScansWithASpinnerThenShowsABarAndItsCount)
{
    VqICloudDownloadViewController controller;
    QWidget *view = controller.view();
    view->resize(800, 600);
    auto *bar = view->findChild<QProgressBar *>(QStringLiteral("downloadBar"));
    auto *text = view->findChild<QLabel *>(QStringLiteral("downloadText"));
    EXPECT_FALSE(bar->isVisibleTo(view));
    EXPECT_EQ(text->text(), QStringLiteral("Looking for files to download…"));
    // The checks follow the setters with no turn of the event loop between them, so the view has
    // to update within the calls.
    controller.progress().setTotalFiles(3);
    controller.progress().setDownloadedFiles(1);
    EXPECT_TRUE(bar->isVisibleTo(view));
    EXPECT_EQ(bar->value(), 1);
    EXPECT_EQ(bar->maximum(), 3);
    EXPECT_EQ(text->text(), QStringLiteral("1 of 3 files downloaded"));
}

TEST_F(LibraryDownload, AFileThatNeverArrivesTimesOutThenTheFirstSyncMakesTheLibraryReady)
{
    const QString folder = libtest::makeLibraryFolder();
    for (const char *name : {"0.dat", "1.dat", "never.dat"}) {
        touch(folder + QStringLiteral("/extra/") + QString::fromLatin1(name));
        cloud->missing[QString::fromLatin1(name)] = platform::CloudDownloadStatus::notDownloaded;
    }
    // Keeps the overlay waiting after the other two have arrived, so that only the time-out can
    // end it.
    cloud->never = {QStringLiteral("never.dat")};
    LogCapture log;
    const auto library = open(folder);
    QKFolvaraWindowController *window = windowOf(library);
    ASSERT_TRUE(waitFor([&] { return overlayOf<VqICloudDownloadViewController>(window); }));
    VqICloudDownloadViewController *overlay = overlayOf<VqICloudDownloadViewController>(window);
    ASSERT_TRUE(waitFor([&] { return overlay->progress().totalFiles() == 3; }));
    // Only names already requested are moved, so this has to come after the overlay has counted
    // its files. 0.dat and 1.dat turn current, which gives 2 of 3.
    cloud->deliver();
    ASSERT_TRUE(waitFor([&] { return overlay->progress().downloadedFiles() == 2; }));
    // Not ready while the overlay waits: the first sync round has not run.
    EXPECT_EQ(library->libraryState(), LibraryState::initializing);

    ASSERT_TRUE(waitFor([&] { return library->libraryState() == LibraryState::ready; }));
    const QStringList warnings = log.messages(VqLogLevel_warning);
    // 3 files less the 2 delivered leaves the 1 in the message.
    EXPECT_EQ(warnings.filter(QStringLiteral("#icloud Timeout: 1 files still pending")).size(), 1);
    EXPECT_TRUE(window->didFinishLoading());
    // The round after the download synced (its start-up ran once) and asked no second download.
    EXPECT_EQ(log.messages(VqLogLevel_info)
                  .filter(QStringLiteral("#startup Show download overlay"))
                  .size(),
              1);
    // One request for each file, although never.dat was still not downloaded when the later round
    // ran.
    EXPECT_EQ(cloud->requested.size(), 3);
}

TEST_F(LibraryDownload, EscapeCancelsAndClosesTheLibraryOnce)
{
    const QString folder = libtest::makeLibraryFolder();
    touch(folder + QStringLiteral("/extra/0.dat"));
    cloud->missing[QStringLiteral("0.dat")] = platform::CloudDownloadStatus::notDownloaded;
    cloud->never = {QStringLiteral("0.dat")};
    // Created before the library opens, so that no state change is lost.
    libtest::StateRecorder states;
    LogCapture log;
    const auto library = open(folder);
    QKFolvaraWindowController *window = windowOf(library);
    ASSERT_TRUE(waitFor([&] { return overlayOf<VqICloudDownloadViewController>(window); }));
    VqICloudDownloadViewController *overlay = overlayOf<VqICloudDownloadViewController>(window);
    ASSERT_TRUE(waitFor([&] { return overlay->isRunning(); }));
    QWidget *top = window->window();
    top->activateWindow();
    // Escape is sent to the top window as a user's key would be, and that needs the window to be
    // active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(top));
    QTest::keyClick(top, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return library->libraryState() == LibraryState::closed; }));
    // Leaves time for a second close to be recorded, if the cancel and the window's closing each
    // caused one.
    QTest::qWait(100);
    int closes = 0;
    for (const auto &change : states.statesOf(library.get()))
        closes += change.first == LibraryState::closed ? 1 : 0;
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(log.messages(VqLogLevel_user)
                  .filter(QStringLiteral("iCloud download cancelled by user"))
                  .size(),
              1);
    // Ending the wait by hand must not be reported as a time-out.
    EXPECT_TRUE(
        log.messages(VqLogLevel_warning).filter(QStringLiteral("#icloud Timeout")).isEmpty());
}

} // namespace
