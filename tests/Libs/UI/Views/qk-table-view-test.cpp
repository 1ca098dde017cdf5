/*
 * Exercises a table view's header and context menus, its row movement and the way it hands the
 * focus back, then the helpers for tabular digits, packing and searching child widgets. A fixture
 * puts a search field above a table in a shown window, and a stub delegate supplies the context
 * menu and alters the header menu. Focus changes are read after the pending events have run.
 */
#include "Libs/UI/Views/qk-menu-delegate.h"
#include "Libs/UI/Views/qk-table-view.h"
#include "Libs/UI/Views/view-helpers.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// The search field stands for the widget the user is typing in while the rows move. Zero rows give
// an empty table.
struct TableFixture
{
    TableFixture(int rows = 3)
    {
        model.setColumnCount(3);
        model.setHorizontalHeaderLabels(
            {QStringLiteral("Date"), QStringLiteral("Title"), QStringLiteral("Amount")});
        for (int row = 0; row < rows; ++row)
            model.appendRow({new QStandardItem(QStringLiteral("1.%1.").arg(row + 1)),
                             new QStandardItem(QStringLiteral("Receipt %1").arg(row)),
                             new QStandardItem(QStringLiteral("1,234.50"))});
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(search);
        layout->addWidget(table);
        table->setModel(&model);
        // selectedRows() lists only rows selected across all their columns, so selectedRow()
        // depends on whole-row selection.
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        window.show();
        QApplication::setActiveWindow(&window);
    }
    // Runs the events still queued, so that a focus change made later than the call is in place
    // before a test reads it.
    void settle() { QApplication::processEvents(); }
    int selectedRow() const
    {
        const QModelIndexList rows = table->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.first().row();
    }
    QWidget window;
    QStandardItemModel model;
    // Both start without a parent; adding them to the layout makes them children of the window,
    // which then deletes them.
    QLineEdit *search = new QLineEdit;
    QKTableView *table = new QKTableView;
};

class MenuDelegate : public QObject, public QKMenuDelegate
{
public:
    QMenu *menuForView(QWidget *, QContextMenuEvent *) override { return answer; }
    // Hiding the last action leaves a visible trace that the delegate was asked, besides the
    // count.
    void updateMenuVisibility(QMenu *menu) override
    {
        ++updates;
        if (!menu->actions().isEmpty())
            menu->actions().last()->setVisible(false);
    }
    QMenu *answer = nullptr;
    int updates = 0;
};

} // namespace

TEST(QKTableView, HeaderMenuUsesAlternativeTitlesAndChecksVisibleColumns)
{
    TableFixture f;
    // The column's own title replaces the header label "Amount" in the menu. Columns without such
    // info keep their header label.
    f.table->setColumnInfo(2, QKTableColumn {QStringLiteral("Gross amount"), QString()});
    QMenu *menu = f.table->headerMenu();
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions().at(0)->text(), QStringLiteral("Date"));
    EXPECT_EQ(menu->actions().at(2)->text(), QStringLiteral("Gross amount"));

    menu->actions().at(1)->trigger();
    EXPECT_TRUE(f.table->isColumnHidden(1));
    // The check marks are brought up to date by this call, so it follows each change of the
    // columns before the marks are read.
    f.table->updateHeaderMenu(menu);
    EXPECT_TRUE(menu->actions().at(0)->isChecked());
    EXPECT_FALSE(menu->actions().at(1)->isChecked());
    menu->actions().at(1)->trigger();
    f.table->updateHeaderMenu(menu);
    EXPECT_FALSE(f.table->isColumnHidden(1));
    EXPECT_TRUE(menu->actions().at(1)->isChecked());

    // The delegate may change the items first.
    MenuDelegate delegate;
    f.table->setMenuDelegate(&delegate);
    f.table->updateHeaderMenu(menu);
    EXPECT_EQ(delegate.updates, 1);
    EXPECT_FALSE(menu->actions().at(2)->isVisible());
}

TEST(QKTableView, ContextMenuOfNoneKeepsThePreviousMenu)
{
    TableFixture f;
    MenuDelegate delegate;
    QMenu first;
    first.addAction(QStringLiteral("Open"));
    delegate.answer = &first;
    f.table->setMenuDelegate(&delegate);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
    // An item view receives its mouse and context menu events through its viewport, so the event
    // goes there and not to the table.
    QCoreApplication::sendEvent(f.table->viewport(), &event);
    // Closes the popup, which would otherwise stay open and hold the input during the rest of the
    // test.
    first.hide();
    EXPECT_EQ(f.table->contextMenu(), &first);
    // A null answer does not clear the menu: contextMenu() still returns the one from the first
    // event.
    delegate.answer = nullptr;
    QCoreApplication::sendEvent(f.table->viewport(), &event);
    first.hide();
    EXPECT_EQ(f.table->contextMenu(), &first);
}

