// The document list as a table in a library window: one selection with the array controller,
// the column layout and the header's sort kept across reopening, the list's context menu on
// the table's rows.
#include "Database/Schema/document-schema.h"
#include "Libs/Extensions/localization.h"
#include "Lists/Views/qk-document-list-actions.h"
#include "Lists/Views/qk-document-table-model.h"
#include "Lists/Views/qk-document-table-view-controller.h"
#include "Lists/qk-document-array-controller.h"
#include "Platform/Foundation/user-defaults.h"
#include "list-menu-test-support.h"

#include <QHeaderView>
#include <QTest>
#include <gtest/gtest.h>

using namespace listtest;

namespace {

using TableWindow = LibraryListWindow<QKDocumentTableViewController>;

// Both keys live in the shared defaults and outlast a window, so a test has to clear or set them
// before it opens a table.
const QString columnConfigKey = QStringLiteral("QKDocumentTableView.columnConfig");
const QString sortConfigKey = QStringLiteral("QKDocumentTableView.sortConfig");

platform::UserDefaults &defaults()
{
    return platform::UserDefaults::standard();
}

// Gives the model's column, which is the header's logical index and stays the same when the user
// moves sections. An unknown id gives -1.
int columnOf(const QString &id)
{
    const auto columns = QKDocumentTableModel::columns();
    for (int column = 0; column < columns.size(); ++column) {
        if (columns.at(column).id == id)
            return column;
    }
    return -1;
}

// Walks the header from left to right and maps each position back to its model column. Hidden
// sections are included, so the list is as long as the header's section count.
QStringList visualOrder(const QHeaderView *header)
{
    const auto columns = QKDocumentTableModel::columns();
    QStringList ids;
    for (int visual = 0; visual < header->count(); ++visual)
        ids.append(columns.at(header->logicalIndex(visual)).id);
    return ids;
}

// selectedRows() reports a row only when all its columns are selected. Its order follows the
// selection, so the rows are sorted to compare with a fixed list.
QList<int> tableRows(const QKDocumentTableViewController &table)
{
    QList<int> rows;
    for (const QModelIndex &row : table.tableView()->selectionModel()->selectedRows())
        rows.append(row.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Reads the order from the array controller, not from the table; a document without title appears
// as an empty string.
QStringList listedTitles(const QKDocumentTableViewController &table)
{
    QStringList titles;
    for (const auto &document : table.arrayController()->arrangedDocuments())
        titles.append(document->title().value_or(QString()));
    return titles;
}

// The column is scrolled into view first and its position read afterwards, since a click outside
// the viewport would miss the header. The middle of the section keeps clear of the edges, where a
// press would start a resize.
void clickHeader(QKTableView *table, int column)
{
    QHeaderView *header = table->horizontalHeader();
    table->scrollTo(table->model()->index(0, column));
    const QPoint middle(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, middle);
}

// Lists three documents on consecutive days, chosen so that date order (Rail ticket, Hotel,
// Printer) and title order (Hotel, Printer, Rail ticket) differ. A sort by title therefore shows
// in the rows.
class DocumentTable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A layout or sort saved by an earlier test would otherwise be restored in the next
        // window.
        defaults().removeObject(columnConfigKey);
        defaults().removeObject(sortConfigKey);
        fixture.addDocuments({{"Rail ticket", {{"date", QDate(2026, 3, 1).startOfDay()}}},
                              {"Hotel", {{"date", QDate(2026, 3, 2).startOfDay()}}},
                              {"Printer", {{"date", QDate(2026, 3, 3).startOfDay()}}}});
    }

    ListLibrary fixture;
};

} // namespace

