// The source list as the user meets it, offscreen: the real outline over an open library,
// driven by mouse, keyboard and drag events.
#include "Database/CoreData/context-helpers.h"
#include "Database/Pasteboard/pasteboard-envelopes.h"
#include "Database/Schema/document-schema.h"
#include "Library/library-test-support.h"
#include "Libs/Extensions/notification-names.h"
#include "Libs/Extensions/pasteboard-types.h"
#include "Platform/Archive/property-list.h"
#include "Platform/Foundation/notification-center.h"
#include "Platform/Foundation/user-defaults.h"
#include "Tree/Views/qk-outline-view.h"
#include "Tree/Views/qk-source-list-pane.h"
#include "Tree/Views/qk-tree-controller.h"
#include "Tree/qk-tree-factory.h"
#include "Tree/qk-tree-refresh.h"
#include "Tree/tree-test-support.h"

#include <QApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using treetest::find;

platform::UserDefaults &defaults()
{
    return platform::UserDefaults::standard();
}

// Both the controller's saved outline state and the tests' expectations live in the standard
// defaults, which outlast a single test. Removing the keys with this prefix before and after each
// test keeps one test's collapsed rows or selection out of the next. The loop walks a copy of the
// dictionary, so removing keys does not disturb the iterator.
void forgetOutlineState()
{
    const QVariantMap all = defaults().dictionaryRepresentation();
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (it.key().startsWith(QStringLiteral("QKOutline")))
            defaults().removeObject(it.key());
    }
}

// Gives each test a new library with the four optional sections switched on, one contact, one tag,
// two documents and a running pane over them. Tests name rows by uid and go through view() and
// controller(), which read the current pane on each call, so they still work after a test replaces
// the pane.
class OutlineTest : public testing::Test
{
protected:
    // The order matters: the stored outline state is cleared before a pane can read it, and the
    // records are saved before makePane(), so the first tree already has rows for them.
    void SetUp() override
    {
        forgetOutlineState();
        library = shell.openReady(libtest::makeLibraryFolder());
        ASSERT_TRUE(library);
        moc = library->mainContext();
        // The settings are changed in the main context without a save of their own; the save
        // inside the record() calls below takes them along.
        const auto settings = SettingsSchema::vqSingleton(*moc);
        for (const char *key : {"sShowPayment", "sShowContact", "sShowCategory", "sShowTag"})
            settings->setValue(QString::fromLatin1(key), true);
        contact = record("ContactSchema", "Acme");
        tag = record("TagSchema", "Urgent");
        document = insertDocument({{"contact", contact}});
        second = insertDocument({{"confirmed", false}});
        pane = makePane();
    }
    // The pane goes first, so that anything it may still write to the defaults while it is being
    // destroyed is cleared as well.
    void TearDown() override
    {
        pane.reset();
        forgetOutlineState();
    }

