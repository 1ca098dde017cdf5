/*
 * Tests the document list's actions on a small window instead of the real list controller.
 * ListWindow hands QKDocumentListActions a set of callbacks, through which the actions read the
 * listed and selected documents and the sort order, and write the selection and the order back.
 * The tests open the context menu with a right-click, trigger its items by command name, and then
 * look at the documents, the selection or the message box that appears. A window has to be given
 * its documents with show() before rows can be selected or clicked.
 */
#include "Database/Schema/document-schema.h"
#include "Libs/Extensions/localization.h"
#include "Libs/UI/Views/qk-table-view.h"
#include "Lists/Views/qk-document-list-actions.h"
#include "Lists/list-actions-test-support.h"
#include "list-menu-test-support.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace listtest;
using exporttest::DocumentSpec;
using exporttest::pdfOfPages;

namespace {

// A list window as the controller builds it: a table of the documents' titles whose selection
// is the list's, the actions joining the window's targets.
class ListWindow
{
public:
    // The callbacks capture this, so the object has to stay where it was built for as long as the
    // actions live. The actions are a child of the window, and the table becomes one through the
    // layout, so both go with it.
    explicit ListWindow(ListLibrary &fixture) : m_fixture(fixture)
    {
        auto *layout = new QVBoxLayout(&window);
        table = new QKTableView;
        table->setModel(&model);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setSelectionMode(QAbstractItemView::ExtendedSelection);
        layout->addWidget(table);
        QKDocumentListActions::List list;
        list.library = [this] { return m_fixture.library; };
        list.arranged = [this] { return documents; };
        // Turns table rows into documents by index, which works because row n of the model shows
        // documents[n].
        list.selected = [this] {
            Documents selected;
            for (const QModelIndex &row : table->selectionModel()->selectedRows())
                selected.push_back(documents.at(std::size_t(row.row())));
            // The selection model gives no promise about the order of its rows, so the result is
            // put into list order: with c selected before a, the actions still receive a, c.
            std::sort(selected.begin(), selected.end(), [this](const auto &a, const auto &b) {
                return std::find(documents.begin(), documents.end(), a)
                    < std::find(documents.begin(), documents.end(), b);
            });
            return selected;
        };
        list.select = [this](const Documents &chosen) { select(chosen); };
        list.table = [this] { return table; };
        list.sortField = [this] { return sortField; };
        list.sortAscending = [this] { return sortAscending; };
        list.setSortField = [this](const QString &field) { sortField = field; };
        list.setSortAscending = [this](bool ascending) { sortAscending = ascending; };
        actions = new QKDocumentListActions(list, &window);
        table->setMenuDelegate(actions);
        platform::SupplementalTargets::of(&window)->addObject(actions);
        window.resize(700, 400);
    }