TEST_F(DocumentTable, SelectingInTheTableSelectsInTheControllerAndBack)
{
    TableWindow table(fixture, QSize(1280, 800));
    QKTableView *view = table.list->tableView();
    ASSERT_EQ(view->model(), table.list->tableModel());
    ASSERT_EQ(view->model()->rowCount(), 3);
    EXPECT_EQ(listedTitles(*table.list), (QStringList {"Rail ticket", "Hotel", "Printer"}))
        << "first start: by date, as the list starts";

    // A click on a cell of another column than the first selects the whole row.
    const int title = columnOf("title");
    // Row 1 is Hotel in date order.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(1, title)).center());
    EXPECT_EQ(table.selectedTitles(), QStringList {"Hotel"});
    // Shift extends the selection from the clicked row 1 to row 2, so Hotel stays selected and
    // Printer joins it.
    QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(table.selectedTitles(), (QStringList {"Hotel", "Printer"}));

    // Now the other direction: the controller is set and the table has to follow, with a gap at
    // row 1.
    table.list->arrayController()->setSelectionIndexes({0, 2});
    EXPECT_EQ(tableRows(*table.list), (QList<int> {0, 2}));
    // selectedIndexes() counts cells, so two whole rows give twice the column count.
    EXPECT_EQ(view->selectionModel()->selectedIndexes().size(), 2 * view->model()->columnCount())
        << "whole rows";

    // A new order refetches; the selection stays on its documents and shows in the table.
    table.list->arrayController()->setSelectionIndexes({0});
    // Rail ticket is row 0 by date and row 2 by title. A selection kept by row number would end up
    // on Hotel.
    clickHeader(view, title);
    ASSERT_EQ(listedTitles(*table.list), (QStringList {"Hotel", "Printer", "Rail ticket"}));
    EXPECT_EQ(table.selectedTitles(), QStringList {"Rail ticket"});
    EXPECT_EQ(tableRows(*table.list), QList<int> {2});

    // Showing the dashboard leaves no row selected in the table.
    table.list->doShowDashboard();
    EXPECT_TRUE(tableRows(*table.list).isEmpty());
}

TEST_F(DocumentTable, TheColumnLayoutIsSavedAndRestoredOnReopening)
{
    {
        // The inner scope closes this window before the saved layout is read and a second window
        // opens.
        TableWindow table(fixture);
        QHeaderView *header = table.list->tableView()->horizontalHeader();
        EXPECT_EQ(header->model()->headerData(columnOf("amount"), Qt::Horizontal).toString(),
                  vqLocalizedFormat("Amount in %@", {fixture.library->currency()}));
        EXPECT_FALSE(defaults().object(columnConfigKey).isValid()) << "restoring saves nothing";

        // Three separate changes follow, a width, a position and a hidden column, so that each can
        // be checked after reopening.
        header->resizeSection(columnOf("contact"), 222);
        // moveSection() takes visual positions, so the model column is converted first.
        header->moveSection(header->visualIndex(columnOf("tags")), 0);
        // Hidden through the header's menu, as a user does.
        QMenu *menu = table.list->tableView()->makeHeaderMenu();
        // Each column's menu item carries its model column as data, which finds it without relying
        // on its text.
        for (QAction *item : menu->actions()) {
            if (item->data().toInt() == columnOf("category"))
                item->trigger();
        }
        ASSERT_TRUE(header->isSectionHidden(columnOf("category")));
    }
    // One entry is saved for each column, hidden ones included. The tags entry comes first because
    // that section was moved to position 0.
    const QVariantList saved = defaults().object(columnConfigKey).toList();
    ASSERT_EQ(saved.size(), QKDocumentTableModel::columns().size());
    EXPECT_EQ(saved.first().toMap().value("id"), "tags");

    TableWindow again(fixture);
    const QHeaderView *header = again.list->tableView()->horizontalHeader();
    EXPECT_EQ(visualOrder(header).first(), "tags");
    EXPECT_EQ(header->sectionSize(columnOf("contact")), 222);
    EXPECT_TRUE(header->isSectionHidden(columnOf("category")));
    // A column that was not touched stays visible, so hiding is restored for the right one.
    EXPECT_FALSE(header->isSectionHidden(columnOf("title")));

    // Shown again from the menu: saved as shown, with a width.
    for (QAction *item : again.list->tableView()->makeHeaderMenu()->actions()) {
        if (item->data().toInt() == columnOf("category"))
            item->trigger();
    }
    ASSERT_FALSE(header->isSectionHidden(columnOf("category")));
    for (const QVariant &entry : defaults().object(columnConfigKey).toList()) {
        const QVariantMap column = entry.toMap();
        if (column.value("id") == "category") {
            EXPECT_FALSE(column.value("hidden").toBool());
            // A hidden section reports size 0 in Qt. Saving that value for a column shown again
            // would bring it back without width.
            EXPECT_GT(column.value("width").toDouble(), 0);
        }
    }
}

