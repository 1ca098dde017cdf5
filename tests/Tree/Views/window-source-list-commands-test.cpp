// The source list's commands in a real library window, in both layouts: import progress and
// stop, new records with their title editor, archiving the empty ones, the context menus of
// real rows and what their items do, the main menu and the keyboard.
#include "App/Views/qk-main-menu.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/local-schema.h"
#include "Import/qk-import.h"
#include "Libs/Extensions/localization.h"
#include "Libs/Extensions/notification-names.h"
#include "Platform/AppKit/command-router.h"
#include "Platform/Foundation/notification-center.h"
#include "support/log-capture.h"
#include "window-content-support.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <atomic>

namespace {

using contenttest::Layout;

// Each test runs once per layout because the parameter goes straight to WindowContent. The helpers
// below act on the window that openLibrary() creates, so a test asserts openLibrary() before it
// calls any of them.
class SourceListCommands : public testing::TestWithParam<Layout>, public contenttest::WindowContent
{
public:
    SourceListCommands() : WindowContent(GetParam()) { }

    // Sends the same kind of report an import would: a map with max and value, nested under the
    // notification's object key. No import has to run for it, so a test can choose any pair of
    // numbers.
    void progress(int max, int value)
    {
        platform::NotificationCenter::defaultCenter().post(
            NotificationName::vqShouldUpdateProgressUI, nullptr,
            {{NotificationName::objectKey,
              QVariantMap {{QStringLiteral("max"), max}, {QStringLiteral("value"), value}}}});
        // Gives queued slots and layout work a turn, so that callers can check the controls
        // straight after this returns without waiting themselves.
        QTest::qWait(1);
        QApplication::processEvents();
    }
    // Asks whether the widget would show if its window did. Unlike isVisible(), this depends only
    // on hide calls between the widget and the window, not on the window being on screen.
    bool visible(QWidget *widget) const { return widget->isVisibleTo(widget->window()); }

