/*
 * Drives the menus, about window, settings window, support form and event reporting through real
 * Qt widgets and checks what a user would see or what a recorder was handed. The menu tests
 * install the bar on a plain QMainWindow and read it back as RoutedAction items, whose command
 * strings the shared CommandRouter resolves to a target. Tests that need the application shell
 * construct a ShellFixture first, ahead of their windows and router calls. The clipboard, palette,
 * form presenter and log are shared by the whole process, so the tests that replace the palette or
 * the presenter reset it afterwards.
 */
#include "App/Views/app-menu-commands.h"
#include "App/Views/qeb-application.h"
#include "App/Views/qk-about-window.h"
#include "App/Views/qk-app-widgets.h"
#include "App/Views/qk-main-menu.h"
#include "App/Views/qk-settings-window-controller.h"
#include "App/qeb-manager.h"
#include "Library/Views/qk-library-menu-items.h"
#include "Library/Views/shell-fixture.h"
#include "Libs/Extensions/localization.h"
#include "Libs/LoggingCommon/user-log-store.h"
#include "Libs/UI/system-colors.h"
#include "Platform/AppKit/command-router.h"
#include "Platform/Foundation/qeb-log.h"
#include "Platform/Outside/Views/support-form-window.h"
#include "Platform/Outside/support-kit.h"
#include "Settings/Library/Views/log-settings-view.h"
#include "Settings/UserDefaults/Views/general-screen.h"
#include "Settings/UserDefaults/Views/ocr-screen.h"
#include "support/http-test-server.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Looks one level deep into the top menus. Separators and plain actions fail the cast to
// RoutedAction and are passed over, and items inside a submenu are not visited, so a command
// placed there is not covered here.
TEST(AppMenus, EveryItemHasAKeyAndSomeoneToAnswerIt)
{
    shelltest::ShellFixture fixture;
    QMainWindow window;
    QMenuBar *bar = vqInstallMainMenu(&window);
    for (QAction *top : bar->actions()) {
        // Asserted rather than expected, because the loop below dereferences the menu.
        ASSERT_TRUE(top->menu());
        // Alt and the marked letter open the menu; the arrow keys reach its items.
        EXPECT_TRUE(top->text().contains(u'&')) << top->text().toStdString();
        for (QAction *action : top->menu()->actions()) {
            auto *item = qobject_cast<platform::RoutedAction *>(action);
            if (!item)
                continue;
            // Library commands are answered by the library window's targets; the review item is
            // hidden at launch, there being no store to review in.
            if (item->command() == MainMenuCommand::showSearch
                || item->command() == MainMenuCommand::showSearchUsingClipboard
                || item->command() == MainMenuCommand::writeReview)
                continue;
            EXPECT_TRUE(platform::CommandRouter::shared().targetFor(item->command(), &window))
                << item->command().toStdString() << " has no target";
            // Title keys look like "menu.file", so a text with that prefix is a key standing where
            // its translation should be.
            EXPECT_FALSE(item->text().startsWith(QStringLiteral("menu.")))
                << item->command().toStdString() << " has no title";
        }
    }
}

TEST(AppMenus, ALibraryWindowsItemsJoinTheirNeighboursAndQuitStaysLast)
{
    shelltest::ShellFixture fixture;
    QMainWindow window;
    QMenuBar *bar = vqInstallMainMenu(&window);
    vqAddLibraryMenuItems(bar);
    // The commands of a menu in their order, a separator as "|".
    const auto commands = [&](const QString &key) {
        // The menu is found by its translated title, "&" included. If no title matches, the result
        // is an empty string, which the checks on neighbours below then reject.
        QStringList found;
        for (QAction *top : bar->actions()) {
            if (!top->menu() || top->text() != vqLocalized(key))
                continue;
            for (QAction *action : top->menu()->actions()) {
                // An action that is neither a separator nor a RoutedAction leaves no trace in the
                // string, so two commands with such an action between them read as neighbours.
                if (action->isSeparator())
                    found << QStringLiteral("|");
                else if (auto *item = qobject_cast<platform::RoutedAction *>(action))
                    found << item->command();
            }
        }
        return found.join(u' ');
    };
    const QString file = commands(QStringLiteral("menu.file"));
    // The bars on both sides are part of the match: the three commands must form a group of their
    // own, with the scanner import opening the next one. An item slipped in among them breaks the
    // match.
    EXPECT_TRUE(file.contains(QStringLiteral("| doImport: doNewEntry: "
                                             "doTrashDeletePermanentlyAll: | "
                                             "doImportFromScanner:")))
        << file.toStdString();
    EXPECT_TRUE(file.endsWith(MainMenuCommand::terminate)) << file.toStdString();
    const QString edit = commands(QStringLiteral("menu.edit"));
    EXPECT_TRUE(
        edit.startsWith(QStringLiteral("undo: redo: paste: | ") + MainMenuCommand::showSearch))
        << edit.toStdString();
}

