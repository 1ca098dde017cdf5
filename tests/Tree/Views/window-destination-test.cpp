// The destination area of a real library window, in both layouts: placeholder, settings, the
// list and its table variant as the selection, the document count and "ViewMode" change.
#include "Library/qk-library-actions.h"
#include "Libs/Extensions/notification-names.h"
#include "Lists/Views/qk-document-list-view-controller.h"
#include "Lists/Views/qk-document-table-view-controller.h"
#include "Lists/Views/qk-placeholder-view-controller.h"
#include "Lists/qk-document-array-controller.h"
#include "Platform/Foundation/notification-center.h"
#include "Settings/Library/Views/library-settings-view-controller.h"
#include "window-content-support.h"

#include <QAction>
#include <QUrlQuery>

namespace {

using contenttest::Layout;

// The test parameter is passed on as the layout, so each TEST_P below runs once for each window
// content.
class Destination : public testing::TestWithParam<Layout>, public contenttest::WindowContent
{
public:
    Destination() : WindowContent(GetParam()) { }

    // Null when the destination is missing or of another class, so it serves both as a question
    // and as access to the controller.
    template<class T>
    T *shown() const
    {
        return qobject_cast<T *>(destination());
    }
    bool showsPlaceholder() const { return shown<QKPlaceholderViewController>() != nullptr; }
    // The table controller derives from the list controller, so a cast to the list alone would
    // also succeed for a table.
    bool showsList() const
    {
        return shown<QKDocumentListViewController>() && !shown<QKDocumentTableViewController>();
    }
    // Takes the path of a menu command: the mode travels in the action's "tag" property, 0 for the
    // list and 1 for the table. The action lives on the stack, so the command has to read it
    // before it returns.
    void setViewMode(int mode)
    {
        QAction item;
        item.setProperty("tag", mode);
        host()->performCommand(QStringLiteral("doUpdateViewMode:"), &item);
    }
};

TEST_P(Destination, AnEmptyLibraryShowsThePlaceholderExceptInTheTrashAndRecentImports)
{
    ASSERT_TRUE(openLibrary());
    ASSERT_EQ(library->count(), 0);
    struct Case
    {
        const char *uid;
        bool list;
    };
    // "all" comes first and again at the end, so the placeholder is also checked on the way back
    // from a list.
    for (const Case &c :
         {Case {"all", false}, Case {"filter/inbox", false}, Case {"trash", true},
          Case {"filter/recent", true}, Case {"filter/starred", false}, Case {"all", false}}) {
        ASSERT_TRUE(select(QString::fromLatin1(c.uid))) << c.uid;
        EXPECT_EQ(showsList(), c.list) << c.uid;
        EXPECT_EQ(showsPlaceholder(), !c.list) << c.uid;
        EXPECT_TRUE(destination()->view()->isVisible()) << c.uid;
    }
    ASSERT_TRUE(select(QStringLiteral("settings")));
    EXPECT_TRUE(shown<LibrarySettingsViewController>());
}

TEST_P(Destination, TheFirstDocumentReplacesThePlaceholderAndTheLastOneBringsItBack)
{
    ASSERT_TRUE(openLibrary());
    ASSERT_TRUE(select(QStringLiteral("all")));
    ASSERT_TRUE(showsPlaceholder());
    // The node is already selected when the document arrives, so only the change of the count can
    // bring up the list.
    const QString uid = document();
    ASSERT_TRUE(waitFor([&] { return showsList(); }));
    EXPECT_EQ(library->count(), 1);
    EXPECT_EQ(shown<QKDocumentListViewController>()->node()->uid(), QStringLiteral("all"));

    setValue(uid, "archived", true); // into the trash: no active document is left
    ASSERT_TRUE(waitFor([&] { return showsPlaceholder(); }));
    // Archived documents do not count, so the count goes from 1 back to 0 although the record
    // still exists.
    EXPECT_EQ(library->count(), 0);
}

// The first new entry of an empty library is selected in the list that replaces the
// placeholder, though it was asked for while no list was there.
TEST_P(Destination, TheFirstNewEntryIsSelectedInTheListThatReplacesThePlaceholder)
{
    ASSERT_TRUE(openLibrary());
    ASSERT_TRUE(select(QStringLiteral("all")));
    ASSERT_TRUE(showsPlaceholder());
    // Called while the placeholder is showing, so the request to select the new entry has to be
    // kept until a list exists to carry it out.
    const std::optional<QString> uid = QKLibraryActions::newEntry(*library);
    ASSERT_TRUE(uid);
    ASSERT_TRUE(waitFor([&] { return showsList(); }));
    // Reads through shown(), which is null without a list; the wait above makes sure that one is
    // there.
    const auto selectedUids = [&] {
        QStringList uids;
        for (const auto &object :
             shown<QKDocumentListViewController>()->arrayController()->selectedObjects())
            uids << object->value(u"uid").toString();
        return uids;
    };
    // The list can appear before its selection is set, so this waits too. On failure the message
    // shows the uids that were selected at the end.
    EXPECT_TRUE(waitFor([&] { return selectedUids() == QStringList {*uid}; }))
        << selectedUids().join(u',').toStdString();
}

TEST_P(Destination, ViewModeReplacesTheListAndTheOldOneGoesOnce)
{
    ASSERT_TRUE(openLibrary([](platform::ManagedObjectContext &) {}));
    document();
    ASSERT_TRUE(waitFor([&] { return library->count() == 1; }));
    ASSERT_TRUE(select(QStringLiteral("all")));
    ASSERT_TRUE(waitFor([&] { return showsList(); }));
    // A QPointer turns null when its object is deleted, so the test can watch the old list go
    // without keeping it alive.
    QPointer<QKDocumentListViewController> list = shown<QKDocumentListViewController>();

    setViewMode(1);
    EXPECT_EQ(platform::UserDefaults::standard().integer(QStringLiteral("ViewMode")), 1);
    // Read without a wait: the command has to put the new controller in place before it returns.
    auto *table = shown<QKDocumentTableViewController>();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->node()->uid(), QStringLiteral("all"));
    // Right after the switch the old list still exists but is already invalidated; its deletion
    // follows from the event loop. The check comes first because the next line uses the pointer.
    ASSERT_TRUE(list);
    EXPECT_EQ(list->viewState(), VqViewState::invalidated);
    EXPECT_TRUE(waitFor([&] { return list.isNull(); }));