    // The context menu of the row of `uid` (a point below the last row for an empty uid).
    QMenu *menuAt(const QString &uid)
    {
        QPoint point;
        if (uid.isEmpty()) {
            // Just below the last row, which the view keeps a margin under.
            outline().scrollToBottom();
            // The scroll has to take effect before rows are looked up, since indexAt() and
            // visualRect() work in viewport coordinates.
            QApplication::processEvents();
            // Starts at the row that touches the top of the viewport and walks down with
            // indexBelow() until it runs out, which leaves the very last row in `last`.
            QModelIndex last = outline().indexAt(QPoint(20, 1));
            for (QModelIndex next = last; next.isValid(); next = outline().indexBelow(next))
                last = next;
            // Three pixels under the row's bottom edge is outside every row but still inside the
            // margin, so the click belongs to no node.
            point = QPoint(20, outline().visualRect(last).bottom() + 3);
        } else {
            const QModelIndex index = tree()->indexForUID(uid);
            // A row outside the viewport would put the click point outside it too, so the row is
            // scrolled into view before its rectangle is read.
            outline().scrollTo(index);
            point = outline().visualRect(index).center();
        }
        // The event is passed to the host by hand instead of being sent through Qt, so the caller
        // gets the menu itself to inspect and trigger. The host also records the clicked row,
        // which selectedNodeFromContextMenu() and commands performed later rely on.
        QContextMenuEvent event(QContextMenuEvent::Mouse, point,
                                outline().viewport()->mapToGlobal(point));
        return host()->menuForView(&outline(), &event);
    }
    // Writes separators as "-", the same notation localized() accepts, so that order and grouping
    // of a whole menu can be compared as one string list.
    static QStringList titles(const QMenu *menu)
    {
        QStringList result;
        for (const QAction *item : menu->actions())
            result.append(item->isSeparator() ? QStringLiteral("-") : item->text());
        return result;
    }
    // Looks up each key in the current language, so expectations hold whatever the language is. A
    // key that begins with "-" becomes a separator and is not looked up.
    static QStringList localized(std::initializer_list<const char *> keys)
    {
        QStringList result;
        for (const char *key : keys)
            result.append(*key == '-' ? QStringLiteral("-") : vqLocalized(QString::fromUtf8(key)));
        return result;
    }
    // Finds an item by its localized text and returns null if there is none. The archive test
    // polls on that null to see a label change; callers that trigger the result at once need the
    // item to be present.
    static QAction *item(const QMenu *menu, const char *key)
    {
        for (QAction *action : menu->actions()) {
            if (action->text() == vqLocalized(QString::fromUtf8(key)))
                return action;
        }
        return nullptr;
    }
    // A row's open title editor.
    QLineEdit *visibleEditor() const
    {
        // A closed editor can remain a hidden child until Qt deletes it, so finding a line edit is
        // not enough: it must be visible to count as open.
        for (QLineEdit *editor : outline().findChildren<QLineEdit *>()) {
            if (editor->isVisible())
                return editor;
        }
        return nullptr;
    }
    bool editing() const { return visibleEditor() != nullptr; }
    QMessageBox *deleteAlert() const
    {
        // The alert is found by its object name, so that name has to stay the same in the code
        // that creates it. Null means no alert exists, while a dismissed one may still be found
        // for a moment.
        return window->window()->findChild<QMessageBox *>(QStringLiteral("deleteAlert"));
    }
};

TEST_P(SourceListCommands, ProgressShowsTheBarAndStopUntilTheImportsAreDone)
{
    ASSERT_TRUE(openLibrary());
    QProgressBar *bar = host()->progressIndicator();
    QToolButton *stop = host()->progressStop();
    QToolButton *archived = host()->archivedButton();
    EXPECT_FALSE(visible(bar));
    EXPECT_TRUE(visible(archived));

    // A single import with nothing done has no useful fraction to show. The bar then gets a
    // maximum of 0, which Qt draws as a busy indicator, and the Archived button gives way to Stop.
    progress(1, 0);
    EXPECT_TRUE(visible(bar));
    EXPECT_EQ(bar->maximum(), 0) << "indeterminate";
    EXPECT_TRUE(visible(stop));
    EXPECT_FALSE(visible(archived));

    progress(4, 2);
    EXPECT_GT(bar->maximum(), 0);
    // Two of four is half, and comparing twice the value with the maximum checks that without
    // fixing the scale the bar uses internally.
    EXPECT_EQ(bar->value() * 2, bar->maximum());

    // A value that has reached its maximum means the work is done, so this one report must undo
    // everything the first one changed.
    progress(3, 3);
    EXPECT_FALSE(visible(bar));
    EXPECT_FALSE(visible(stop));
    EXPECT_TRUE(visible(archived));
}

TEST_P(SourceListCommands, StopCancelsTheQueuedImportsAndRestoresTheControls)
{
    ASSERT_TRUE(openLibrary());
    platform::OperationQueue &queue = library->importModule()->importQueue();
    // With one operation at a time, the blocking operation below occupies the queue and the three
    // counting ones are certain to be still waiting when Stop is clicked.
    queue.setMaxConcurrentOperationCount(1);
    // Both values are shared between this thread and the queue's worker, hence the atomics.
    std::atomic<bool> release {false};
    std::atomic<int> ran {0};
    // Stands for an import that is already running and cannot be interrupted: it ends only when
    // the test sets `release`, which holds the window in its stopping state for as long as the
    // checks need.
    queue.addOperation([&] {
        while (!release)
            QThread::msleep(2);
    });
    for (int i = 0; i < 3; ++i)
        queue.addOperation([&] { ++ran; });
    progress(4, 1);
    ASSERT_TRUE(visible(host()->progressStop()));

    host()->progressStop()->click();
    // The flag stays set while the running operation winds down, and that is the state the next
    // report is tested against.
    EXPECT_TRUE(host()->cancelled());
    EXPECT_FALSE(visible(host()->progressStop()));
    progress(4, 1); // a report while stopping keeps Stop hidden and the bar indeterminate
    EXPECT_FALSE(visible(host()->progressStop()));
    EXPECT_EQ(host()->progressIndicator()->maximum(), 0);
    // From here the worker can finish. Only then may the host clear its cancelled flag and put the
    // normal controls back.
    release = true;
    ASSERT_TRUE(waitFor([&] { return !host()->cancelled(); }));
    // Had the queued operations merely been delayed, they would have run once the blocker ended
    // and the count would be 3. Zero shows they were dropped.
    EXPECT_EQ(ran.load(), 0);
    EXPECT_FALSE(visible(host()->progressIndicator()));
    EXPECT_FALSE(visible(host()->progressStop()));
    EXPECT_TRUE(visible(host()->archivedButton()));
}

TEST_P(SourceListCommands, NewRecordsAreSelectedWithTheirTitleEditorOpen)
{
    ASSERT_TRUE(openLibrary());
    struct Case
    {
        const char *command;
        const char *entity;
        QKTreeObject::Kind kind;
    };
    // All three cases share one window, so each pass has to end with its editor closed; otherwise
    // the next pass could find the old editor and succeed too early.
    for (const Case &c : {Case {"doAddSender:", "ContactSchema", QKTreeObject::Kind::contact},
                          Case {"doAddCategory:", "CategorySchema", QKTreeObject::Kind::category},
                          Case {"doAddTag:", "TagSchema", QKTreeObject::Kind::tag}}) {
        const auto before = vqFetch(*moc, QString::fromLatin1(c.entity), std::nullopt).size();
        host()->performCommand(QString::fromLatin1(c.command), nullptr);
        // The count is read directly after the command, without waiting: the record must exist in
        // the context by the time performCommand() returns.
        ASSERT_EQ(vqFetch(*moc, QString::fromLatin1(c.entity), std::nullopt).size(), before + 1)
            << c.command;
        // Selection and editor depend on the new row being in the tree, which may come later than
        // the record. All three conditions are polled together so that a half-finished state is
        // not accepted.
        ASSERT_TRUE(waitFor([&] {
            return tree()->selectedNode() && tree()->selectedNode()->kind() == c.kind && editing();
        })) << c.command;
        QLineEdit *editor = visibleEditor();
        ASSERT_TRUE(editor);
        EXPECT_TRUE(editor->hasFocus());
        EXPECT_TRUE(editor->text().isEmpty());
        EXPECT_TRUE(valueOf(tree()->selectedNode()->uid(), "title").toString().isEmpty());
        // Another rebuild does not open the editor again.
        QTest::keyClick(editor, Qt::Key_Escape);
        ASSERT_TRUE(waitFor([&] { return !editing(); }));
        platform::NotificationCenter::defaultCenter().post(NotificationName::vqShouldUpdateView);
        // The absence of an editor cannot be waited for, so the test allows a fixed time in which
        // a rebuild could wrongly open one.
        QTest::qWait(60);
        EXPECT_FALSE(editing()) << c.command;
    }
}

TEST_P(SourceListCommands, ArchivingEmptyRecordsKeepsWhatActiveDocumentsUse)
{
    ASSERT_TRUE(openLibrary());
    const QString a = record("TagSchema", QStringLiteral("A"));
    const QString b = record("TagSchema", QStringLiteral("B"));
    const QString c = record("TagSchema", QStringLiteral("C"));
    const QString d = record("TagSchema", QStringLiteral("D"));
    // A and B will be used by active documents, C and D by none, and E only by an archived
    // document. E therefore counts as empty, which makes three tags to archive.
    const QString onlyInTrash = record("TagSchema", QStringLiteral("E"));
    const QString used = record("ContactSchema", QStringLiteral("Used"));
    const QString unused = record("ContactSchema", QStringLiteral("Unused"));
    const QString trashedOnly = record("ContactSchema", QStringLiteral("Trashed only"));
    // The tag is added inside performAndWait() so that the record is touched on its context's own
    // queue. The save afterwards makes the link part of the stored state before the command looks
    // for empty tags.
    const auto tagged = [&](const QString &doc, const QString &tag) {
        moc->performAndWait([&] {
            std::dynamic_pointer_cast<DocumentSchema>(vqGetRecord<BaseSchema>(moc.get(), doc))
                ->vqAddTagUID(tag, true);
        });
        vqSaveAndHandleError(*moc);
    };
    tagged(document({{"contact", used}}), a);
    tagged(document(), b);
    tagged(document({{"contact", trashedOnly}, {"archived", true}}), onlyInTrash);

    LogCapture log;
    host()->performCommand(QStringLiteral("doArchiveTags:"), nullptr);
    // Only C is waited for; D and E are read right after it, so the command is expected to archive
    // all of them in one pass.
    ASSERT_TRUE(waitFor([&] { return valueOf(c, "archived").toBool(); }));
    for (const QString &uid : {c, d, onlyInTrash})
        EXPECT_TRUE(valueOf(uid, "archived").toBool());
    for (const QString &uid : {a, b})
        EXPECT_FALSE(valueOf(uid, "archived").toBool());
    // Checks the number as well as the wording: C, D and E make 3, reported in one message and not
    // one per tag.
    EXPECT_EQ(log.messages(VqLogLevel_info).filter(QStringLiteral("Archived 3 empty tags")).size(),
              1);

    host()->performCommand(QStringLiteral("doArchiveContacts:"), nullptr);
    ASSERT_TRUE(waitFor([&] { return valueOf(unused, "archived").toBool(); }));
    // The only document of this contact is archived, so the contact is treated like one without
    // documents. An archived document does not keep its contact in use.
    EXPECT_TRUE(valueOf(trashedOnly, "archived").toBool());
    EXPECT_FALSE(valueOf(used, "archived").toBool());

    // Nothing left to archive: nothing is saved or logged.
    bool saved = false;
    // The observer writes to a local variable by reference, so it has to be removed before the
    // test ends.
    const auto id = moc->addDidSaveObserver([&](const auto &) { saved = true; });
    host()->performCommand(QStringLiteral("doArchiveTags:"), nullptr);
    QTest::qWait(30);
    moc->removeObserver(id);
    EXPECT_FALSE(saved);
    // The filter leaves out the number, so a second message about 0 tags would be caught too. The
    // one match is the message from the first run.
    EXPECT_EQ(log.messages(VqLogLevel_info).filter(QStringLiteral(" empty tags")).size(), 1);
}

TEST_P(SourceListCommands, ContextMenusOfRealRows)
{
    const QString contactTitle = QStringLiteral("Acme");
    ASSERT_TRUE(openLibrary());
    const QString contact = record("ContactSchema", contactTitle);
    const QString archived = record("ContactSchema", QStringLiteral("Old"), {{"archived", true}});
    const QString tag = record("TagSchema", QStringLiteral("Urgent"));
    // The date is what creates the journal/2026 row used below; without a dated document there
    // would be no year to click on.
    document({{"contact", contact}, {"date", QDateTime(QDate(2026, 2, 3), QTime(9, 0))}});
    ASSERT_TRUE(waitForNode(contact));
    ASSERT_TRUE(waitForNode(archived));
    ASSERT_TRUE(waitForNode(QStringLiteral("journal/2026")));

    struct Case
    {
        QString uid;
        QStringList titles;
    };
    // Shared by contact rows and by the rows of the contact section that stand for no single
    // contact. The latter get only this part, because there is nothing to archive, rename or
    // delete.
    const QStringList contactTail = localized({"New Contact", "-", "Archive empty contacts"});
    // An empty list of titles means a menu without items, not a missing menu: the loop requires a
    // menu for every case, even for the click below the last row.
    const Case cases[] = {
        {contact, localized({"Archive", "Rename", "Delete", "-"}) + contactTail},
        {archived, localized({"Unarchive", "Rename", "Delete", "-"}) + contactTail},
        {QStringLiteral("contacts"), contactTail},
        {QStringLiteral("contacts/unassigned"), contactTail},
        {tag,
         localized({"Archive", "Rename", "Delete", "-", "New Tag", "-", "Archive empty tags"})},
        {QStringLiteral("trash"), localized({"Empty Trash"})},
        {QStringLiteral("filter/recent"), localized({"Reset List", "Last 24h group"})},
        {QStringLiteral("all"), {}},
        {QStringLiteral("journal/2026"),
         localized({"Show by document date", "Show by payment date", "-", "Month", "Quarter",
                    "Trimester", "Semester", "s.journalPerWeek"})},
        {QString(), {}},
    };
    for (const Case &c : cases) {
        QMenu *menu = menuAt(c.uid);
        ASSERT_TRUE(menu) << c.uid.toStdString();
        EXPECT_EQ(titles(menu), c.titles) << c.uid.toStdString();
        EXPECT_EQ(host()->selectedNodeFromContextMenu() != nullptr, !c.uid.isEmpty());
        // Three outcomes are told apart: no node goes with row -1, an ordinary node must also have
        // become the selection, and a section heading is exempt from the selection check.
        const QKTreeObjectPtr node = host()->selectedNodeFromContextMenu();
        if (!node) {
            EXPECT_EQ(host()->selectedRowFromContextMenu(), -1);
        } else if (!node->sourceGroup) {
            EXPECT_EQ(selectedUid(), c.uid) << "a right click selects the row alone";
        }
    }

    // Check marks follow the settings; opening a menu saves nothing.
    setSetting("sJournalViewPerYear", 3);
    // With the journal setting at 3, Quarter must be the one period item checked, and this switch
    // moves the date check mark from document date to payment date.
    setSetting("sPaymentDateSignificant", true);
    bool saved = false;
    // Watches only the opening of the two menus. The observer is removed before items are
    // triggered further down, since those do save.
    const auto id = moc->addDidSaveObserver([&](const auto &) { saved = true; });
    QMenu *journal = menuAt(QStringLiteral("journal/2026"));
    QMenu *recent = menuAt(QStringLiteral("filter/recent"));
    moc->removeObserver(id);
    EXPECT_FALSE(saved);
    for (const char *key :
         {"Month", "Trimester", "Semester", "s.journalPerWeek", "Show by document date"})
        EXPECT_FALSE(item(journal, key)->isChecked()) << key;
    EXPECT_TRUE(item(journal, "Quarter")->isChecked());
    EXPECT_TRUE(item(journal, "Show by payment date")->isChecked());
    // The recent setting has not been touched yet, and its value of 0 is what "Last 24h group"
    // stands for. Any other value checks "Reset List" instead.
    EXPECT_TRUE(item(recent, "Last 24h group")->isChecked());
    EXPECT_FALSE(item(recent, "Reset List")->isChecked());

    // The items do what they say.
    item(journal, "Month")->trigger();
    EXPECT_EQ(library->settingsShare()->sJournalViewPerYear(), 1);
    // Triggering an item must also save: a changed setting left pending in the context would show
    // up here.
    EXPECT_FALSE(moc->hasChanges());
    item(journal, "Show by document date")->trigger();
    EXPECT_FALSE(library->settingsShare()->sPaymentDateSignificant());
    item(menuAt(QStringLiteral("filter/recent")), "Reset List")->trigger();
    EXPECT_NE(library->settingsShare()->sImportDateRecent(), 0.0f);
    // The menu is requested again after each change, because the check marks are compared as they
    // stand when a menu is opened.
    recent = menuAt(QStringLiteral("filter/recent"));
    EXPECT_TRUE(item(recent, "Reset List")->isChecked());
    EXPECT_FALSE(item(recent, "Last 24h group")->isChecked());
    item(recent, "Last 24h group")->trigger();
    EXPECT_EQ(library->settingsShare()->sImportDateRecent(), 0.0f);

    item(menuAt(contact), "Archive")->trigger();
    EXPECT_TRUE(valueOf(contact, "archived").toBool());
    // The record changes at once, but the label is taken from a newly opened menu, which may need
    // the tree to catch up. Each poll opens the menu again until the item reads "Unarchive".
    ASSERT_TRUE(waitFor([&] { return item(menuAt(contact), "Unarchive") != nullptr; }));
    item(menuAt(contact), "Unarchive")->trigger();
    EXPECT_FALSE(valueOf(contact, "archived").toBool());
}

TEST_P(SourceListCommands, NewItemsFollowTheSectionSwitches)
{
    ASSERT_TRUE(openLibrary());
    // This local action hides the fixture's item() helper within the test. One plain action serves
    // all the calls, as only the returned verdict is checked.
    QAction item;
    EXPECT_TRUE(host()->validateCommand(QStringLiteral("doAddTag:"), &item));
    setSetting("sShowTag", false);
    EXPECT_FALSE(host()->validateCommand(QStringLiteral("doAddTag:"), &item));
    // Each switch governs its own command: hiding the tags leaves New Contact available until the
    // contact section is hidden as well.
    EXPECT_TRUE(host()->validateCommand(QStringLiteral("doAddSender:"), &item));
    setSetting("sShowContact", false);
    setSetting("sShowCategory", false);
    for (const char *command : {"doAddSender:", "doAddCategory:", "doAddTag:"})
        EXPECT_FALSE(host()->validateCommand(QString::fromLatin1(command), &item)) << command;
    // The main menu's item shows it too.
    QAction *newTag = nullptr;
    for (QAction *action : window->window()->findChildren<QAction *>()) {
        if (auto *routed = qobject_cast<platform::RoutedAction *>(action);
            routed && routed->command() == u"doAddTag:")
            newTag = routed;
    }
    ASSERT_TRUE(newTag);
    // The menu is never opened here, so validation is requested explicitly. It relies on the
    // action being a child of its menu; with another parent the cast would give null.
    platform::CommandRouter::shared().validateMenu(qobject_cast<QMenu *>(newTag->parent()),
                                                   window->window());
    EXPECT_FALSE(newTag->isEnabled());
}

TEST_P(SourceListCommands, DeleteAsksFirstAndClearsTheContactOnItsDocuments)
{
    ASSERT_TRUE(openLibrary());
    const QString contact = record("ContactSchema", QStringLiteral("Acme Ltd"));
    const QString doc = document({{"contact", contact}});
    ASSERT_TRUE(waitForNode(contact));

    QMenu *menu = menuAt(contact);
    item(menu, "Delete")->trigger();
    // The alert is looked up directly after the trigger, which works only because the command
    // returns while the question is still open. A blocking dialog would never let the test get
    // this far.
    QMessageBox *alert = deleteAlert();
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->text().contains(QStringLiteral("Acme Ltd")));
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    QList<QAbstractButton *> buttons = alert->buttons();
    ASSERT_EQ(buttons.size(), 2);
    QAbstractButton *cancel = nullptr;
    QAbstractButton *confirm = nullptr;
    // Sorts the two buttons by label: the one reading "Cancel" goes to `cancel`, the other to
    // `confirm`. The assertion below fails if both went to the same side.
    for (QAbstractButton *button : buttons)
        (button->text() == vqLocalized(QStringLiteral("Cancel")) ? cancel : confirm) = button;
    ASSERT_TRUE(cancel && confirm);
    cancel->click();
    // Leaves time for a wrongly started deletion to show before the record and its document are
    // found unchanged.
    QTest::qWait(20);
    EXPECT_FALSE(valueOf(contact, "deleted_").toBool());
    EXPECT_EQ(valueOf(doc, "contact").toString(), contact);