    // Inserts and saves a titled record in the main context. The returned uid is also the uid of
    // its row, so it can be passed straight to at() and centre().
    QString record(const char *entity, const char *title)
    {
        const QString uid = vqUUID();
        moc->performAndWait([&] {
            const auto object = moc->insertNewObject(QString::fromLatin1(entity));
            object->setValue(u"uid", uid);
            object->setValue(u"title", QString::fromLatin1(title));
        });
        vqSaveAndHandleError(*moc);
        return uid;
    }
    // The fixed date puts the documents in 2024, which gives the tree its "journal/2024" row. The
    // caller's values are applied after the defaults, so a "date" among them would win.
    QString insertDocument(const QVariantMap &values)
    {
        const QString uid = vqUUID();
        moc->performAndWait([&] {
            const auto object = moc->insertNewObject(u"DocumentSchema");
            object->setValue(u"uid", uid);
            object->setValue(u"date", QDateTime(QDate(2024, 5, 1), QTime(12, 0)));
            for (auto it = values.begin(); it != values.end(); ++it)
                object->setValue(it.key(), it.value());
        });
        vqSaveAndHandleError(*moc);
        return uid;
    }
    // The record is used without a check, so the uid must belong to one that vqGetRecord() finds.
    QVariant valueOf(const QString &uid, const char *key)
    {
        return vqGetRecord<BaseSchema>(moc.get(), uid)->value(QString::fromLatin1(key));
    }
    // Returns only after the tree has reported its badges once, so tests start from a filled tree.
    // The signal is connected before start(), or an early report could be missed and the wait
    // would run out.
    std::unique_ptr<QKSourceListPane> makePane()
    {
        auto result = std::make_unique<QKSourceListPane>(library);
        // High enough for the rows the tests click to lie inside the viewport; the scrolling test
        // shrinks it again.
        result->resize(260, 700);
        result->show();
        int badges = 0;
        QObject::connect(&result->refresh(), &QKTreeRefresh::badgesChanged,
                         [&badges] { ++badges; });
        result->start();
        EXPECT_TRUE(dbtest::waitOnMainThread([&] { return badges >= 1; }));
        // The lambda refers to the local counter, so the connection has to end before this
        // function returns.
        QObject::disconnect(&result->refresh(), &QKTreeRefresh::badgesChanged, nullptr, nullptr);
        return result;
    }
    QKOutlineView &view() const { return pane->outlineView(); }
    QKTreeController &controller() const { return pane->treeController(); }
    QModelIndex at(const QString &uid) const { return controller().indexForUID(uid); }
    // visualRect() answers in viewport coordinates, which is why mouse and drag events are sent to
    // view().viewport() and not to the view itself. A row inside a collapsed parent has no usable
    // rectangle.
    QPoint centre(const QString &uid) const { return view().visualRect(at(uid)).center(); }
    // An empty string stands for no selected node, so a comparison with a real uid fails cleanly
    // instead of reading a null node.
    QString selectedUid() const
    {
        const auto node = controller().selectedNode();
        return node ? node->uid() : QString();
    }
    // Builds the library's drag format by hand, so a test can claim any library uid as the source.
    // The envelope is a binary property list with the library's "id" and one {"id": uid} entry in
    // "items" for each document.
    std::unique_ptr<QMimeData> payload(const QString &libraryUid, const QStringList &uids) const
    {
        QVariantList items;
        for (const QString &uid : uids)
            items.append(QVariantMap {{"id", uid}});
        auto data = std::make_unique<QMimeData>();
        data->setData(
            PasteboardType::vqFolvara3,
            platform::dataFromPropertyList(QVariantMap {{"id", libraryUid}, {"items", items}},
                                           platform::PropertyListFormat::binary));
        return data;
    }
    // What the pasteboard writer puts on a drag of these documents out of the list.
    std::unique_ptr<QMimeData> dragged(const QStringList &uids) const
    {
        std::vector<std::shared_ptr<DocumentSchema>> documents;
        for (const QString &uid : uids)
            documents.push_back(
                std::dynamic_pointer_cast<DocumentSchema>(vqGetRecord<BaseSchema>(moc.get(), uid)));
        auto data = std::make_unique<QMimeData>();
        data->setData(PasteboardType::vqFolvara3, vqPasteboardEnvelopes(documents, *library).r3);
        return data;
    }
    // A drag over the row, then a drop when it was accepted; the action the view showed.
    Qt::DropAction dragAndDrop(const QString &uid, const QMimeData &data,
                               Qt::KeyboardModifiers modifiers, bool *accepted = nullptr)
    {
        // The position is worked out once, so enter, move and drop all hit the same point even if
        // the row's contents change in between.
        const QPoint point = centre(uid);
        // All three actions are offered, so the one that comes back is the view's choice and not a
        // limit set by the source.
        const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
        // Qt delivers an enter event before the first move, and a view may set up its drag state
        // there, so the same order is kept here.
        QDragEnterEvent enter(point, offered, &data, Qt::LeftButton, modifiers);
        QApplication::sendEvent(view().viewport(), &enter);
        QDragMoveEvent move(point, offered, &data, Qt::LeftButton, modifiers);
        QApplication::sendEvent(view().viewport(), &move);
        if (accepted)
            *accepted = move.isAccepted();
        // A refused move ends the drag without a drop event, as in a real drag session. Callers
        // see IgnoreAction.
        if (!move.isAccepted())
            return Qt::IgnoreAction;
        QDropEvent drop(QPointF(point), offered, &data, Qt::LeftButton, modifiers);
        // The drop carries the action that the move settled on, so the drop handler sees what the
        // user was shown.
        drop.setDropAction(move.dropAction());
        QApplication::sendEvent(view().viewport(), &drop);
        return move.dropAction();
    }