    QPointer<QKDocumentListViewController> oldTable(table);
    setViewMode(0);
    EXPECT_TRUE(showsList());
    EXPECT_TRUE(waitFor([&] { return oldTable.isNull(); }));
}

TEST_P(Destination, AnotherListNodeReusesTheListAndSettingsDropIt)
{
    ASSERT_TRUE(openLibrary());
    document();
    ASSERT_TRUE(waitFor([&] { return library->count() == 1; }));
    ASSERT_TRUE(select(QStringLiteral("all")));
    ASSERT_TRUE(waitFor([&] { return showsList(); }));
    QPointer<QKDocumentListViewController> list = shown<QKDocumentListViewController>();
    ASSERT_TRUE(select(QStringLiteral("filter/inbox")));
    // The same controller object takes over the new node, so moving between list nodes does not
    // build a new list.
    EXPECT_EQ(shown<QKDocumentListViewController>(), list.data());
    EXPECT_EQ(list->node()->uid(), QStringLiteral("filter/inbox"));
    EXPECT_NE(list->viewState(), VqViewState::invalidated);

    ASSERT_TRUE(select(QStringLiteral("settings")));
    EXPECT_TRUE(shown<LibrarySettingsViewController>());
    // The settings are another kind of content, so this time the list is really deleted and not
    // kept for later.
    EXPECT_TRUE(waitFor([&] { return list.isNull(); }));
    // A view-mode change from the settings goes back to all documents.
    setViewMode(0);
    // The stored mode was cleared at the start and the plain list was already in use, so the
    // return to "all" comes from the command itself and not from a different mode.
    EXPECT_EQ(selectedUid(), QStringLiteral("all"));
    EXPECT_TRUE(showsList());
}

TEST_P(Destination, ShowLibrarySettingsSelectsTheSettingsNode)
{
    ASSERT_TRUE(openLibrary());
    host()->performCommand(QStringLiteral("doShowLibrarySettings:"), nullptr);
    ASSERT_TRUE(waitFor([&] { return selectedUid() == u"settings"; }));
    EXPECT_TRUE(shown<LibrarySettingsViewController>());
    QPointer<VqViewControllerBase> settings = destination();
    // Asking again while the settings are open must not rebuild them. A replaced controller would
    // leave the QPointer null or different from the new destination, and the short wait gives a
    // delayed rebuild time to happen.
    host()->performCommand(QStringLiteral("doShowLibrarySettings:"), nullptr);
    QTest::qWait(20);
    EXPECT_EQ(destination(), settings.data());
}

TEST_P(Destination, ASelectionInAnotherWindowLeavesThisDestinationAlone)
{
    ASSERT_TRUE(openLibrary());
    ASSERT_TRUE(select(QStringLiteral("all")));
    ASSERT_TRUE(showsPlaceholder());
    // A node that is not this window's tree: another window's selection, or a stale pointer.
    const auto stranger = std::make_shared<QKTreeObject>(QStringLiteral("settings"));
    // The uid is that of a real node in this window, so a listener that compared only uids would
    // switch to the settings. Only the identity of the node object tells the two apart.
    stranger->setUid(QStringLiteral("settings"));
    platform::NotificationCenter::defaultCenter().post(
        NotificationName::vqDidUpdateTreeNodeSelection, stranger.get());
    // The placeholder is already showing before the post, so the wait is needed to catch a change
    // that comes late.
    QTest::qWait(20);
    EXPECT_TRUE(showsPlaceholder());
}

// Yields names that end in /Classic and /Split, so a failure shows its layout at once.
INSTANTIATE_TEST_SUITE_P(Layouts, Destination, testing::Values(Layout::classic, Layout::split),
                         contenttest::layoutName);

// The address is static and needs no window. Path, query and fragment are checked apart, so a
// "ref" item placed after the "#" would fail here, as it would then belong to the fragment.
TEST(Placeholder, HelpPageIsTheImportTopicOfTheProductSite)
{
    const QUrl url = QKPlaceholderViewController::helpPageUrl();
    EXPECT_TRUE(url.isValid());
    EXPECT_EQ(url.scheme(), QStringLiteral("https"));
    EXPECT_TRUE(url.path().endsWith(QStringLiteral("/help")));
    EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("ref")),
              QStringLiteral("folvara-space"));
    EXPECT_EQ(url.fragment(), QStringLiteral("import"));
}

} // namespace