    item(menuAt(contact), "Delete")->trigger();
    // The cancelled alert may still be around as a hidden child with the same name. Waiting for a
    // visible one ensures that the click reaches the new question.
    ASSERT_TRUE(waitFor([&] { return deleteAlert() && deleteAlert()->isVisible(); }));
    for (QAbstractButton *button : deleteAlert()->buttons()) {
        if (button->text() == vqLocalized(QStringLiteral("Delete")))
            button->click();
    }
    ASSERT_TRUE(waitFor([&] { return valueOf(contact, "deleted_").toBool(); }));
    // Deleting sets the archived flag along with the deleted one.
    EXPECT_TRUE(valueOf(contact, "archived").toBool());
    // Either an invalid or a null value counts as cleared; the check fails only if the document
    // still holds an actual contact.
    EXPECT_FALSE(valueOf(doc, "contact").isValid() && !valueOf(doc, "contact").isNull());
    EXPECT_FALSE(moc->hasChanges());
    // The second argument asks for the row to be gone, so this waits until the tree has dropped
    // the contact.
    EXPECT_TRUE(waitForNode(contact, false));
}

TEST_P(SourceListCommands, ADeleteThatCannotAskIsNotCarriedOut)
{
    ASSERT_TRUE(openLibrary());
    const QString tag = record("TagSchema", QStringLiteral("Keep me"));
    ASSERT_TRUE(waitForNode(tag));
    // Called for its side effect only: it makes the tag the context row, which the delete command
    // below acts on.
    menuAt(tag);
    // With its window hidden, the question has nowhere to appear. The command must then leave the
    // record alone and log a warning, not delete without an answer.
    window->window()->hide();
    LogCapture log;
    host()->performCommand(QStringLiteral("doDeleteFromContextMenu:"), nullptr);
    QTest::qWait(20);
    EXPECT_FALSE(valueOf(tag, "deleted_").toBool());
    EXPECT_FALSE(deleteAlert());
    EXPECT_EQ(
        log.messages(VqLogLevel_warning).filter(QStringLiteral("delete not carried out")).size(),
        1);
}

