// The library window's commands, sent as the user sends them: by menu item and by shortcut,
// through the command router, on a real library.
#include "../../Import/import-test-support.h"
#include "Database/CoreData/app-workspace.h"
#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/document-schema.h"
#include "Import/qk-import-operation.h"
#include "Import/qk-import.h"
#include "Library/Views/qk-folvara-window.h"
#include "Library/Views/qk-library-commands.h"
#include "Library/qk-library-actions.h"
#include "Libs/Extensions/notification-names.h"
#include "Platform/AppKit/command-router.h"
#include "Platform/Foundation/notification-center.h"
#include "Platform/Foundation/undo-manager.h"
#include "Platform/Foundation/user-defaults.h"
#include "Platform/Store/managed-object-context.h"
#include "shell-fixture.h"
#include "support/log-capture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

using shelltest::ShellFixture;

namespace {

// Opens a library in a fresh folder with its window for each test, and replaces the alert
// presenter with one that records questions and gives a preset answer. Tests normally call
// waitUntilReady first, then send commands through choose, a key press or the router itself.
class LibraryCommands : public ::testing::Test, public ShellFixture
{
protected:
    // Does not wait for the library to be ready, so that a test can still try commands while it is
    // opening. The window must be active, because Qt delivers shortcuts only to the active window.
    // A failed assertion here skips the test body, but TearDown still runs.
    void SetUp() override
    {
        library = open(libtest::makeLibraryFolder());
        controller = windowOf(library);
        ASSERT_TRUE(controller);
        window = controller->window();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        platform::setAlertPresenter(alerts);
    }
    // The presenter is set outside the fixture, so it is taken back here; otherwise it would stay
    // in place for the tests that follow.
    void TearDown() override { platform::setAlertPresenter(nullptr); }

    // A failed assertion leaves only this helper: the failure is recorded, but the calling test
    // goes on.
    void waitUntilReady()
    {
        ASSERT_TRUE(waitFor([&] { return library->libraryState() == LibraryState::ready; }));
    }

    // The menu item routed to `command` in the window's menu bar.
    QAction *menuItem(const QString &command) const
    {
        // findChildren searches recursively, so items in submenus are found too. The command must
        // match exactly, including its trailing colon, and the first match wins; without a match
        // the answer is null.
        for (auto *item : window->menuBar()->findChildren<platform::RoutedAction *>()) {
            if (item->command() == command)
                return item;
        }
        return nullptr;
    }
    // Validates the item's menu, as opening it does, then chooses the item.
    bool choose(const QString &command)
    {
        QAction *item = menuItem(command);
        if (!item)
            return false;
        // Validation sets the enabled state, so it has to come before the check below; without it
        // the item would still show the state of an earlier validation.
        platform::CommandRouter::shared().validateMenu(qobject_cast<QMenu *>(item->parent()),
                                                       window);
        // Triggering a disabled action does nothing, so this is reported as false, the same answer
        // as for a missing item.
        if (!item->isEnabled())
            return false;
        item->trigger();
        return true;
    }

    // Creates a document and saves it at once; the archived flag is what puts it in the trash.
    // Each call causes a save of its own, so tests that count saves must register their observer
    // afterwards.
    std::shared_ptr<DocumentSchema> newDocument(bool trashed)
    {
        const auto moc = library->mainContext();
        std::shared_ptr<DocumentSchema> document;
        // The record is created and changed inside the context's block; performAndWait returns
        // only after the block has run, so the document is set when the save follows.
        moc->performAndWait([&] {
            document = DocumentSchema::vqNewDocument(*moc);
            document->setArchived(trashed);
        });
        vqSaveAndHandleError(*moc);
        return document;
    }

    std::shared_ptr<importtest::RecordingAlerts> alerts
        = std::make_shared<importtest::RecordingAlerts>();
    std::shared_ptr<QKFolvaraLibrary> library;
    // Plain pointers into the opened window, set by SetUp and not deleted by the fixture.
    QKFolvaraWindowController *controller = nullptr;
    QKFolvaraWindow *window = nullptr;
};

} // namespace

