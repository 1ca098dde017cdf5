/*
 * Takes the application delegate through a launch and checks what it opens: the last library, the
 * open panel, the chooser or a library named as an argument. It also covers folders refused as
 * libraries and the client id kept in the defaults. The inputs of a launch (defaults, modifier
 * source, chooser, arguments) have to be in place before the two launch callbacks, which run in
 * the order will-finish, did-finish. Results are read from the fixture's recording ui objects,
 * from the names of the open libraries and from the log.
 */
#include "App/qk-library-chooser.h"
#include "Libs/Extensions/launch-modifiers.h"
#include "Libs/Extensions/localization.h"
#include "Settings/UserDefaults/user-defaults-shared.h"
#include "app-test-support.h"
#include "support/log-capture.h"

#include <QDirIterator>
#include <QTest>
#include <gtest/gtest.h>

using apptest::AppFixture;

namespace {

class AppLaunch : public ::testing::Test, public AppFixture
{
protected:
    // The mode is global, behind vqIsShiftKeyMode(), and not part of the fixture's delegate.
    // Without this reset a launch with Shift would carry over into the next test.
    void TearDown() override { vqSetShiftKeyMode(false); }
    void launch(Qt::KeyboardModifiers modifiers)
    {
        // Captured by value, as the delegate keeps the function after this call has returned and
        // its parameter is gone.
        delegate->setModifierSource([modifiers] { return modifiers; });
        delegate->applicationWillFinishLaunching();
        delegate->applicationDidFinishLaunching();
    }
    void rememberLibrary(const QString &name)
    {
        // The entry holds a file URL as text, not a plain path.
        defaults.set(QKLibraryController::lastOpenDocumentURLKey,
                     QUrl::fromLocalFile(library(name)).toString());
    }
};

TEST_F(AppLaunch, ModifiersChooseBetweenTheOpenPanelAndTheLastLibrary)
{
    struct Case
    {
        Qt::KeyboardModifiers modifiers;
        bool openPanel;
        bool shiftMode;
    };
    // The two keys act independently: Alt alone decides about the panel, Shift alone about the
    // mode, and the last row has both effects at once.
    const Case cases[] = {
        {Qt::NoModifier, false, false},
        {Qt::AltModifier, true, false},
        {Qt::ShiftModifier, false, true},
        {Qt::ShiftModifier | Qt::AltModifier, true, true},
    };
    for (const Case &c : cases) {
        // A new application for each row, so that the panel count starts at 0 and no library is
        // left open by the row before.
        AppFixture app;
        app.defaults.set(QKLibraryController::lastOpenDocumentURLKey,
                         QUrl::fromLocalFile(library(QStringLiteral("Office"))).toString());
        // A reference will do here: the case outlives the application, which is destroyed at the
        // end of the loop body.
        app.delegate->setModifierSource([&] { return c.modifiers; });
        app.delegate->applicationWillFinishLaunching();
        app.delegate->applicationDidFinishLaunching();
        EXPECT_TRUE(app.delegate->setupDone());
        // Panel and library exclude each other. Alt gives 1 panel and 0 open names, Shift gives 0
        // panels and 1 open name. The number streamed after a failure tells which row it was.
        EXPECT_EQ(app.ui->openPanels, c.openPanel ? 1 : 0) << int(c.modifiers);
        EXPECT_EQ(app.openNames().size(), c.openPanel ? 0 : 1) << int(c.modifiers);
        EXPECT_EQ(app.delegate->isShiftKeyMode(), c.shiftMode);
        EXPECT_EQ(vqIsShiftKeyMode(), c.shiftMode);
        EXPECT_EQ(app.ui->hidden,
                  QStringList({QStringLiteral("doCrash:"), QStringLiteral("doError:"),
                               QStringLiteral("doWriteAppStoreReview:")}));
    }
}

TEST_F(AppLaunch, ShiftKeepsTheWatchedFoldersOffForTheRun)
{
    rememberLibrary(QStringLiteral("Office"));
    // Has to exist before the launch, since the line is logged between there and the library being
    // ready.
    LogCapture log;
    launch(Qt::ShiftModifier);
    ASSERT_TRUE(waitForReady(QStringLiteral("Office")));
    EXPECT_EQ(log.messages(VqLogLevel_info)
                  .filter(QStringLiteral("#startup Watched folders stay off"))
                  .size(),
              1);
}

TEST_F(AppLaunch, WithoutALibraryToOpenTheChooserShows)
{
    // Counts the requests to show the chooser and opens no window.
    struct Chooser : QKLibraryChooser
    {
        int shown = 0;
        void openChooser() override { ++shown; }
        void closeChooser() override { }
    };
    // Shared with the delegate, so the test can still read the count after handing the chooser
    // over.
    const auto chooser = std::make_shared<Chooser>();
    delegate->setChooser(chooser);
    launch(Qt::NoModifier);
    EXPECT_EQ(chooser->shown, 1);
    EXPECT_TRUE(openNames().isEmpty());

    // A library that no longer reads: its error is shown, then the chooser again.
    const QString gone = folder + QStringLiteral("/Gone.folvara-space");
    // Nothing was ever created at this path. The failed opening adds one alert and takes the count
    // from 1 to 2.
    delegate->openDocumentAtUrl(QUrl::fromLocalFile(gone));
    EXPECT_EQ(chooser->shown, 2);
    EXPECT_EQ(ui->alerts.size(), 1);
}

// Every file below the folder with its bytes.
QMap<QString, QByteArray> contentsOf(const QString &folder)
{
    // Sorted by path, so two snapshots compare equal whatever order the walk took. Folders get no
    // entry of their own.
    QMap<QString, QByteArray> contents;
    QDirIterator walk(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        QFile file(walk.next());
        file.open(QIODevice::ReadOnly);
        contents.insert(walk.filePath(), file.readAll());
    }
    return contents;
}

TEST_F(AppLaunch, AFolderThatIsNoUsableLibraryIsRefusedWithAMessageAndLeftAsItWas)
{
    struct Case
    {
        const char *name;
        QByteArray info; // empty: no info file at all
    };
    // Damaged breaks off inside the JSON. The last two are complete and differ in one point each
    // from what is accepted: Newer in its apiVersion of 99, Foreign in its workspaceType.
    const Case cases[] = {
        {"Empty", {}},
        {"Damaged", "{\"apiVersion\": 5, \"workspaceId\": "},
        {"Newer",
         R"({"apiVersion": 99, "createClientId": "c", "createDate": 1700000000,
             "createDeviceId": "d", "workspaceId": "w", "workspaceType": "folvara2"})"},
        {"Foreign",
         R"({"apiVersion": 5, "createClientId": "c", "createDate": 1700000000,
             "createDeviceId": "d", "workspaceId": "w", "workspaceType": "other"})"},
    };
    for (const Case &c : cases) {
        const QString library
            = folder + u'/' + QString::fromLatin1(c.name) + QStringLiteral(".folvara-space");
        // Made by hand rather than with the fixture's helper, so the folder holds nothing but what
        // the row gives.
        QDir().mkpath(library);
        if (!c.info.isEmpty()) {
            QFile info(library + QStringLiteral("/info.json"));
            info.open(QIODevice::WriteOnly);
            info.write(c.info);
        }
        const auto before = contentsOf(library);
        // One delegate serves all rows, so the alerts of the row before have to go first.
        ui->alerts.clear();
        libraryUi->alerts.clear();
        delegate->openDocumentAtUrl(QUrl::fromLocalFile(library));
        // Gives queued work a chance to run, so a late write to the folder would still show in the
        // comparison below.
        QTest::qWait(20);
        // Said in the user's words; the technical reason stays in the log.
        EXPECT_EQ(ui->alerts, QStringList {vqLocalized(QStringLiteral("library.error.title"))})
            << c.name;
        EXPECT_TRUE(openNames().isEmpty()) << c.name;
        EXPECT_EQ(contentsOf(library), before) << c.name;
    }
}