TEST_P(SourceListCommands, RenamingARowWritesTheRecord)
{
    ASSERT_TRUE(openLibrary());
    const QString tag = record("TagSchema", QStringLiteral("Urgent"));
    ASSERT_TRUE(waitForNode(tag));
    item(menuAt(tag), "Rename")->trigger();
    ASSERT_TRUE(editing());
    QLineEdit *editor = visibleEditor();
    ASSERT_TRUE(editor);
    // Typing replaces a selection. Without this the new text could be added to "Urgent" instead of
    // taking its place.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Very urgent"));
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return valueOf(tag, "title").toString() == u"Very urgent"; }));
    EXPECT_FALSE(moc->hasChanges());

    // The first row is never renamed from the menu.
    menuAt(QStringLiteral("all"));
    // Makes sure the context row really is row 0. The command is then performed directly, since
    // the menu of this row has no Rename item to trigger.
    ASSERT_EQ(host()->selectedRowFromContextMenu(), 0);
    host()->performCommand(QStringLiteral("doRenameFromMenu:"), nullptr);
    EXPECT_FALSE(editing());
}

TEST_P(SourceListCommands, TheArchivedButtonTogglesTheSwitchAndRebuildsTheTree)
{
    ASSERT_TRUE(openLibrary());
    const QString old = record("TagSchema", QStringLiteral("Old"), {{"archived", true}});
    ASSERT_TRUE(waitForNode(old));
    const bool before = library->settingsLocal()->lShowArchived();
    host()->archivedButton()->click();
    EXPECT_EQ(library->settingsLocal()->lShowArchived(), !before);
    EXPECT_EQ(host()->archivedButton()->isChecked(), !before);
    // The expected presence is the opposite of the switch. The archived row is there at the start
    // with the switch off, disappears when the first click turns it on, and returns with the
    // second click.
    EXPECT_TRUE(waitForNode(old, before));
    host()->archivedButton()->click();
    EXPECT_EQ(library->settingsLocal()->lShowArchived(), before);
    EXPECT_TRUE(waitForNode(old, !before));
}