    // Members are destroyed in reverse order, so the shell outlives the context, the library and
    // the pane that were made through it.
    libtest::Shell shell;
    std::shared_ptr<QKFolvaraLibrary> library;
    std::shared_ptr<platform::ManagedObjectContext> moc;
    // Uids of the records from SetUp(). The first document is linked to the contact; the second
    // has no contact and is explicitly unconfirmed.
    QString contact, tag, document, second;
    std::unique_ptr<QKSourceListPane> pane;
};

// With no stored outline keys the controller applies its first-launch state: the sections are
// open, the year below the journal stays closed, and the flag is set so that later launches use
// what was saved.
TEST_F(OutlineTest, FirstLaunchExpandsTheSectionsAndSelectsAll)
{
    for (const char *uid : {"journal", "contacts", "categories", "tags"})
        EXPECT_TRUE(view().isExpanded(at(uid))) << uid;
    EXPECT_FALSE(view().isExpanded(at("journal/2024")));
    EXPECT_EQ(selectedUid(), QStringLiteral("all"));
    EXPECT_TRUE(defaults().boolValue("QKOutlineFirstLaunchCompleted"));
}

// The state travels through the defaults alone, since the second pane shares only the library with
// the first.
TEST_F(OutlineTest, CollapseAndSelectionSurviveANewController)
{
    view().collapse(at("contacts"));
    view().expand(at("journal/2024"));
    view().setCurrentIndex(at("trash"));
    EXPECT_EQ(defaults().string("QKOutlineSelection"), QStringLiteral("trash"));
    // The new pane is complete before the assignment destroys the old one. Collapse state and
    // selection must therefore be stored when they change; saving them in a destructor would come
    // too late for this test.
    pane = makePane();
    EXPECT_FALSE(view().isExpanded(at("contacts")));
    EXPECT_TRUE(view().isExpanded(at("journal/2024")));
    // This row was not touched above, so it has to keep its open state although the first launch
    // is over.
    EXPECT_TRUE(view().isExpanded(at("tags")));
    EXPECT_EQ(selectedUid(), QStringLiteral("trash"));
    view().expand(at("contacts"));
    // Opening a collapsed row stores an explicit false and does not remove the key.
    EXPECT_EQ(defaults().object("QKOutlineCollapsed-contacts"), QVariant(false));
}

// A rebuild makes new node objects, so the selection can only be carried over by uid. Listeners
// must not hear of it, because for them nothing has changed.
TEST_F(OutlineTest, EqualRebuildKeepsTheSelectionWithoutAnnouncingIt)
{
    view().setCurrentIndex(at(contact));
    int posts = 0;
    // This local name hides the fixture's centre() for the rest of the test, so row positions
    // cannot be asked for here.
    auto &centre = platform::NotificationCenter::defaultCenter();
    // The notification centre is shared by the whole process and the block refers to a local
    // counter, so the observer is removed at the end of the test.
    const auto token = centre.addObserver(NotificationName::vqDidUpdateTreeNodeSelection, nullptr,
                                          {}, [&](const platform::Notification &) { ++posts; });
    QKTreeFactory factory;
    controller().setContent(factory.generateContent(moc));
    EXPECT_EQ(posts, 0);
    EXPECT_EQ(selectedUid(), contact);
    // The controller's node and the view's own selection model are separate states; both have to
    // point at the row in the new tree.
    EXPECT_TRUE(view().selectionModel()->isSelected(at(contact)));
    // A rebuild without the node selects nothing new and keeps the request for later.
    auto top = std::make_shared<QKTreeObject>(QStringLiteral("Top"));
    top->setUid(QStringLiteral("top"));
    controller().setContent({top});
    view().setCurrentIndex(controller().index(0, 0));
    EXPECT_EQ(posts, 1); // "top" counts as nothing selected
    EXPECT_FALSE(controller().selectedNode());
    centre.removeObserver(token);
}