TEST_F(AppLaunch, TheClientIdIsMadeOnceAndKept)
{
    // Present without any launch: making the delegate in the fixture is enough.
    const std::optional<QString> made = defaults.string(DefaultsKey::cid);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->size(), 26);
    // Destroyed first on purpose. Assigning the new delegate directly would build it while the old
    // one still exists.
    delegate.reset();
    delegate = std::make_unique<QKAppDelegate>(&defaults);
    EXPECT_EQ(defaults.string(DefaultsKey::cid), made);
    // An invalid QVariant clears the stored id, so the next delegate has to make another one.
    defaults.set(DefaultsKey::cid, QVariant());
    delegate.reset();
    delegate = std::make_unique<QKAppDelegate>(&defaults);
    EXPECT_NE(defaults.string(DefaultsKey::cid), made);
}

TEST_F(AppLaunch, ArgumentsOfTheLaunchOpenInPlaceOfTheLastLibrary)
{
    // Both a remembered library and an argument are given, so the result shows which one wins.
    rememberLibrary(QStringLiteral("Last"));
    const QString named = library(QStringLiteral("Named"));
    delegate->setLaunchArguments({named}, folder);
    launch(Qt::NoModifier);
    ASSERT_TRUE(waitForReady(QStringLiteral("Named")));
    EXPECT_EQ(openNames(), QStringList {QStringLiteral("Named")});
}

} // namespace