TEST_F(DocumentTable, ASavedLayoutSkipsUnknownColumnsAndKeepsTheOthersInPlace)
{
    // The entries are a known column, an unknown id, a known hidden column and one without id.
    defaults().set(columnConfigKey,
                   QVariantList {QVariantMap {{"id", "title"}, {"width", 80.0}, {"hidden", false}},
                                 QVariantMap {{"id", "gone"}, {"width", 50.0}},
                                 QVariantMap {{"id", "date"}, {"width", 120.0}, {"hidden", true}},
                                 QVariantMap {{"width", 10.0}}});
    TableWindow table(fixture);
    const QHeaderView *header = table.list->tableView()->horizontalHeader();
    const QStringList order = visualOrder(header);
    // Each at its own saved position: the unknown entry keeps its place.
    EXPECT_EQ(order.at(0), "title");
    // The unknown entry counts as position 1, so the date column lands at 2; closing the gap would
    // put it at 1.
    EXPECT_EQ(order.at(2), "date");
    EXPECT_EQ(header->sectionSize(columnOf("title")), 80);
    EXPECT_TRUE(header->isSectionHidden(columnOf("date")));
    // Columns that the saved layout doesn't mention are still in the header.
    EXPECT_EQ(order.size(), QKDocumentTableModel::columns().size());
}

TEST_F(DocumentTable, AHeaderClickSortsInTheStoreAndIsRestoredWithItsComparison)
{
    const int contact = columnOf("contact");
    const int net = columnOf("net");
    {
        TableWindow table(fixture, QSize(1280, 800));
        QKTableView *view = table.list->tableView();
        clickHeader(view, columnOf("title"));
        EXPECT_EQ(listedTitles(*table.list), (QStringList {"Hotel", "Printer", "Rail ticket"}));
        clickHeader(view, contact);
        // Kept as a copy, to compare with the sort after the click on a column that can't be
        // sorted.
        const QList<platform::SortDescriptor> sort
            = table.list->arrayController()->sortDescriptors();
        ASSERT_EQ(sort.size(), 1);
        EXPECT_EQ(sort.first().key(), "vqContact.title");
        EXPECT_EQ(sort.first().comparison(), platform::SortDescriptor::Comparison::localized);
        // The direction of a first click is not fixed here; the arrow and the descriptor only have
        // to agree.
        const bool ascending = view->horizontalHeader()->sortIndicatorOrder() == Qt::AscendingOrder;
        EXPECT_EQ(sort.first().ascending(), ascending);

        // The net amount has no stored key: its header keeps the sort as it was.
        clickHeader(view, net);
        // The arrow has to be back on the contact column, or the header would show a sort that the
        // list doesn't have.
        EXPECT_EQ(view->horizontalHeader()->sortIndicatorSection(), contact);
        EXPECT_EQ(table.list->arrayController()->sortDescriptors(), sort);

        // The sort menu sets the header's sort, and checks what the header shows.
        auto &router = platform::CommandRouter::shared();
        // The command is sent with the window as its context, as a menu would do, and returns true
        // once it was handled.
        EXPECT_TRUE(router.perform("doSortByCategory:", nullptr, table.window.get()));
        EXPECT_EQ(view->horizontalHeader()->sortIndicatorSection(), columnOf("category"));
        EXPECT_EQ(table.list->sortByField(), "vqCategory.title");
        // Sorting by provider comes last, so the contact key is what the defaults hold when the
        // window closes.
        EXPECT_TRUE(router.perform("doSortByProvider:", nullptr, table.window.get()));
    }
    const QVariantList saved = defaults().object(sortConfigKey).toList();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.first().toMap().value("key"), "vqContact.title");

    // No click happens in this window, so its sort can only come from the defaults.
    TableWindow again(fixture);
    EXPECT_EQ(again.list->tableView()->horizontalHeader()->sortIndicatorSection(), contact);
    const QList<platform::SortDescriptor> restored
        = again.list->arrayController()->sortDescriptors();
    ASSERT_EQ(restored.size(), 1);
    EXPECT_EQ(restored.first().key(), "vqContact.title");
    EXPECT_EQ(restored.first().comparison(), platform::SortDescriptor::Comparison::localized);
}

