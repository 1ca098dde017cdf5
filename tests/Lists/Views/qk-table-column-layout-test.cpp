/*
 * Tests how the columns and sort of a QTableView are kept in user defaults and put back. Restoring
 * reads the columnConfig and sortConfig keys and changes the header; once the table is observed,
 * header changes are written under the same keys. Header calls here mostly take the logical index,
 * which stays with a column when it moves, while the saved list is in visual order.
 */
#include "Lists/Views/qk-table-column-layout.h"
#include "Platform/Foundation/user-defaults.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Layout = QKTableColumnLayout;

// A table of columns a, b, c, each 100 wide, a store of its own for the layout.
struct Table
{
    Table() : model(2, 3), defaults(folder.filePath("defaults.ini"))
    {
        view.setModel(&model);
        view.setSortingEnabled(true);
        for (int column = 0; column < 3; ++column)
            view.setColumnWidth(column, 100);
        view.resize(600, 300);
    }
    // Reads the ids from left to right: logicalIndex turns a visual position into the column's
    // fixed number.
    QStringList order() const
    {
        QStringList ids;
        const QHeaderView *header = view.horizontalHeader();
        for (int visual = 0; visual < header->count(); ++visual)
            ids.append(columns.at(header->logicalIndex(visual)).id);
        return ids;
    }

    // Declared before defaults, whose file lies in it: members are built in this order and
    // destroyed in reverse.
    QTemporaryDir folder;
    QStandardItemModel model;
    QTableView view;
    platform::UserDefaults defaults;
    // An id, a sort key and a flag that a sort by that key carries as its third value, true for b.
    QList<Layout::Column> columns {
        {"a", "date", false}, {"b", "vqContact.title", true}, {"c", "gross", false}};
};

QVariantMap entry(const QVariant &id, const QVariant &width, const QVariant &hidden)
{
    return {{"id", id}, {"width", width}, {"hidden", hidden}};
}

} // namespace

TEST(TableColumnLayout, ASavedLayoutMovesResizesAndHidesItsColumns)
{
    Table table;
    Layout layout(&table.view, table.columns, table.defaults);
    // b goes to position 0 and a to 1, which leaves c last. The number 7 matches no column id.
    table.defaults.set(
        "QKDocumentTableView.columnConfig",
        QVariantList {entry("b", 80.0, false), entry("a", 120.0, true), entry(7, 50.0, false)});
    layout.restoreColumnConfiguration();

    EXPECT_EQ(table.order(), (QStringList {"b", "a", "c"}));
    QHeaderView *header = table.view.horizontalHeader();
    EXPECT_EQ(header->sectionSize(1), 80);
    EXPECT_TRUE(header->isSectionHidden(0));
    EXPECT_FALSE(header->isSectionHidden(2));
    EXPECT_EQ(header->sectionSize(2), 100);
    // Restoring saved nothing: the table was not observed yet.
    EXPECT_EQ(table.defaults.object("QKDocumentTableView.columnConfig").toList().size(), 3);

    // The saved layout round-trips, hidden column and its width included.
    layout.saveColumnConfiguration();
    // The unknown entry is gone and c, which had none, is written. Qt reports the size of a hidden
    // section as 0, so the 120 of a cannot simply be read from sectionSize.
    const QVariantList saved = table.defaults.object("QKDocumentTableView.columnConfig").toList();
    ASSERT_EQ(saved.size(), 3);
    EXPECT_EQ(saved.at(0).toMap().value("id"), "b");
    EXPECT_EQ(saved.at(1).toMap(), entry("a", 120.0, true));
    EXPECT_EQ(saved.at(2).toMap().value("width").toDouble(), 100.0);
}

TEST(TableColumnLayout, AnUnknownIdIsSkippedAndTheOthersKeepTheirPositions)
{
    Table table;
    Layout layout(&table.view, table.columns, table.defaults);
    table.defaults.set("QKDocumentTableView.columnConfig",
                       QVariantList {entry("c", 90.0, false), entry("gone", 10.0, false),
                                     entry("a", 100.0, false)});
    // A skipped entry still uses up its position. From a, b, c: c moves to 0, giving c, a, b; gone
    // is passed over at 1; a moves to 2, giving c, b, a.
    layout.restoreColumnConfiguration();
    EXPECT_EQ(table.order(), (QStringList {"c", "b", "a"}));
}