TEST_F(LibraryCommands, EmptyingTheTrashFlagsExactlyTheTrashedAndSavesOnce)
{
    waitUntilReady();
    std::vector<std::shared_ptr<DocumentSchema>> trashed;
    for (int i = 0; i < 3; ++i)
        trashed.push_back(newDocument(true));
    const auto kept = newDocument(false);
    const auto moc = library->mainContext();
    // Counting starts after the four documents were saved, so only saves made by the command are
    // seen.
    int saves = 0;
    const auto observer = moc->addDidSaveObserver([&](const auto &) { ++saves; });

    alerts->answerDefault = false; // Cancel
    ASSERT_TRUE(choose(QStringLiteral("doTrashDeletePermanentlyAll:")));
    // The list of questions keeps growing over the test: one after the menu item, two after the
    // shortcut.
    ASSERT_EQ(alerts->questions.size(), 1);
    // After Cancel nothing may be flagged and, as checked next, nothing saved.
    for (const auto &document : trashed)
        EXPECT_FALSE(document->vqIsDeleted());
    EXPECT_EQ(saves, 0);

    alerts->answerDefault = true; // OK, by the shortcut this time
    QTest::keyClick(window, Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(alerts->questions.size(), 2);
    for (const auto &document : trashed)
        EXPECT_TRUE(document->vqIsDeleted());
    EXPECT_FALSE(kept->vqIsDeleted());
    // One save covers all three deletions; a save per document would give 3.
    EXPECT_EQ(saves, 1);
    // The observer's lambda refers to the local counter, so it must be gone before the test
    // returns.
    moc->removeObserver(observer);
}

TEST_F(LibraryCommands, SearchTermsAreAddedAfterOneSpace)
{
    waitUntilReady();
    for (const char *term : {"a", "b"}) {
        QAction item(QString::fromLatin1(term));
        // The term travels in the action's data, which the command reads from its sender. The
        // search string is "a" after the first round and "a b" after the second, so no space is
        // put before the first term.
        item.setData(QString::fromLatin1(term));
        platform::CommandRouter::shared().perform(QStringLiteral("doAddSearchTerm:"), &item,
                                                  window);
    }
    EXPECT_EQ(library->searchString(), QStringLiteral("a b"));
    // A sender without a term adds nothing.
    platform::CommandRouter::shared().perform(QStringLiteral("doAddSearchTerm:"), nullptr, window);
    EXPECT_EQ(library->searchString(), QStringLiteral("a b"));
}

TEST_F(LibraryCommands, ANewEntryWaitsForTheLibraryAndIsThenSelected)
{
    // Observing starts before the refused attempts, so the single selection expected later also
    // proves that those attempts announced none.
    QStringList selected;
    const auto token = platform::NotificationCenter::defaultCenter().addObserver(
        NotificationName::vqShouldSelectDocumentByUID, nullptr, {},
        [&](const platform::Notification &note) {
            selected.append(note.userInfo.value(NotificationName::objectKey).toString());
        });
    // Opening may already have finished by now, in which case the refusal cannot be tried. While
    // it is still going on, both the menu item and the direct call must refuse.
    if (library->libraryState() != LibraryState::ready) {
        EXPECT_FALSE(choose(QStringLiteral("doNewEntry:")));
        EXPECT_FALSE(QKLibraryActions::newEntry(*library));
    }
    waitUntilReady();
    ASSERT_TRUE(choose(QStringLiteral("doNewEntry:")));
    ASSERT_EQ(selected.size(), 1);
    // The notification carries the new record's id, which must lead to a document in the main
    // context.
    const auto created = vqGetRecord<DocumentSchema>(library->mainContext().get(), selected[0]);
    ASSERT_TRUE(created);
    EXPECT_TRUE(created->date());
    // The new entry forms an import group of its own date, so the two dates have to be equal.
    EXPECT_EQ(created->importGroupDate(), created->date());
    platform::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(LibraryCommands, AnUnchangedRecountOnlyLogs)
{
    waitUntilReady();
    int posted = 0;
    const auto token = platform::NotificationCenter::defaultCenter().addObserver(
        NotificationName::vqDidChangeDocumentCount, nullptr, {},
        [&](const platform::Notification &) { ++posted; });
    // Set up before the request is posted, so that the log line of the recount cannot be missed.
    LogCapture log;
    platform::NotificationCenter::defaultCenter().post(
        NotificationName::vqShouldCheckDocumentCount);
    // Lets the event loop run, so that a notification posted wrongly would have time to arrive
    // before the check for 0.
    QTest::qWait(10);
    EXPECT_EQ(posted, 0);
    EXPECT_EQ(
        log.messages(VqLogLevel_debug).filter(QStringLiteral("Document count = unchanged")).size(),
        1);

    // A request soon after a count waits for the counts' interval, then counts.
    newDocument(false);
    platform::NotificationCenter::defaultCenter().post(
        NotificationName::vqShouldCheckDocumentCount);
    // Ends as soon as the count is announced; the five seconds are only the upper bound for the
    // interval between counts.
    EXPECT_TRUE(QTest::qWaitFor([&] { return posted == 1; }, 5000));
    EXPECT_EQ(library->count(), 1);
    platform::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(LibraryCommands, SupportedCurrenciesStartWithTheOwnThenTheUsedOnes)
{
    waitUntilReady();
    library->workspace()->setDefaultCurrency(QStringLiteral("EUR"));
    // Drops a list computed earlier, so that the used currencies are taken from the documents made
    // below.
    vqInvalidateUsedCurrenciesCache();
    const auto moc = library->mainContext();
    moc->performAndWait([&] {
        // USD comes twice to show that duplicates are merged, and EUR is also the library's own
        // currency, which must not be repeated among the used ones.
        for (const char *code : {"USD", "CHF", "USD", "EUR"}) {
            const auto document = DocumentSchema::vqNewDocument(*moc);
            document->setCurrencyCode(QString::fromLatin1(code));
            document->setConfirmed(true);
        }
        // Left unconfirmed, so JPY must not appear among the used currencies at the top.
        const auto unconfirmed = DocumentSchema::vqNewDocument(*moc);
        unconfirmed->setCurrencyCode(QStringLiteral("JPY"));
    });
    vqSaveAndHandleError(*moc);
    ASSERT_EQ(QKLibraryActions::currency(*library), QStringLiteral("EUR"));
    QStringList names;
    for (const QVariant &entry : QKLibraryActions::supportedCurrencies(*library))
        names.append(entry.toMap().value(QStringLiteral("name")).toString());
    ASSERT_GT(names.size(), 4);
    // The own currency comes first, then the other used ones in alphabetical order rather than
    // order of creation, then a separator row.
    EXPECT_EQ(names.mid(0, 4),
              (QStringList {QStringLiteral("EUR"), QStringLiteral("CHF"), QStringLiteral("USD"),
                            QStringLiteral("---")}));
    EXPECT_EQ(names.size() - 4, 321);
    // The full list after the separator still contains the own currency, exactly once, although it
    // already stands at the top.
    EXPECT_EQ(names.mid(4).count(QStringLiteral("EUR")), 1);

    // The list is kept until the used currencies change.
    moc->performAndWait([&] {
        const auto document = DocumentSchema::vqNewDocument(*moc);
        document->setCurrencyCode(QStringLiteral("GBP"));
        document->setConfirmed(true);
    });
    vqSaveAndHandleError(*moc);
    // GBP is confirmed and saved, but the kept list still holds only CHF and USD. After the
    // notification it has three entries, the own EUR not being counted.
    EXPECT_EQ(QKLibraryActions::usedCurrencies(*library).size(), 2);
    platform::NotificationCenter::defaultCenter().post(NotificationName::vqDidChangeCurrencyUsed);
    // Gives the event loop time to deliver the notification before the list is read again.
    QTest::qWait(10);
    EXPECT_EQ(QKLibraryActions::usedCurrencies(*library).size(), 3);
}

TEST_F(LibraryCommands, AFolderChosenInTheImportPanelIsImportedWhole)
{
    waitUntilReady();
    const QString folder = testenv::makeTempFolder(QStringLiteral("chosen"));
    for (const char *name : {"a.pdf", "b.pdf"}) {
        QFile file(QDir(folder).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file name is appended to the same PDF bytes, so the two files differ in content.
        file.write(testenv::fixtureBytes(QStringLiteral("pdf/text.pdf")) + name);
    }
    platform::UserDefaults::standard().set(QStringLiteral("ObservedFolderReminderOff"), true);
    // A suspended queue starts no new operations, so the imports stay in it and can be inspected
    // below.
    library->importModule()->importQueue().setSuspended(true);
    QTest::keyClick(window, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
    QKImportPanel *panel = QKImportPanel::current();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    EXPECT_EQ(panel->fileMode(), QFileDialog::ExistingFiles);
    // The panel is placed in the parent folder, so that the bare folder name typed below resolves
    // to the folder itself.
    panel->setDirectory(QFileInfo(folder).path());
    // The user names the folder in the panel's name field and presses Import.
    auto *name = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    // This is the object name of the name field in Qt's own file dialog, so the lookup works only
    // while the panel is that widget dialog and not a native one.
    ASSERT_TRUE(name);
    name->setText(QFileInfo(folder).fileName());
    panel->accept();
    // The panel hands on the folder as one choice; it is the import that turns it into one
    // operation per file.
    ASSERT_EQ(panel->chosen(), QStringList {folder});
    QStringList queued;
    for (const auto &operation : library->importModule()->importQueue().operations()) {
        // The cast passes over operations of other kinds that may share the queue.
        if (const auto import = std::dynamic_pointer_cast<QKImportOperation>(operation))
            queued.append(QFileInfo(import->url->toLocalFile()).fileName());
    }
    // Sorted because the test is about which files are queued, not in which order.
    queued.sort();
    EXPECT_EQ(queued, (QStringList {QStringLiteral("a.pdf"), QStringLiteral("b.pdf")}));
    // Drops the waiting imports, so that none of them starts once the test is over.
    library->importModule()->importQueue().cancelAllOperations();
}

TEST_F(LibraryCommands, UndoAndRedoNeedTheLibrarysContextAndTheToolbarToggleHidesOnce)
{
    QAction *undo = menuItem(QStringLiteral("undo:"));
    QAction *redo = menuItem(QStringLiteral("redo:"));
    QAction *toggle = menuItem(QStringLiteral("toggleToolbarShown:"));
    ASSERT_TRUE(undo && redo && toggle);
    waitUntilReady();
    newDocument(false);
    const auto manager = library->mainContext()->undoManager();
    ASSERT_TRUE(manager);
    // One validation of the undo item's menu has to settle redo as well, since redo is checked
    // without a validation of its own.
    platform::CommandRouter::shared().validateMenu(qobject_cast<QMenu *>(undo->parent()), window);
    // Compared with the undo manager instead of fixed values, so the test holds whatever the
    // manager has recorded for the new document.
    EXPECT_EQ(undo->isEnabled(), manager->canUndo());
    EXPECT_EQ(redo->isEnabled(), manager->canRedo());

    platform::CommandRouter::shared().validateMenu(qobject_cast<QMenu *>(toggle->parent()), window);
    EXPECT_FALSE(toggle->isEnabled());
    EXPECT_FALSE(toggle->isVisible());
    // Shown again by hand to tell the two validations apart: the first hides the item, the second
    // disables it but leaves its visibility alone.
    toggle->setVisible(true);
    platform::CommandRouter::shared().validateMenu(qobject_cast<QMenu *>(toggle->parent()), window);
    EXPECT_FALSE(toggle->isEnabled());
    EXPECT_TRUE(toggle->isVisible()); // hidden the first time only

    // The window of a library that has no context yet.
    QKFolvaraWindowController unopened(std::make_shared<QKFolvaraLibrary>());
    for (const char *command : {"undo", "undo:", "redo", "redo:"})
        EXPECT_FALSE(unopened.window()->validateCommand(QString::fromLatin1(command), nullptr))
            << command;
}

// The import menu's scanner items reach the application's one scanner window, the same the
// main menu opens; a mode change replaces it.
TEST_F(LibraryCommands, TheImportMenusScannerItemsOpenTheApplicationsOneScannerWindow)
{
    waitUntilReady();
    // Looks up an entry of the import menu by its command. The cast gives null for actions that
    // are not routed, such as separators, and these are skipped.
    const auto item = [&](const char *command) -> QAction * {
        for (QAction *action : controller->importMenu()->actions()) {
            auto *routed = qobject_cast<platform::RoutedAction *>(action);
            if (routed && routed->command() == QLatin1String(command))
                return routed;
        }
        return nullptr;
    };
    const auto scannerWindows = [] {
        int shown = 0;
        // Goes by object name and visibility, so a hidden window left over from a replacement is
        // not counted. Each comparison adds 0 or 1.
        for (QWidget *widget : QApplication::topLevelWidgets())
            shown += widget->objectName() == u"ScannerWindowController" && widget->isVisible();
        return shown;
    };
    // The first command comes twice to show that an open window is used again; the third switches
    // the mode and must replace the window. The count is therefore 1 after each round.
    for (const char *command :
         {"doImportFromScanner:", "doImportFromScanner:", "doImportFromScannerWithFileMode:"}) {
        QAction *action = item(command);
        ASSERT_TRUE(action) << command;
        // Repeated in each round because an item's enabled state is only as fresh as the last
        // validation of its menu.
        platform::CommandRouter::shared().validateMenu(controller->importMenu(), window);
        ASSERT_TRUE(action->isEnabled()) << command;
        action->trigger();
        EXPECT_TRUE(delegate->scannerWindowController()) << command;
        EXPECT_EQ(scannerWindows(), 1) << command;
    }
    // The command with file mode leaves its choice in the user defaults, where it outlasts the
    // window.
    EXPECT_TRUE(defaults.boolValue(QStringLiteral("ScannerShowFileType")));
}