TEST(QKTableView, MovingPastTheEndsKeepsTheRowAndGivesTheFocusBack)
{
    TableFixture f;
    f.search->setProperty("tag", 1001);
    // Row 2 is the last of the three, so the next step has nowhere to go.
    f.table->selectRow(2);
    f.search->setFocus();
    f.table->selectNextRow();
    f.settle();
    EXPECT_EQ(f.selectedRow(), 2);
    // The focus has to return to the search field even when the row did not change.
    EXPECT_TRUE(f.search->hasFocus());

    f.table->selectPreviousRow();
    f.settle();
    EXPECT_EQ(f.selectedRow(), 1);
    f.table->selectRow(0);
    f.table->selectPreviousRow();
    f.settle();
    EXPECT_EQ(f.selectedRow(), 0);

    // No tagged widget has the focus: the one tagged 1001 gets it.
    f.table->setFocus();
    EXPECT_EQ(f.table->focusedTag(), 1001);
    f.table->selectNextRow();
    f.settle();
    EXPECT_TRUE(f.search->hasFocus());
    EXPECT_EQ(f.selectedRow(), 1);
}

TEST(QKTableView, MovingWithoutSelectionSelectsTheFirstRowAndAnEmptyTableStays)
{
    TableFixture f;
    f.table->clearSelection();
    // With nothing selected, moving on starts at row 0 and does not skip to row 1.
    f.table->selectNextRow();
    EXPECT_EQ(f.selectedRow(), 0);

    TableFixture empty(0);
    empty.table->selectPreviousRow();
    EXPECT_EQ(empty.selectedRow(), -1);
}

TEST(QKTableView, DataCellsWriteDigitsWithEqualAdvance)
{
    // In many fonts the 1 is narrower than the other digits, and amounts in a column would not
    // line up. Each digit is compared with 0.
    const QFont font = vqTabularDigitsFont(QApplication::font());
    const QFontMetricsF metrics(font);
    for (char digit = '1'; digit <= '9'; ++digit)
        EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QLatin1Char(digit)),
                         metrics.horizontalAdvance(QLatin1Char('0')));
}

TEST(ViewHelpers, PackingAndSearching)
{
    QWidget view;
    auto *first = new QWidget(&view);
    first->resize(40, 20);
    auto *second = new QWidget(&view);
    second->resize(40, 30);
    auto *hidden = new QWidget(&view);
    hidden->resize(40, 99);
    // The view is never shown, so isVisible() is false for each child. What leaves this one out is
    // the explicit hide(): the packed height is 20 + 30 = 50, without the 99.
    hidden->hide();
    EXPECT_EQ(vqPackVertically(&view), 50);
    EXPECT_EQ(first->y(), 0);
    EXPECT_EQ(second->y(), 20);
    // The start offset is 10 and each 40 wide child is followed by a gap of 5. The result, 100,
    // includes the last gap, while the view's width of 95 does not.
    EXPECT_EQ(vqPackHorizontally(&view, 5, 10), 10 + 45 + 45);
    EXPECT_EQ(second->x(), 55);
    EXPECT_EQ(view.width(), 95);

    auto *grandchild = new QLineEdit(second);
    // The match is two levels down, so the search has to go through the children's own children.
    EXPECT_EQ(vqDescendantOrSelf<QLineEdit>(&view), grandchild);
    EXPECT_EQ(vqFindSubviewByClassName(&view, QStringLiteral("QLineEdit")), grandchild);
    EXPECT_TRUE(vqDumpView(&view).contains(QStringLiteral("--[ 1] QWidget")));
    EXPECT_TRUE(vqDumpView(&view).contains(QStringLiteral("**[ 1] QWidget")));

    QWidget sized;
    sized.resize(200, 100);
    // The smaller of 100 / 200 and 100 / 100 is 0.5, which gives 100 by 50.
    vqSetSizeWithAspectFit(&sized, {100, 100});
    EXPECT_EQ(sized.size(), QSize(100, 50));
    // The larger box changes nothing: the fit shrinks a view but does not enlarge it.
    vqSetSizeWithAspectFit(&sized, {400, 400});
    EXPECT_EQ(sized.size(), QSize(100, 50));
}