TEST_P(SourceListCommands, TabMovesBetweenTheSourceListAndTheDestination)
{
    ASSERT_TRUE(openLibrary());
    QWidget *top = window->window();
    top->activateWindow();
    // Qt reports a focus widget only for the active window, so the focus checks below mean nothing
    // until activation has gone through.
    ASSERT_TRUE(QTest::qWaitForWindowActive(top));
    outline().setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(outline().hasFocus());
    QTest::keyClick(&outline(), Qt::Key_Tab);
    QWidget *focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    // Which widget receives the focus depends on the content shown, so any descendant of the
    // destination view is accepted. The way back then starts from that widget.
    EXPECT_TRUE(destinationView()->isAncestorOf(focus)) << focus->metaObject()->className();
    QTest::keyClick(focus, Qt::Key_Backtab);
    EXPECT_TRUE(outline().hasFocus());
}

TEST_P(SourceListCommands, EveryCommandHasAMenuItemOrAContextMenuItem)
{
    ASSERT_TRUE(openLibrary());
    const QString tag = record("TagSchema", QStringLiteral("Urgent"));
    document({{"date", QDateTime(QDate(2026, 2, 3), QTime(9, 0))}});
    ASSERT_TRUE(waitForNode(tag));
    ASSERT_TRUE(waitForNode(QStringLiteral("journal/2026")));
    // Collects the commands of every routed action in the window, whether or not its menu has ever
    // been opened.
    QSet<QString> reachable;
    for (QAction *action : window->window()->findChildren<QAction *>()) {
        if (auto *routed = qobject_cast<platform::RoutedAction *>(action))
            reachable.insert(routed->command());
    }
    // A context-menu item calls the host directly: its command is what the host performs.
    QStringList performed;
    // These rows together offer the items named in the table below; a single row would not, since
    // Empty Trash, for instance, appears only on the trash.
    for (const QString &uid : {tag, QStringLiteral("trash"), QStringLiteral("journal/2026"),
                               QStringLiteral("filter/recent")}) {
        for (QAction *action : menuAt(uid)->actions()) {
            if (!action->isSeparator())
                performed.append(action->text());
        }
    }
    // Maps a command that has no main menu item to the label that proves it can be reached. One
    // label is enough where several items share a command, as Month does for the journal periods.
    const QHash<QString, const char *> contextOnly = {
        {QStringLiteral("doToggleArchive:"), "Archive"},
        {QStringLiteral("doDeleteFromContextMenu:"), "Delete"},
        {QStringLiteral("doRenameFromMenu:"), "Rename"},
        {QStringLiteral("doJournalView:"), "Month"},
        {QStringLiteral("doEmptyTrash:"), "Empty Trash"},
    };
    for (const QString &command : QKSourceListHost::commands()) {
        const bool inMenu = reachable.contains(command);
        // The table entry alone does not count: its label must also have been seen in a real menu.
        // A new host command therefore needs a main menu item or an entry here with a matching
        // context item.
        const bool inContext = contextOnly.contains(command)
            && performed.contains(vqLocalized(QString::fromLatin1(contextOnly.value(command))));
        EXPECT_TRUE(inMenu || inContext) << command.toStdString();
    }
}