TEST(TableColumnLayout, WrongValuesAreSkippedEntryByEntry)
{
    Table table;
    Layout layout(&table.view, table.columns, table.defaults);
    table.defaults.set("QKDocumentTableView.columnConfig",
                       QVariantList {entry("c", "wide", "yes"), entry("a", 90.0, false)});
    // The bad width and hidden flag of c are ignored, yet its position counts: c comes first,
    // still 100 wide and visible. a takes position 1 and its width of 90.
    layout.restoreColumnConfiguration();
    EXPECT_EQ(table.order(), (QStringList {"c", "a", "b"}));
    EXPECT_EQ(table.view.horizontalHeader()->sectionSize(2), 100);
    EXPECT_FALSE(table.view.horizontalHeader()->isSectionHidden(2));
    EXPECT_EQ(table.view.horizontalHeader()->sectionSize(0), 90);

    table.defaults.set("QKDocumentTableView.columnConfig", QString("not a list"));
    layout.restoreColumnConfiguration();
    EXPECT_EQ(table.order(), (QStringList {"c", "a", "b"}));
}

TEST(TableColumnLayout, AHeaderClickIsSavedAndRestoredWithItsComparison)
{
    Table table;
    QList<Layout::Sort> told;
    {
        Layout layout(&table.view, table.columns, table.defaults);
        layout.sortChanged = [&](const QList<Layout::Sort> &sort) { told = sort; };
        layout.startObservingTable();
        table.view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&table.view));
        QHeaderView *header = table.view.horizontalHeader();
        // Half of the 100 wide section, clear of the edges where a press would start a resize.
        const QPoint middleOfB(header->sectionViewportPosition(1) + 50, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, middleOfB);
        ASSERT_EQ(header->sortIndicatorSection(), 1);
        // The direction is taken from the header, so the test assumes nothing about which way a
        // first click sorts.
        EXPECT_EQ(
            told,
            (QList<Layout::Sort> {
                {"vqContact.title", header->sortIndicatorOrder() == Qt::AscendingOrder, true}}));
        // Resizing while observed saves the columns.
        header->resizeSection(2, 140);
        const QVariantList columns
            = table.defaults.object("QKDocumentTableView.columnConfig").toList();
        ASSERT_EQ(columns.size(), 3);
        EXPECT_EQ(columns.at(2).toMap().value("width").toDouble(), 140.0);
    }
    // Read after the layout is destroyed, so the sort must have reached the store by then.
    const QVariantList sort = table.defaults.object("QKDocumentTableView.sortConfig").toList();
    ASSERT_EQ(sort.size(), 1);
    EXPECT_EQ(sort.first().toMap().value("key"), "vqContact.title");

    Table again;
    Layout restored(&again.view, again.columns, again.defaults);
    // The entry with a text for ascending is dropped. dateUpdated belongs to none of the columns
    // and is still kept, with false as its third value; vqContact.title gets true from column b.
    again.defaults.set("QKDocumentTableView.sortConfig",
                       QVariantList {QVariantMap {{"key", "vqContact.title"}, {"ascending", false}},
                                     QVariantMap {{"key", "amount"}, {"ascending", "yes"}},
                                     QVariantMap {{"key", "dateUpdated"}, {"ascending", true}}});
    EXPECT_EQ(
        restored.restoreSortConfiguration(),
        (QList<Layout::Sort> {{"vqContact.title", false, true}, {"dateUpdated", true, false}}));
    EXPECT_EQ(again.view.horizontalHeader()->sortIndicatorSection(), 1);
    EXPECT_EQ(again.view.horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);

    // An empty saved sort keeps the table's own.
    again.defaults.set("QKDocumentTableView.sortConfig", QVariantList {});
    EXPECT_TRUE(restored.restoreSortConfiguration().isEmpty());
    EXPECT_EQ(again.view.horizontalHeader()->sortIndicatorSection(), 1);
}