TEST_F(DocumentTable, TheContextMenuWorksOnTheClickedRow)
{
    TableWindow table(fixture);
    // Row 0 is Rail ticket, so the right-click on Printer falls outside the selection and has to
    // move it.
    table.list->arrayController()->setSelectionIndexes({0});
    const int printer = table.rowOf("Printer");
    QMenu *menu = table.rightClick(printer);
    ASSERT_TRUE(menu);
    EXPECT_EQ(table.selectedTitles(), QStringList {"Printer"}) << "outside the selection";
    EXPECT_EQ(tableRows(*table.list), QList<int> {printer});
    ASSERT_TRUE(table.list->listActions()->clickedDocument());
    EXPECT_EQ(table.list->listActions()->clickedDocument()->title(), QStringLiteral("Printer"));
    // The item is looked up by its command, which doesn't depend on the language of the menu.
    QAction *flag = TableWindow::item(menu, "doFlag:");
    ASSERT_TRUE(flag && flag->isVisible() && flag->isEnabled());
    flag->trigger();
    // Triggering the action from code doesn't close the menu, so it is closed here.
    menu->close();
    const auto documents = table.list->arrayController()->arrangedDocuments();
    for (const auto &document : documents) {
        const QString title = document->title().value_or(QString());
        // Printer alone gets the star; Rail ticket, which was selected before the click, must stay
        // without one.
        EXPECT_EQ(document->star(), title == "Printer") << title.toStdString();
    }
}

// Doesn't use the fixture, so it prepares both defaults itself.
TEST(DocumentTableWithoutLibrary, KeepsPlainTitlesAndRestoresAndSavesNothing)
{
    defaults().removeObject(columnConfigKey);
    // A sort on a real column is stored, so that restoring it by mistake would show in the header.
    defaults().set(sortConfigKey,
                   QVariantList {QVariantMap {{"key", "title"}, {"ascending", true}}});
    auto *list = new QKDocumentTableViewController(nullptr);
    ASSERT_TRUE(list->view());
    QKTableView *view = list->tableView();
    ASSERT_TRUE(view);
    const QString amount = view->model()->headerData(columnOf("amount"), Qt::Horizontal).toString();
    EXPECT_FALSE(amount.contains("%@"));
    // The title has neither a raw placeholder nor a currency, as there is no library to ask for
    // one.
    EXPECT_NE(amount, vqLocalizedFormat("Amount in %@", {QStringLiteral("EUR")}));
    EXPECT_NE(view->horizontalHeader()->sortIndicatorSection(), columnOf("title"));
    // With a library this resize would be saved; here the key has to stay unset.
    view->horizontalHeader()->resizeSection(0, 150);
    EXPECT_FALSE(defaults().object(columnConfigKey).isValid());
    EXPECT_FALSE(list->columnLayout());
    // No window helper owns this controller, so the test ends it in the helper's order: deinit
    // first, then release.
    list->performDeinit();
    list->release();
}