TEST_F(OutlineTest, RightClickOnAHeaderKeepsTheSelection)
{
    view().setCurrentIndex(at("filter/inbox"));
    QTest::mouseClick(view().viewport(), Qt::RightButton, {}, centre("contacts"));
    // QTest::mouseClick() sends only press and release, so the context menu event that a right
    // click brings on a desktop is sent by hand.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, centre("contacts"),
                           view().viewport()->mapToGlobal(centre("contacts")));
    QApplication::sendEvent(view().viewport(), &menu);
    EXPECT_EQ(selectedUid(), QStringLiteral("filter/inbox"));
    // The counterpart: a right click on a row that can be selected does move the selection.
    QTest::mouseClick(view().viewport(), Qt::RightButton, {}, centre("trash"));
    EXPECT_EQ(selectedUid(), QStringLiteral("trash"));
}

TEST_F(OutlineTest, HoverSwapsBadgeAndActionButtonOnEditableRowsOnly)
{
    // The badge is set on the node directly, so the case does not depend on how documents are
    // counted.
    find(controller().content(), contact)->setBadge(QStringLiteral("2"));
    struct Case
    {
        QString uid;
        bool badgeWhileHovered;
        bool buttonWhileHovered;
        int marginWhileHovered;
    };
    // The margin makes room for whatever stands at the right edge. A row with neither badge nor
    // button has 16, and one with either of them has 46, which is 30 more. The contact swaps its
    // badge for the button, the inbox keeps its badge, the tag has only the button and "all" has
    // nothing.
    const Case cases[] = {
        {contact, false, true, 46},
        {QStringLiteral("filter/inbox"), true, false, 46},
        {tag, false, true, 46}, // no badge: the button still needs its room
        {QStringLiteral("all"), false, false, 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.uid));
        QTest::mouseMove(view().viewport(), centre(c.uid));
        // Makes sure that the move reached the intended row; otherwise the layout checks below
        // would describe a row that is not hovered.
        ASSERT_EQ(view().hoveredIndex(), at(c.uid));
        const auto hovered = view().cellLayout(at(c.uid));
        EXPECT_EQ(hovered.badgeVisible, c.badgeWhileHovered);
        EXPECT_EQ(hovered.actionButtonVisible, c.buttonWhileHovered);
        EXPECT_EQ(hovered.rightMargin, c.marginWhileHovered);
        // Moving on to another row ends the hover, so the button must go again before the next
        // case starts.
        QTest::mouseMove(view().viewport(), centre("settings"));
        EXPECT_FALSE(view().cellLayout(at(c.uid)).actionButtonVisible);
    }
    // After the hover the contact has its badge back, and the tag, which has no badge, gives up
    // the extra room: 46 goes back to 16.
    EXPECT_TRUE(view().cellLayout(at(contact)).badgeVisible);
    EXPECT_EQ(view().cellLayout(at(tag)).rightMargin, 16);
}

TEST_F(OutlineTest, RenamePostedByUidRefreshesItsRow)
{
    int titlePosts = 0;
    auto &centre = platform::NotificationCenter::defaultCenter();
    const auto token = centre.addObserver(NotificationName::vqSetTreeNodeTitle, nullptr, {},
                                          [&](const platform::Notification &) { ++titlePosts; });
    // Silently, so that only the test's notifications reach the row.
    vqGetRecord<BaseSchema>(moc.get(), contact)
        ->setPrimitiveValue(u"title", QStringLiteral("Acme Ltd"));
    // A notification with another record's uid must leave the contact's row alone. The short wait
    // gives a wrongly triggered refresh time to show up before the old title is checked.
    centre.post(NotificationName::vqShouldUpdateTreeCell, nullptr,
                {{NotificationName::objectKey, tag}});
    QTest::qWait(20);
    EXPECT_EQ(find(controller().content(), contact)->title(), QStringLiteral("Acme"));
    centre.post(NotificationName::vqShouldUpdateTreeCell, nullptr,
                {{NotificationName::objectKey, contact}});
    // The refresh is not expected to be done when post() returns, so the test waits for the title
    // notification before it reads the node and the model.
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return titlePosts == 1; }));
    EXPECT_EQ(find(controller().content(), contact)->title(), QStringLiteral("Acme Ltd"));
    EXPECT_EQ(at(contact).data().toString(), QStringLiteral("Acme Ltd"));
    centre.removeObserver(token);
}