// The launch hides the test and review items in the window open then and in every library
// window opened after it; the rest of the menu stays.
TEST(AppMenus, HiddenItemsStayHiddenInWindowsOpenedLater)
{
    shelltest::ShellFixture fixture;
    // Maps a command to the visible flag of its action. The map holds one entry per command, so
    // where two items share a command the one visited last decides.
    const auto visibility = [](QMenuBar *bar) {
        QMap<QString, bool> visible;
        // A std::function because the lambda calls itself, which a variable declared with auto
        // could not do. It captures by reference, which holds since it runs only within this call.
        const std::function<void(const QList<QAction *> &)> walk
            = [&](const QList<QAction *> &actions) {
                  for (QAction *action : actions) {
                      if (auto *item = qobject_cast<platform::RoutedAction *>(action))
                          visible.insert(item->command(), item->isVisible());
                      if (action->menu())
                          walk(action->menu()->actions());
                  }
              };
        walk(bar->actions());
        return visible;
    };
    QMainWindow before;
    vqInstallMainMenu(&before);
    // Called between the two installations on purpose: the first bar exists already and must
    // change now, while the second is built later and must pick the hiding up as it is made.
    QKAppWidgets({}).hideMenuItems(
        {MainMenuCommand::testCrash, MainMenuCommand::testError, MainMenuCommand::writeReview});
    QMainWindow after;
    QMenuBar *libraryBar = vqInstallMainMenu(&after);
    vqAddLibraryMenuItems(libraryBar);
    // The first bar was not kept when it was installed, so it is fetched back from its window,
    // which hands it out as a plain QWidget.
    for (QMenuBar *bar : {qobject_cast<QMenuBar *>(before.menuWidget()), libraryBar}) {
        const QMap<QString, bool> visible = visibility(bar);
        // The default of true makes a command missing from the map fail here: the item must exist
        // and be hidden, not merely be absent. The two checks after the loop use the default of
        // false, so a missing item fails them as well.
        for (const QString &hidden :
             {MainMenuCommand::testCrash, MainMenuCommand::testError, MainMenuCommand::writeReview})
            EXPECT_FALSE(visible.value(hidden, true)) << hidden.toStdString();
        EXPECT_TRUE(visible.value(MainMenuCommand::showAbout));
        EXPECT_TRUE(visible.value(MainMenuCommand::terminate));
    }
}

// Closing must only hide the window. The pointer taken before the close is compared and used after
// it, and the second command has to bring the same object back, not add another top-level window.
TEST(AppMenus, AboutShowsOneWindow)
{
    shelltest::ShellFixture fixture;
    AppMenuCommands &commands = fixture.shell->menuCommands();
    ASSERT_TRUE(platform::CommandRouter::shared().perform(MainMenuCommand::showAbout, nullptr));
    QKAboutWindow *first = commands.aboutWindow();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    first->close();
    platform::CommandRouter::shared().perform(MainMenuCommand::showAbout, nullptr);
    EXPECT_EQ(commands.aboutWindow(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(QApplication::topLevelWidgets().count(first), 1);
    EXPECT_EQ(first->size(), QSize(400, 400));
}

// Records what the support form opens with.
struct FormOpenings : platform::SupportFormPresenter
{
    // Takes the file names only, so the record does not depend on the kit once the call returns.
    // One list is added per opening, which lets the size of the outer list count how often the
    // form was asked for.
    void present(platform::SupportKit &kit) override
    {
        QStringList names;
        for (const platform::SupportAttachment &attachment : kit.attachments())
            names.append(attachment.fileName);
        attachments.append(names);
    }
    QList<QStringList> attachments;
};

TEST(AppMenus, TheLogTabsSupportButtonOpensTheFormWithTheLogsAttached)
{
    shelltest::ShellFixture fixture;
    auto forms = std::make_shared<FormOpenings>();
    // From here the recorder stands in for the real form, so the click below opens no form window
    // and its attachments can be read back.
    platform::SupportKit::setFormPresenter(forms);
    platform::QebLog::sharedObject().log(31, QStringLiteral("a line for the log file"));
    platform::QebLog::sharedObject().flush();
    const QString logName
        = QFileInfo(platform::QebLog::sharedObject().currentLogFilePath()).fileName();
    LogSettingsView tab(nullptr, std::make_shared<UserLogStore>());
    tab.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tab));
    QTest::mouseClick(tab.supportButton(), Qt::LeftButton);
    // Reset before the assertions, since a failing ASSERT leaves the test at once and the recorder
    // would stay installed for later tests. The local pointer keeps the recorder alive for the
    // checks.
    platform::SupportKit::setFormPresenter(nullptr);
    ASSERT_EQ(forms->attachments.size(), 1);
    // With no current log file the name is empty and there is nothing to look for.
    if (!logName.isEmpty()) {
        EXPECT_TRUE(forms->attachments.first().contains(logName));
    }
    EXPECT_FALSE(forms->attachments.first().contains(QStringLiteral("Preferences.plist")));
}

