/*
 * Follows a library window from loading to closing: what it shows before and after loading, how
 * its search field shares keys with the document list, how a search starts from the clipboard, and
 * what appears when the last window goes. Each test opens a fresh library through the shell
 * fixture and waits until it is ready before using the window; the loading test also looks at it
 * before that wait. Input goes in as key presses or named commands, and the results are read from
 * the window, the library, the log and posted notifications.
 */
#include "App/Views/qk-chooser-window.h"
#include "Library/Views/vq-overlay-view-controller.h"
#include "Libs/Extensions/notification-names.h"
#include "Libs/UI/Views/qk-window.h"
#include "Platform/AppKit/command-router.h"
#include "Platform/Foundation/notification-center.h"
#include "Tree/Views/qk-main-view-controller.h"
#include "shell-fixture.h"
#include "support/log-capture.h"

#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

using shelltest::ShellFixture;

namespace {

// The document list's stand-in: it notes the selection moves that reach it.
class MoveTarget : public QObject, public platform::CommandTarget
{
public:
    // Claims just the two moves, so any other command is left to the window's other targets.
    bool handlesCommand(const QString &command) const override
    {
        return command == QLatin1String("doMoveUp:") || command == QLatin1String("doMoveDown:");
    }
    // Keeps the order of arrival, which the test compares.
    void performCommand(const QString &command, QObject *) override { moves.append(command); }
    QStringList moves;
};

// Adds nothing of its own; it joins the test framework's base to the shell helpers so that the
// tests can call open() and windowOf().
class LibraryWindow : public ::testing::Test, public ShellFixture
{
};

TEST_F(LibraryWindow, ShowsItsContentAndToolbarOnlyOnceLoadingHasFinished)
{
    // Started before the library opens, so that the start-up lines are caught.
    LogCapture log;
    const auto library = open(libtest::makeLibraryFolder());
    QKFolvaraWindowController *window = windowOf(library);
    ASSERT_TRUE(window);
    // These checks run directly after open(), before the test waits, while loading is still under
    // way. The toolbar is hidden, an empty one stands in its place and the main view has no
    // controller yet.
    EXPECT_TRUE(overlayOf<VqOverlayViewController>(window));
    EXPECT_FALSE(window->toolbar()->isVisibleTo(window->window()));
    EXPECT_FALSE(window->mainView()->viewController());
    EXPECT_TRUE(window->window()->findChild<QToolBar *>(QStringLiteral("emptyToolbar")));

    ASSERT_TRUE(waitFor([&] { return library->libraryState() == LibraryState::ready; }));
    EXPECT_TRUE(window->didFinishLoading());
    EXPECT_TRUE(qobject_cast<QKMainViewController *>(window->mainView()->viewController()));
    EXPECT_TRUE(window->toolbar()->isVisibleTo(window->window()));
    QTest::qWait(1); // the overlay goes on the next turn
    EXPECT_FALSE(window->loadingOverlay());

    // A second call must change nothing: it logs that loading was already done, while the lines
    // for finishing and for removing the overlay stay at 1 each.
    window->finishLoading();
    const QStringList lines = log.messages(VqLogLevel_info);
    EXPECT_EQ(lines.filter(QStringLiteral("#startup #win Finished loading")).size(), 1);
    EXPECT_EQ(lines.filter(QStringLiteral("#startup Remove overlay")).size(), 1);
    EXPECT_EQ(lines.filter(QStringLiteral("#win finish loading (already loaded: true)")).size(), 1);
}

TEST_F(LibraryWindow, FindFocusesTheSearchFieldWhoseArrowsMoveTheList)
{
    const auto library = open(libtest::makeLibraryFolder());
    QKFolvaraWindowController *window = windowOf(library);
    ASSERT_TRUE(waitFor([&] { return library->libraryState() == LibraryState::ready; }));
    QKWindow *widget = window->window();
    widget->activateWindow();
    // Shortcuts and keyboard focus work only in the active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(widget));
    MoveTarget list;
    platform::SupplementalTargets::of(widget)->addObject(&list);

    QTest::keyClick(widget, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(window->searchField()->hasFocus());
    QTest::keyClicks(window->searchField(), QStringLiteral("tax"));
    // The library's search follows the typing directly, without Return.
    EXPECT_EQ(library->searchString(), QStringLiteral("tax"));
    QTest::keyClick(window->searchField(), Qt::Key_Up);
    QTest::keyClick(window->searchField(), Qt::Key_Down);
    // Left belongs to the text and must not reach the list. Typing "tax" leaves the cursor at 3,
    // and this key moves it to 2.
    QTest::keyClick(window->searchField(), Qt::Key_Left);
    EXPECT_EQ(list.moves,
              QStringList({QStringLiteral("doMoveUp:"), QStringLiteral("doMoveDown:")}));
    EXPECT_EQ(window->searchField()->text(), QStringLiteral("tax"));
    EXPECT_EQ(window->searchField()->cursorPosition(), 2);
}

TEST_F(LibraryWindow, SearchFromTheClipboardTakesItsTextOnlyWhenThereIsSome)
{
    const auto library = open(libtest::makeLibraryFolder());
    QKFolvaraWindowController *window = windowOf(library);
    ASSERT_TRUE(waitFor([&] { return library->libraryState() == LibraryState::ready; }));
    int selections = 0;
    // The callback counts in a local variable by reference, so the observer is removed before the
    // test returns.
    const auto token = platform::NotificationCenter::defaultCenter().addObserver(
        NotificationName::vqShouldSelectTreeNode, nullptr, {},
        [&](const platform::Notification &note) {
            // Only requests for the "all" node count; other selections are passed over.
            if (note.userInfo.value(QStringLiteral("object")) == QStringLiteral("all"))
                ++selections;
        });
    // A search already in place shows that an empty clipboard leaves it alone, while the node is
    // selected all the same.
    library->setSearchString(QStringLiteral("before"));
    QApplication::clipboard()->clear();
    window->performCommand(QStringLiteral("doShowSearchUsingClipboard:"), nullptr);
    EXPECT_EQ(selections, 1);
    EXPECT_EQ(library->searchString(), QStringLiteral("before"));

    QApplication::clipboard()->setText(QStringLiteral("Invoice 2024-17"));
    window->performCommand(QStringLiteral("doShowSearchUsingClipboard:"), nullptr);
    // One selection from each command, 2 in all.
    EXPECT_EQ(selections, 2);
    EXPECT_EQ(library->searchString(), QStringLiteral("Invoice 2024-17"));
    EXPECT_EQ(window->searchField()->text(), QStringLiteral("Invoice 2024-17"));
    platform::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(LibraryWindow, ClosingTheLastLibraryWindowShowsTheChooser)
{
    const auto library = open(libtest::makeLibraryFolder());
    QKFolvaraWindowController *window = windowOf(library);
    ASSERT_TRUE(waitFor([&] { return library->libraryState() == LibraryState::ready; }));
    QWidget *chooser = shell->chooser();
    // The chooser stays hidden as long as a library window is open.
    EXPECT_FALSE(chooser->isVisible());
    window->window()->close();
    // Waits because the chooser may appear on a later turn of the event loop; the state checks
    // below rely on the close having gone through.
    EXPECT_TRUE(waitFor([&] { return chooser->isVisible(); }));
    EXPECT_EQ(library->libraryState(), LibraryState::closed);
    // The controller has let go of the document even though this test still holds the library.
    EXPECT_TRUE(delegate->documentController().documents().empty());
}

} // namespace