// Every TEST_P above runs twice, once in each layout, and layoutName gives the two runs
// distinguishable names.
INSTANTIATE_TEST_SUITE_P(Layouts, SourceListCommands,
                         testing::Values(Layout::classic, Layout::split), contenttest::layoutName);

// The split layout's own rules: the divider's limits and memory, and commands from either pane.
class SplitLayout : public testing::Test, public contenttest::WindowContent
{
public:
    SplitLayout() : WindowContent(Layout::split) { }
    QSplitter *splitter() const { return split()->splitView(); }
    // Pane 0 is the sidebar and pane 1 the content. value() yields 0 if the splitter has no panes,
    // where indexing would fail.
    int sidebarWidth() const { return splitter()->sizes().value(0); }
    void dragTo(int x)
    {
        // Handle 1 lies between the two panes; Qt keeps handle 0, at the left edge, hidden.
        QSplitterHandle *handle = splitter()->handle(1);
        const QPoint start = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, start);
        // The move is built by hand so that it carries the pressed left button, without which the
        // handle ignores it. The offset is relative to the current width: from 300 to a target of
        // 100 it is -200.
        QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(x - sidebarWidth(), 0)),
                         handle->mapToGlobal(QPointF(start + QPoint(x - sidebarWidth(), 0))),
                         Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
        // The width is read again here, after the move may already have changed it. If a drag to
        // 300 has arrived, the offset of the release is 0.
        QTest::mouseRelease(handle, Qt::LeftButton, {}, start + QPoint(x - sidebarWidth(), 0));
        QApplication::processEvents();
    }
};