// A missing version or build reads "Unknown" in its own place and leaves the other part alone. The
// label puts the build in brackets and the copied text joins it with a plus: 2.1 without a build
// shows "Version 2.1 (Unknown)" and copies "Version 2.1+Unknown".
TEST(AboutWindow, VersionLabelAndCopiedText)
{
    struct Case
    {
        std::optional<QString> version;
        std::optional<QString> build;
        QString label;
        QString copied;
    };
    const Case cases[] = {
        {"2.1", "345", "Version 2.1 (345)", "Version 2.1+345"},
        {"2.1", std::nullopt, "Version 2.1 (Unknown)", "Version 2.1+Unknown"},
        {std::nullopt, "345", "Version Unknown (345)", "Version Unknown+345"},
    };
    for (const Case &c : cases) {
        QKAboutWindow window({QStringLiteral("com.parvello.folvara"), c.version, c.build,
                              QStringLiteral("Folvara")});
        EXPECT_EQ(window.versionButton()->text(), c.label);
        // Puts a known other text on the clipboard, so a click that copies nothing cannot pass on
        // what was there before.
        QApplication::clipboard()->setText(QStringLiteral("something else"));
        QTest::mouseClick(window.versionButton(), Qt::LeftButton);
        EXPECT_EQ(QApplication::clipboard()->text(), c.copied);
    }
}

TEST(SettingsWindow, HostsTheGeneralAndTextRecognitionPanes)
{
    QKSettingsWindowController controller;
    EXPECT_EQ(controller.paneIdentifiers(), QStringList({"general", "ocr"}));
    EXPECT_TRUE(controller.isToolbarVisible());
    EXPECT_EQ(controller.selectedPane(), "general");
    controller.showWindow(QStringLiteral("ocr"));
    EXPECT_EQ(controller.selectedPane(), "ocr");
    EXPECT_TRUE(controller.window()->findChild<GeneralScreen *>());
    EXPECT_TRUE(controller.window()->findChild<OcrScreen *>());
    // The "ocr" pane is the selected one at this point, so its replacement has to be visible at
    // once, without another showWindow.
    auto *pane = new QLabel(QStringLiteral("the real pane"));
    controller.setPaneWidget(QStringLiteral("ocr"), pane);
    EXPECT_TRUE(pane->isVisible());

    // Close Window's key closes it like any other window.
    QApplication::setActiveWindow(controller.window());
    // Qt matches shortcuts against the active window, so the key is sent only once the window is
    // active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller.window()));
    QTest::keySequence(controller.window(), QKeySequence::Close);
    EXPECT_FALSE(controller.window()->isVisible());
}