    // Replaces the list with one row per document. A document without a title still gets a row, an
    // empty one, because a skipped row would shift all later rows against the documents.
    void show(const Documents &listed)
    {
        documents = listed;
        model.clear();
        for (const auto &document : listed)
            model.appendRow(new QStandardItem(document->title().value_or(QString())));
        window.show();
        window.activateWindow();
        // Waits for the window to become active, as showing it is not immediate. If that fails,
        // the assertion leaves only this method and the test carries on as failed.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // The rows are added to the selection one at a time, so the old selection has to be cleared
    // first. Every chosen document has to be listed; for another one the row would lie past the
    // end, where the model has no index.
    void select(const Documents &chosen)
    {
        table->clearSelection();
        for (const auto &document : chosen) {
            const auto row
                = std::find(documents.begin(), documents.end(), document) - documents.begin();
            table->selectionModel()->select(
                model.index(int(row), 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    // A right-click on the row (or below the last one for -1); the menu that opens.
    QMenu *rightClick(int row)
    {
        // For -1 there is no row to measure, so a thin strip 5 pixels above the lower edge of the
        // viewport is used. It is empty as long as the few rows do not fill the 400 pixel high
        // window.
        const QRect rect = row >= 0 ? table->visualRect(model.index(row, 0))
                                    : QRect(0, table->viewport()->height() - 5, 10, 1);
        return rightClickTable(table, rect.center());
    }

    static platform::RoutedAction *item(QMenu *menu, const QString &command)
    {
        return routedItem(menu, command);
    }

    // Gives null while no message box is visible, which is what the tests poll for, both for a box
    // to appear and for it to go.
    QMessageBox *openQuestion() const { return visibleMessageBox(); }

    QWidget window;
    QKTableView *table = nullptr;
    QStandardItemModel model;
    // Kept in the same order as the rows of the model; show() sets the two together.
    Documents documents;
    QKDocumentListActions *actions = nullptr;
    // The sort callbacks only store the field and direction here; the rows are not rearranged, so
    // row numbers stay valid after a sort command.
    QString sortField = "date";
    bool sortAscending = false;

private:
    // Held by reference, so the library has to outlive the window; the tests declare the fixture
    // first for that.
    ListLibrary &m_fixture;
};

} // namespace

TEST(DocumentListActionsMenu, ARightClickSelectsItsRowOrKeepsTheSelection)
{
    ListLibrary fixture;
    const Documents docs = fixture.addDocuments({DocumentSpec("a", {}, pdfOfPages(1)),
                                                 DocumentSpec("b", {}, pdfOfPages(1)),
                                                 DocumentSpec("c", {}, pdfOfPages(1))});
    ListWindow list(fixture);
    list.show(docs);
    // Two of three rows are selected, which leaves c as a row outside the selection for the first
    // click.
    list.select({docs[0], docs[1]});

    QMenu *menu = list.rightClick(2); // outside the selection: only that row
    ASSERT_TRUE(menu);
    EXPECT_EQ(list.actions->selectedDocuments(), Documents {docs[2]});
    EXPECT_EQ(list.actions->clickedDocument(), docs[2]);
    menu->close();

    list.select({docs[0], docs[1]});
    menu = list.rightClick(1); // inside it: kept, and merge is offered onto b
    EXPECT_EQ(list.actions->selectedDocuments(), (Documents {docs[0], docs[1]}));
    EXPECT_TRUE(ListWindow::item(menu, "doMergeDocuments:")->isEnabled());
    menu->close();

    menu = list.rightClick(-1); // below the rows: kept, no target
    EXPECT_EQ(list.actions->selectedDocuments(), (Documents {docs[0], docs[1]}));
    EXPECT_FALSE(list.actions->clickedDocument());
    EXPECT_FALSE(ListWindow::item(menu, "doMergeDocuments:")->isEnabled());
    // These documents are not archived, so the menu offers to trash them and hides the command to
    // restore.
    EXPECT_TRUE(ListWindow::item(menu, "doTrash:")->isVisible());
    EXPECT_FALSE(ListWindow::item(menu, "doTrashRestore:")->isVisible());
    menu->close();
}

TEST(DocumentListActionsMenu, TheMenuConfirmsAndSortsThroughTheRouter)
{
    ListLibrary fixture;
    fixture.settings()->setSShowReference(true);
    // With references shown, confirming takes the counter as the document's name: a counter of 7
    // makes the name "7".
    fixture.settings()->setSReferenceCounter(7);
    const Documents docs = fixture.addDocuments({{"a"}, {"b"}});
    ListWindow list(fixture);
    list.show(docs);
    QMenu *menu = list.rightClick(0);
    ListWindow::item(menu, "doConfirm:")->trigger();
    EXPECT_TRUE(docs[0]->confirmed());
    EXPECT_EQ(docs[0]->name(), "7");
    EXPECT_EQ(list.actions->selectedDocuments(), Documents {docs[1]}); // the next unconfirmed
    menu->close();

    // The starting order is by date, descending, so both commands have something to change.
    menu = list.rightClick(1);
    ListWindow::item(menu, "doSortByProvider:")->trigger();
    ListWindow::item(menu, "doSortAscending:")->trigger();
    EXPECT_EQ(list.sortField, "vqContact.title");
    EXPECT_TRUE(list.sortAscending);
    menu->close();
    // Opened again so that the check marks are built from the new order.
    menu = list.rightClick(1);
    // Collects the checked items of both groups. The exact comparison shows that one field and one
    // direction are marked and that the former ones no longer are.
    QStringList checked;
    for (const char *command : {"doSortByDate:", "doSortByProvider:", "doSortByCategory:",
                                "doSortAscending:", "doSortDescending:"}) {
        if (ListWindow::item(menu, command)->isChecked())
            checked.append(command);
    }
    EXPECT_EQ(checked, (QStringList {"doSortByProvider:", "doSortAscending:"}));
    menu->close();
}

TEST(DocumentListActionsMenu, DeletingForGoodAsksOnTheWindow)
{
    ListLibrary fixture;
    // Only the first document is archived; the second is there to show that nothing else is
    // deleted.
    const Documents docs = fixture.addDocuments({{"a", {{"archived", true}}}, {"b"}});
    ListWindow list(fixture);
    list.show(docs);
    // Declining comes first because it must leave the document in place for the second round. The
    // other way round, there would be nothing left to decline.
    for (const bool confirm : {false, true}) {
        QMenu *menu = list.rightClick(0);
        platform::RoutedAction *remove = ListWindow::item(menu, "doTrashDeletePermanently:");
        ASSERT_TRUE(remove->isVisible());
        remove->trigger();
        menu->close();
        // The question may open after the menu command has returned, so the test waits for it for
        // up to 5 seconds.
        QMessageBox *question = nullptr;
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return (question = list.openQuestion()) != nullptr; }, 5000));
        const QList<QAbstractButton *> buttons = question->buttons();
        // The button is chosen by its role and not its caption, which keeps the test independent
        // of the language.
        const auto chosen
            = std::find_if(buttons.begin(), buttons.end(), [&](QAbstractButton *button) {
                  return question->buttonRole(button)
                      == (confirm ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
              });
        ASSERT_NE(chosen, buttons.end());
        (*chosen)->click();
        // The box has to be gone before the next round, or its search would find the old question.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !list.openQuestion(); }, 5000));
        EXPECT_EQ(docs[0]->vqIsDeleted(), confirm);
    }
    EXPECT_FALSE(docs[1]->vqIsDeleted());
}

TEST(DocumentListActionsMenu, ShareOffersTheOwnItemsFirstOrSaysThereIsNothing)
{
    ListLibrary fixture;
    // The second document has no file, which makes it the one that cannot be shared.
    const Documents docs
        = fixture.addDocuments({DocumentSpec("a", {}, pdfOfPages(1)), DocumentSpec("no file")});
    ListWindow list(fixture);
    list.show(docs);
    list.select({docs[0]});
    QMenu *share = list.actions->showShareMenu(list.window.mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(share);
    QStringList titles;
    for (QAction *action : share->actions())
        titles.append(action->isSeparator() ? "-" : action->text());
    // Separators are written as "-". Only the first five entries are compared, as the items after
    // the separator are not this test's concern.
    EXPECT_EQ(titles.mid(0, 5),
              (QStringList {vqLocalized("Export..."), vqLocalized("Report..."),
                            vqLocalized("Print Documents..."),
                            vqLocalized("Print Documents Formatted..."), "-"}));
    share->close();

    list.select({docs[1]});
    // Without a file no menu is returned; a message box tells the user why.
    EXPECT_FALSE(list.actions->showShareMenu(QPoint(20, 20)));
    QMessageBox *told = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (told = list.openQuestion()) != nullptr; }, 5000));
    EXPECT_EQ(told->text(), vqLocalized("No documents to share"));
    told->close();
}