TEST_F(OutlineTest, KeyboardMovesSearchesAndEditsTitles)
{
    view().setFocus();
    view().setCurrentIndex(at("all"));
    QTest::keyClick(&view(), Qt::Key_Down);
    EXPECT_EQ(selectedUid(), QStringLiteral("filter/inbox"));
    // The item view joins letters typed in quick succession into one search text, so this looks
    // for a row starting with "tra" and does not jump three times.
    QTest::keyClicks(&view(), QStringLiteral("tra"));
    EXPECT_EQ(selectedUid(), QStringLiteral("trash"));

    struct Case
    {
        Qt::Key finish;
        const char *expected;
    };
    // The order of the cases matters. Escape must leave "Acme" in place, because the second pass
    // expects the editor to open with "Acme" again before Return stores "Acme Corp".
    for (const Case c : {Case {Qt::Key_Escape, "Acme"}, Case {Qt::Key_Return, "Acme Corp"}}) {
        view().setCurrentIndex(at(contact));
        controller().becomeFirstResponderAtRow(at(contact));
        auto *editor = view().findChild<QLineEdit *>(QStringLiteral("treeTitleEditor"));
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->text(), QStringLiteral("Acme"));
        // End clears any selection of the text, so typing adds to the title and does not replace
        // it. "Acme" becomes "Acme Corpx", and Backspace makes it "Acme Corp".
        QTest::keyClick(editor, Qt::Key_End);
        QTest::keyClicks(editor, QStringLiteral(" Corpx"));
        QTest::keyClick(editor, Qt::Key_Backspace);
        // The arrow keys have to stay with the editor. If the outline took them, it could move or
        // collapse rows in the middle of an edit.
        QTest::keyClick(editor, Qt::Key_Left);
        QTest::keyClick(editor, Qt::Key_Right);
        QTest::keyClick(editor, c.finish);
        // Gives queued work a turn before the stored title is read and before the next pass looks
        // up an editor by the same name.
        QTest::qWait(10);
        EXPECT_EQ(valueOf(contact, "title").toString(), QLatin1String(c.expected));
        EXPECT_EQ(find(controller().content(), contact)->title(), QLatin1String(c.expected));
    }
    // Rows of the fixed nodes never edit.
    controller().becomeFirstResponderAtRow(at("trash"));
    // An editor from the passes above may still exist as a hidden child, so only a visible one
    // counts as editing.
    EXPECT_FALSE(view().findChild<QLineEdit *>(QStringLiteral("treeTitleEditor"))
                 && view().findChild<QLineEdit *>(QStringLiteral("treeTitleEditor"))->isVisible());
}