// The settings window opens over the window it was asked from, wholly on the screen, even
// when that window sits at the screen's edge; without one it opens on the main screen.
TEST(SettingsWindow, OpensOverTheWindowItWasAskedFromAndOnTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case
    {
        const char *name;
        QPoint origin; // of the asking window, relative to the screen; none without one
        bool withWindow;
    };
    // The edge case hangs off the screen: with its origin 200 from the right and 150 from the
    // bottom, a window of 600 by 400 reaches 400 past the right edge and 250 past the bottom.
    // Centring on it without a correction would leave the screen.
    const Case cases[] = {
        {"middle", QPoint(screen.width() / 4, screen.height() / 4), true},
        {"bottom right edge", QPoint(screen.width() - 200, screen.height() - 150), true},
        {"no window", QPoint(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QMainWindow asking;
        if (c.withWindow) {
            asking.resize(600, 400);
            asking.move(screen.topLeft() + c.origin);
            asking.show();
            QApplication::setActiveWindow(&asking);
            // showWindow is given no window, so the asking one must already be active when the
            // controller is made and shown.
            ASSERT_TRUE(QTest::qWaitForWindowActive(&asking));
        }
        QKSettingsWindowController controller;
        controller.showWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.window()));
        // Read after the window is exposed, and with its frame, so that the title bar and borders
        // have to fit on the screen too.
        const QRect placed = controller.window()->frameGeometry();
        EXPECT_TRUE(screen.contains(placed)) << placed.x() << "," << placed.y();
        // Holds for the "middle" case, whose origin is a quarter of the way across. At the edge,
        // keeping the window on the screen may move its centre off the asking window, so only the
        // screen check applies there.
        if (c.withWindow && c.origin.x() < screen.width() / 2) {
            EXPECT_TRUE(asking.frameGeometry().contains(placed.center()));
        }
        if (!c.withWindow) {
            // The horizontal and vertical distances are added: 5 and 3 off the centre pass, 5 and
            // 4 do not.
            EXPECT_LE((placed.center() - screen.center()).manhattanLength(), 8);
        }
    }
}

// Each pane's tool bar item shows its symbol above its title, drawn in the text colour of the
// look it opens in, light or dark.
TEST(SettingsWindow, ToolBarItemsShowTheirSymbolsInLightAndDark)
{
    const QPalette before = QGuiApplication::palette();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        // Set before the controller is made, because the symbols take the text colour of the
        // palette in force when the window opens.
        QApplication::setPalette(vqPaletteForAppearance(dark));
        QKSettingsWindowController controller;
        controller.showWindow();
        auto *toolbar = controller.window()->findChild<QToolBar *>();
        ASSERT_TRUE(toolbar);
        EXPECT_EQ(toolbar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        const QColor ink = QApplication::palette().color(QPalette::Text);
        ASSERT_EQ(toolbar->actions().size(), 2);
        for (QAction *item : toolbar->actions()) {
            SCOPED_TRACE(item->text().toStdString());
            ASSERT_FALSE(item->icon().isNull());
            const QImage picture = item->icon().pixmap(24).toImage();
            bool inked = false;
            for (int y = 0; y < picture.height() && !inked; ++y) {
                for (int x = 0; x < picture.width() && !inked; ++x) {
                    const QColor pixel = picture.pixelColor(x, y);
                    // One nearly opaque pixel close to the text colour in lightness is enough, and
                    // it ends both loops. With black text, lightness 0, a pixel of lightness 29
                    // counts and one of 30 does not. The alpha bound keeps faint edge pixels from
                    // counting.
                    inked = pixel.alpha() > 200 && qAbs(pixel.lightness() - ink.lightness()) < 30;
                }
            }
            EXPECT_TRUE(inked);
        }
    }
    QApplication::setPalette(before);
}

TEST(SupportFormWindow, WholeAtItsMinimumSizeAndFollowsTheKit)
{
    platform::SupportKit kit;
    kit.subjectTypes = {QStringLiteral("Support Request"), QStringLiteral("Problem")};
    kit.body = QStringLiteral("Hello");
    // The entry captures the kit by reference. The kit is declared before the form and so outlives
    // it, along with the menu that can trigger this.
    kit.menu = {{QStringLiteral("Attach Log Files"), [&kit] {
                     kit.addAttachment({QStringLiteral("Folvara.log"), "log"});
                 }}};
    platform::SupportFormWindow form(kit);
    form.resize(form.minimumSize());
    form.show();
    QTest::qWait(20);
    EXPECT_LE(form.minimumSizeHint().width(), form.width());
    EXPECT_LE(form.minimumSizeHint().height(), form.height());
    // Direct children only, since the geometry of a deeper widget is relative to its own parent
    // and cannot be compared with the form's rectangle.
    for (QWidget *child : form.findChildren<QWidget *>()) {
        if (!child->isVisible() || child->parentWidget() != &form)
            continue;
        EXPECT_TRUE(form.rect().contains(child->geometry())) << child->metaObject()->className();
        EXPECT_GE(child->height(), child->minimumSizeHint().height())
            << child->metaObject()->className();
    }
    EXPECT_EQ(form.subjectBox()->count(), 2);
    EXPECT_EQ(form.bodyEdit()->toPlainText(), "Hello");
    // The action changes the kit, not the form, so the new row in the list shows that the form
    // follows its kit.
    form.attachButton()->menu()->actions().first()->trigger();
    ASSERT_EQ(form.attachmentList()->count(), 1);
    EXPECT_TRUE(form.attachmentList()->item(0)->text().startsWith("Folvara.log"));

    // Without a service the message stays and the form says why.
    form.send();
    EXPECT_TRUE(form.statusLabel()->isVisible());
    EXPECT_EQ(form.bodyEdit()->toPlainText(), "Hello");
    EXPECT_EQ(kit.attachments().size(), 1);
}