TEST_F(SplitLayout, TheDividerStopsAt200And400AndReturnsInTheNextWindow)
{
    ASSERT_TRUE(openLibrary());
    window->window()->resize(1000, 700);
    // The limits can be tested only if both panes have room: a sidebar of 400 and content of 400
    // need more than 800 pixels.
    ASSERT_TRUE(waitFor([&] { return splitter()->width() > 900; }));
    struct Case
    {
        int target;
        int expected;
    };
    // One target below the lower limit, one above the upper limit and one in between, which must
    // be reached unchanged. The tolerance of 2 allows for rounding and the handle.
    for (const Case &c : {Case {100, 200}, Case {600, 400}, Case {300, 300}}) {
        dragTo(c.target);
        EXPECT_NEAR(sidebarWidth(), c.expected, 2) << c.target;
        EXPECT_GE(splitter()->sizes().value(1), 400);
    }
    // The content keeps its 400 in the smallest window.
    dragTo(400);
    // The sidebar is at its widest when the window shrinks, so it is the sidebar that has to give
    // way, though not below its own 200.
    window->window()->resize(QKFolvaraWindowController::minimumWindowSize());
    QApplication::processEvents();
    EXPECT_GE(splitter()->sizes().value(1), 400);
    EXPECT_GE(sidebarWidth(), 200);
    EXPECT_FALSE(splitter()->isCollapsible(0));

    window->window()->resize(1000, 700);
    QApplication::processEvents();
    dragTo(300);
    // The measured width is kept, not the nominal 300, because the next window must restore
    // exactly what this one ended up with.
    const int width = sidebarWidth();
    ASSERT_NEAR(width, 300, 2);
    // The next window of the same layout starts at the same place.
    auto *next = new QKMainSplitViewController(library);
    QWidget *view = next->view();
    view->resize(1000, 700);
    view->show();
    QApplication::processEvents();
    EXPECT_EQ(next->splitView()->sizes().value(0), width);
    next->release();
}