TEST_F(OutlineTest, DragsOnRowsShowTheNodesAnswerAndAltInverts)
{
    // One payload with both documents serves all the drops. Each plain drop is followed by an Alt
    // drop on the same row that takes the change back, so the next row starts from the original
    // values.
    const auto ours = dragged({document, second});
    EXPECT_EQ(dragAndDrop("trash", *ours, Qt::NoModifier), Qt::LinkAction);
    EXPECT_TRUE(valueOf(document, "archived").toBool());
    // Alt turns the archiving round, yet the action shown stays a link; on a tag the same key
    // shows a move.
    EXPECT_EQ(dragAndDrop("trash", *ours, Qt::AltModifier), Qt::LinkAction);
    EXPECT_FALSE(valueOf(document, "archived").toBool());

    dragAndDrop("filter/starred", *ours, Qt::NoModifier);
    EXPECT_TRUE(valueOf(second, "star").toBool());
    dragAndDrop("filter/starred", *ours, Qt::AltModifier);
    EXPECT_FALSE(valueOf(second, "star").toBool());

    EXPECT_EQ(dragAndDrop(tag, *ours, Qt::NoModifier), Qt::LinkAction);
    EXPECT_TRUE(
        std::dynamic_pointer_cast<DocumentSchema>(vqGetRecord<BaseSchema>(moc.get(), document))
            ->vqTagsUIDList()
            .contains(tag));
    EXPECT_EQ(dragAndDrop(tag, *ours, Qt::AltModifier), Qt::MoveAction); // delete shows as a move
    EXPECT_FALSE(
        std::dynamic_pointer_cast<DocumentSchema>(vqGetRecord<BaseSchema>(moc.get(), document))
            ->vqTagsUIDList()
            .contains(tag));

    dragAndDrop("contacts/unassigned", *ours, Qt::NoModifier);
    // SetUp() linked this document to the contact, so an invalid value shows that the drop cleared
    // the link.
    EXPECT_FALSE(valueOf(document, "contact").isValid());
}

TEST_F(OutlineTest, ForeignPayloadsAndOtherTypesChangeAndSaveNothing)
{
    int saves = 0;
    // Registered after SetUp() has saved its records, so the count covers only what the drags
    // cause.
    moc->addDidSaveObserver([&](const auto &) { ++saves; });
    bool accepted = true;
    QMimeData text;
    // The text is the uid of a real document, so the refusal must come from the type of the data
    // and not from its content.
    text.setText(document);
    EXPECT_EQ(dragAndDrop("filter/starred", text, Qt::NoModifier, &accepted), Qt::IgnoreAction);
    EXPECT_FALSE(accepted);
    // The right format and a real document uid, but another library's id: the document must stay
    // as it was, whatever action is shown during the drag.
    dragAndDrop("filter/starred", *payload(QStringLiteral("another-library"), {document}),
                Qt::NoModifier);
    EXPECT_FALSE(valueOf(document, "star").toBool());
    // A row that takes no drops refuses our own payload too.
    EXPECT_EQ(dragAndDrop("all", *payload(library->uid(), {document}), Qt::NoModifier, &accepted),
              Qt::IgnoreAction);
    EXPECT_FALSE(accepted);
    EXPECT_EQ(saves, 0);
}

TEST_F(OutlineTest, ScrollPositionIsKeptWithinTheRowsAndScrollingClosesThePopoverOnce)
{
    pane->resize(260, 160); // fewer rows fit than there are
    QTest::qWait(20);
    QScrollBar *bar = view().verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Far beyond the last row, so restoring has to stop at the bar's maximum; the -40 below has to
    // stop at 0.
    view().setSavedScrollPosition(QPoint(0, 100000));
    view().restoreScrollPosition();
    EXPECT_EQ(bar->value(), bar->maximum());
    // A saved position is used up by restoring it, so a later restore cannot jump back to it.
    EXPECT_FALSE(view().savedScrollPosition());
    view().setSavedScrollPosition(QPoint(0, -40));
    view().restoreScrollPosition();
    EXPECT_EQ(bar->value(), 0);

    int closes = 0;
    auto &centre = platform::NotificationCenter::defaultCenter();
    const auto token = centre.addObserver(
        NotificationName::vqShowTreeItemPopover, nullptr, {},
        [&](const platform::Notification &note) { closes += note.object == nullptr ? 1 : 0; });
    // The restores above moved the bar and so started a delayed close of their own. 300 ms is
    // longer than the 0.15 s delay, so that close is over before the counter is reset.
    QTest::qWait(300); // the scrolling above has had its close
    closes = 0;
    for (int step = 1; step <= 5; ++step)
        bar->setValue(step * 4);
    EXPECT_EQ(closes, 0); // not before 0.15 s after the last step
    // Long enough for the one expected close and for any surplus one, so five quick steps to 4, 8,
    // 12, 16 and 20 must end in a single notification.
    QTest::qWait(400);
    EXPECT_EQ(closes, 1);
    centre.removeObserver(token);
}

} // namespace
