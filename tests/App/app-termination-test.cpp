/*
 * Checks what quitting does to the clipboard, the support folder and the open libraries. Each test
 * inherits a delegate from AppFixture, prepares one of these, calls the termination handler or one
 * of its steps, and then looks at the result from outside. The folders lie under the support path
 * of the process-wide file manager, so two fixtures in one test see the same "tmp" and "data".
 */
#include "Libs/Extensions/pasteboard-types.h"
#include "Platform/Foundation/operation-queue.h"
#include "Platform/QebKit/qeb-file-manager.h"
#include "Settings/UserDefaults/user-defaults-shared.h"
#include "app-test-support.h"
#include "support/log-capture.h"

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <atomic>
#include <gtest/gtest.h>

using apptest::AppFixture;

namespace {

class AppTermination : public ::testing::Test, public AppFixture
{
protected:
    QString support() const
    {
        return platform::QebFileManager::defaultManager()
            .qkPrivateApplicationSupportFolder()
            .toLocalFile();
    }
};

TEST_F(AppTermination, OwnClipboardContentsGoForeignOnesStay)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // The clipboard takes ownership in setMimeData, so nothing here deletes this object.
    auto *own = new QMimeData;
    own->setData(PasteboardType::vqFolvara3, R"([{"_id":"x"}])");
    own->setText(QStringLiteral("[{\"_id\":\"x\"}]"));
    clipboard->setMimeData(own);
    ASSERT_TRUE(QKAppDelegate::pasteboardContainsOwnData(*clipboard));
    delegate->clearPasteboards();
    const QMimeData *after = clipboard->mimeData();
    EXPECT_TRUE(!after || !after->hasFormat(PasteboardType::vqFolvara3));
    EXPECT_TRUE(clipboard->text().isEmpty());

    clipboard->setText(QStringLiteral("someone else's text"));
    EXPECT_FALSE(QKAppDelegate::pasteboardContainsOwnData(*clipboard));
    delegate->handleApplicationShouldTerminate();
    EXPECT_EQ(clipboard->text(), QStringLiteral("someone else's text"));
}

TEST_F(AppTermination, TempFolderCleanupDecidesWhetherTheDataFolderGoes)
{
    for (const bool cleanup : {false, true}) {
        // A fixture for this pass alone: its destructor closes its libraries and resets the
        // process-wide hooks before the next value is tried.
        AppFixture app;
        QDir().mkpath(support() + QStringLiteral("/tmp/work"));
        QDir().mkpath(support() + QStringLiteral("/data/lib.x"));
        app.defaults.set(DefaultsKey::tempFolderCleanup, cleanup);
        app.delegate->handleApplicationShouldTerminate();
        EXPECT_FALSE(QDir(support() + QStringLiteral("/tmp")).exists());
        // With cleanup false "data" must survive, with true it must go, while "tmp" goes both
        // times.
        EXPECT_EQ(QDir(support() + QStringLiteral("/data")).exists(), !cleanup);
    }
    // A missing "tmp" is logged and the clean-up goes on.
    LogCapture log;
    delegate->performTerminationCleanup();
    EXPECT_EQ(
        log.messages(VqLogLevel_info).filter(QStringLiteral("Folder does not exist at")).size(), 1);
}

TEST_F(AppTermination, QuittingClosesEveryLibraryOnceAlsoWithAnImportThatHangs)
{
    delegate->openFiles({library(QStringLiteral("Office"))});
    ASSERT_TRUE(waitForReady(QStringLiteral("Office")));
    const auto library = current();
    // The four waits add up to 6.1 seconds, so a close that uses each of them once still stays
    // under the 10 second limit checked below.
    library->setCloseWaits({std::chrono::milliseconds(100), std::chrono::milliseconds(2000),
                            std::chrono::milliseconds(2000), std::chrono::milliseconds(2000)});
    // Shared with the operation, which outlives the test's stack.
    const auto release = std::make_shared<std::atomic<bool>>(false);
    const auto started = std::make_shared<std::atomic<bool>>(false);
    library->importQueue()->addOperation([release, started] {
        started->store(true);
        // An import that does not heed its cancellation.
        while (!release->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    // Quitting has to meet an import that is already running, not one still waiting in the queue.
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return started->load(); }));

    LogCapture log;
    QElapsedTimer timer;
    timer.start();
    delegate->handleApplicationShouldTerminate();
    // The repeated request must find nothing left to close, hence exactly one "Closing 1
    // document(s)" line below.
    delegate->handleApplicationShouldTerminate();
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_TRUE(openNames().isEmpty());
    EXPECT_EQ(library->libraryState(), LibraryState::closed);
    EXPECT_EQ(log.messages(VqLogLevel_info)
                  .filter(QStringLiteral("closeAllDocumentsSynchronously: Closing 1 document(s)"))
                  .size(),
              1);
    // Ends the worker's loop, which would otherwise keep its thread busy.
    release->store(true);
}

} // namespace