TEST_F(SplitLayout, NewTagFromTheMainMenuReachesTheSidebarFromEitherPane)
{
    ASSERT_TRUE(openLibrary());
    QWidget *top = window->window();
    top->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(top));
    platform::RoutedAction *newTag = nullptr;
    for (QAction *action : top->findChildren<QAction *>()) {
        if (auto *routed = qobject_cast<platform::RoutedAction *>(action);
            routed && routed->command() == u"doAddTag:")
            newTag = routed;
    }
    ASSERT_TRUE(newTag);
    // Gives the content pane something that can take the focus. It belongs to the destination
    // view, and it needs show() because a child added to a visible parent starts out hidden.
    QWidget *inContent = new QLineEdit(split()->contentViewController()->destinationView());
    inContent->show();
    // The cast gives both elements the same type, which the braced list needs in order to be
    // deduced.
    for (QWidget *focus : {static_cast<QWidget *>(&outline()), inContent}) {
        focus->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(focus->hasFocus());
        const auto before = vqFetch(*moc, QStringLiteral("TagSchema"), std::nullopt).size();
        newTag->trigger();
        EXPECT_EQ(vqFetch(*moc, QStringLiteral("TagSchema"), std::nullopt).size(), before + 1)
            << focus->metaObject()->className();
        // The selection is checked in the sidebar's tree for both passes, so a command sent while
        // the content has the focus must still end up there.
        QKTreeController *sidebarTree = split()->sidebarViewController()->treeController();
        EXPECT_TRUE(waitFor([&] {
            return sidebarTree->selectedNode()
                && sidebarTree->selectedNode()->kind() == QKTreeObject::Kind::tag;
        }));
        // Closes the title editor of the new tag, so that the next pass can move the focus and
        // starts from a settled sidebar.
        if (auto *editor = outline().findChild<QLineEdit *>())
            QTest::keyClick(editor, Qt::Key_Escape);
    }
}

TEST_F(SplitLayout, WithoutLibraryTheSplitStaysEmpty)
{
    // Capturing starts before the controller exists, so the error is caught whether it is logged
    // on construction or when the view is first requested.
    LogCapture log;
    auto *empty = new QKMainSplitViewController(nullptr);
    // Asking for the view makes the controller load it. It must return a view even without a
    // library, but with neither pane inside.
    QWidget *view = empty->view();
    EXPECT_FALSE(empty->sidebarViewController());
    EXPECT_FALSE(empty->contentViewController());
    EXPECT_FALSE(empty->handlesCommand(QStringLiteral("doAddTag:")));
    EXPECT_TRUE(view);
    empty->release();
    // Exactly one message is expected, although the view and both pane accessors have been used by
    // now.
    EXPECT_EQ(log.messages(VqLogLevel_error)
                  .filter(QStringLiteral("#split viewDidLoad: Library is nil"))
                  .size(),
              1);
}

} // namespace