// The message goes to the service over HTTP while the form stays usable; a refusal keeps the
// message and its attachments, an accepted one closes the form.
TEST(SupportFormWindow, SendsWithoutBlockingAndKeepsTheMessageWhenRefused)
{
    HttpTestServer service;
    platform::SupportKit kit;
    kit.serviceHost = service.baseUrl().toString();
    kit.setUpload(&QebManager::postJSON);
    kit.subjectTypes = {QStringLiteral("Problem")};
    kit.addAttachment({QStringLiteral("Folvara.log"), "log"});
    platform::SupportFormWindow form(kit);
    form.show();
    form.bodyEdit()->setPlainText(QStringLiteral("It broke"));
    auto *send = form.findChild<QDialogButtonBox *>()->buttons().first();

    HttpTestServer::Answer refused;
    refused.status = 500;
    service.setAnswer(QStringLiteral("/api/v1/messages"), refused);
    // Returns before the answer is in. The send button is disabled while a request is under way,
    // so its being enabled again marks the end of the request.
    form.send();
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return send->isEnabled(); }));
    EXPECT_EQ(form.statusLabel()->text(), QStringLiteral("The service answered 500."));
    EXPECT_EQ(form.bodyEdit()->toPlainText(), QStringLiteral("It broke"));
    EXPECT_EQ(kit.attachments().size(), 1);

    // Held by the service: the window still answers while it waits.
    HttpTestServer::Answer taken;
    taken.status = 201;
    // The service keeps this answer back until release(), so the checks after the 100 ms wait run
    // while the request is still open.
    taken.held = true;
    service.setAnswer(QStringLiteral("/api/v1/messages"), taken);
    form.send();
    QTest::qWait(100);
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(send->isEnabled());
    EXPECT_TRUE(form.statusLabel()->isVisible());
    service.release();
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return !form.isVisible(); }));
    EXPECT_TRUE(kit.attachments().isEmpty());
    // Two entries for two calls of send(): the refused message was not sent again by itself.
    EXPECT_EQ(
        service.requests(),
        (QStringList {QStringLiteral("/api/v1/messages"), QStringLiteral("/api/v1/messages")}));
}

// Throws from its event handler, as a slot that fails would.
class Failing : public QObject
{
public:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::User)
            throw std::runtime_error("slot failed");
        return QObject::event(event);
    }
};

TEST(ApplicationObject, AnExceptionInAnEventIsReportedAndTheLoopGoesOn)
{
    Failing receiver;
    QStringList reports;
    const auto report = [&reports](const QString &description) { reports.append(description); };
    QEvent event(QEvent::User);
    // The exception must not escape this call. It comes back as false, with the text of what()
    // passed to the reporter.
    EXPECT_FALSE(QebApplication::deliverReporting(
        [&] { return QCoreApplication::sendEvent(&receiver, &event); }, report));
    EXPECT_EQ(reports, QStringList {"slot failed"});
    // A zero timer fires only when the event loop runs, so this shows that events are still
    // delivered after the failure.
    bool later = false;
    QTimer::singleShot(0, [&later] { later = true; });
    QTRY_VERIFY(later);
    // A Timer event goes on to QObject::event, which accepts it and returns true. That result has
    // to come through unchanged, with no second report.
    QEvent harmless(QEvent::Timer);
    EXPECT_TRUE(QebApplication::deliverReporting(
        [&] { return QCoreApplication::sendEvent(&receiver, &harmless); }, report));
    EXPECT_EQ(reports.size(), 1);
}

} // namespace
