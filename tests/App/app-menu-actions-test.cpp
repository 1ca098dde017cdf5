/*
 * Calls the delegate's actions for scanning, for losing the active state and for clicks on
 * notifications, and checks what each sets off. The effects are caught by recorders: a factory for
 * scanner windows, the import hooks of the fixture, a notification observer and a list of posted
 * selections. Some actions need an open library and others open one themselves, so the order of
 * opening, waiting and acting matters in these tests.
 */
#include "Libs/Extensions/notification-names.h"
#include "Platform/Foundation/notification-center.h"
#include "Platform/Notify/notification-content.h"
#include "app-test-support.h"

#include <gtest/gtest.h>

namespace {

// The scanner windows the delegate makes, by serial number.
struct ScannerWindows
{
    struct Window : CocoaAppDelegate::ScannerWindow
    {
        Window(ScannerWindows &all, int serial) : all(all), serial(serial) { }
        void showWindow() override { all.shown.append(serial); }
        void closeWindow() override { all.closed.append(serial); }
        ScannerWindows &all;
        int serial;
    };
    // The factory is static and captures this object, so one recorder at a time can be in use.
    ScannerWindows()
    {
        CocoaAppDelegate::setScannerWindowFactory([this](CocoaAppDelegate &, bool fileMode) {
            modes.append(fileMode);
            // Serials start at 1 and are never reused, which lets the lists below tell a new
            // window from one shown again.
            return std::make_unique<Window>(*this, ++made);
        });
    }
    // Without this the factory would keep a pointer to a recorder that no longer exists.
    ~ScannerWindows() { CocoaAppDelegate::setScannerWindowFactory({}); }
    int made = 0;
    QList<bool> modes; // of each window made
    QList<int> shown;
    QList<int> closed;
};

class MenuActions : public ::testing::Test
{
protected:
    apptest::AppFixture app;
};

TEST_F(MenuActions, ScannerModesSwitchTheWindowAndRepeatsKeepIt)
{
    ScannerWindows windows;
    struct Step
    {
        bool fileMode;
        int window; // the window shown
        QList<int> closed;
    };
    // The closed list adds up. The change to false closes window 1 and makes 2, the repeat shows 2
    // again and closes nothing, and the change back to true closes 2 and makes 3 instead of
    // reviving 1.
    const Step steps[] = {
        {true, 1, {}}, {false, 2, {1}}, {false, 2, {1}}, {true, 3, {1, 2}}, {true, 3, {1, 2}},
    };
    for (const Step &step : steps) {
        if (step.fileMode)
            app.delegate->doImportFromScannerWithFileMode();
        else
            app.delegate->doImportFromScanner();
        EXPECT_EQ(windows.shown.last(), step.window);
        EXPECT_EQ(windows.closed, step.closed);
        EXPECT_EQ(app.defaults.boolValue(CocoaAppDelegate::scannerShowFileTypeKey), step.fileMode);
    }
    EXPECT_EQ(windows.made, 3);
    EXPECT_EQ(windows.modes, QList<bool>({true, false, true}));
}

TEST_F(MenuActions, ScanDataGoesToTheCurrentLibraryOrIsDropped)
{
    // No library is open yet, so the data has nowhere to go.
    app.delegate->handleScanData(QByteArray("\x89PNG", 4));
    EXPECT_TRUE(app.imports->batches.isEmpty());

    const QString folder = apptest::AppFixture::library(QStringLiteral("Office"));
    app.delegate->openDocumentAtUrl(QUrl::fromLocalFile(folder));
    ASSERT_TRUE(app.waitForReady(QStringLiteral("Office")));
    app.delegate->handleScanData(QByteArray("\x89PNG", 4));
    ASSERT_EQ(app.imports->batches.size(), 1);
    EXPECT_EQ(app.imports->batches[0].library, "Office");
    // The call passes bytes and nothing else, so the type is not something the caller supplied.
    EXPECT_EQ(app.imports->batches[0].request.uti, "public.png");
    EXPECT_EQ(app.imports->batches[0].request.data, QByteArray("\x89PNG", 4));
}

TEST_F(MenuActions, ResigningActiveAsksToSave)
{
    int posts = 0;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        NotificationName::vqShouldSaveDocument, nullptr, {},
        [&posts](const platform::Notification &) { ++posts; });
    app.delegate->applicationWillResignActive();
    // The observer writes to a local variable and must be gone before the test returns.
    platform::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(posts, 1);
}

TEST_F(MenuActions, ANotificationClickOpensTheDefaultLibraryAndSelects)
{
    const QString folder = apptest::AppFixture::library(QStringLiteral("Office"));
    // Set but not opened: the click itself has to open this library.
    app.defaults.set(QStringLiteral("QKPrefLastOpenDocumentURL"),
                     QUrl::fromLocalFile(folder).toString());
    apptest::Selections selections;
    app.delegate->handleNotificationResponse(
        {QStringLiteral("folvara-reminder-1"), QStringLiteral("default"), {{"reminder", true}}});
    ASSERT_TRUE(app.waitForReady(QStringLiteral("Office")));
    // The selection can follow only once the library is open, so it is waited for. The second
    // click below finds the library open and posts before the call returns.
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return !selections.posted.isEmpty(); }));
    EXPECT_EQ(selections.posted, QStringList {"vq_shouldSelectTreeNode filter/recent"});

    selections.posted.clear();
    // A uid selects that document, while the reminder above led to the recent filter.
    app.delegate->handleNotificationResponse(
        {QStringLiteral("import-1"), QStringLiteral("default"), {{"uid", "doc42"}}});
    EXPECT_EQ(selections.posted, QStringList {"vq_shouldSelectDocumentByUID doc42"});
    EXPECT_EQ(app.openNames(), QStringList {"Office"});
}

} // namespace
