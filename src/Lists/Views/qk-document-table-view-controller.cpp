/*
 * Runs the document list as a sortable table over the base class's array controller.
 * setupTableModel() joins model, shared selection and header defaults, then awakeTable() restores
 * what was saved and only after that starts observing the header. A sort takes effect in
 * applySort(), which turns the columns' keys into descriptors, keeps them in m_sort and hands them
 * to the controller; the sort menu's setters go through sortBy(), which moves the header's
 * indicator and, for a field with a column, lets the observer do the rest. m_layout is null until
 * awakeTable() has run with a library, and sortBy() branches on that.
 */
#include "Lists/Views/qk-document-table-view-controller.h"

#include "Library/qk-folvara-library.h"
#include "Libs/LoggingCommon/logger.h"
#include "Lists/Views/qk-document-list-table-view.h"
#include "Lists/Views/qk-document-table-model.h"
#include "Lists/Views/qk-table-row-selection.h"
#include "Lists/document-sort-fields.h"
#include "Lists/qk-document-array-controller.h"
#include "Platform/Foundation/user-defaults.h"

#include <QHeaderView>
#include <QSplitter>

namespace {

// The widths a first start shows, by column id (the amount in view in a 1280 pt window);
// the others take the header's default.
const QHash<QString, int> &firstWidths()
{
    static const QHash<QString, int> widths {
        {"date", 90},      {"title", 170},   {"contact", 120},     {"category", 100},
        {"reference", 80}, {"amount", 110},  {"tax", 90},          {"net", 100},
        {"gross", 130},    {"currency", 70}, {"paymentDate", 100}, {"tags", 140},
    };
    return widths;
}

// Until the user clicks a header: by date, oldest first, as the list starts.
const QString firstSortColumn = QStringLiteral("date");

} // namespace

QKDocumentTableViewController::QKDocumentTableViewController(
    std::shared_ptr<QKFolvaraLibrary> library, QObject *parent)
    : QKDocumentListViewController(std::move(library), parent)
{
    m_model = new QKDocumentTableModel(this);
    m_model->setSourceModel(arrayController());
}

QKDocumentTableViewController::~QKDocumentTableViewController() = default;

QList<platform::SortDescriptor> QKDocumentTableViewController::sortDescriptors()
{
    return m_sort;
}

QString QKDocumentTableViewController::sortByField() const
{
    return m_sort.isEmpty() ? QString() : m_sort.first().key();
}

bool QKDocumentTableViewController::sortAscending() const
{
    return !m_sort.isEmpty() && m_sort.first().ascending();
}

void QKDocumentTableViewController::setSortByField(const QString &field)
{
    // Keeps the present direction; with no sort yet sortAscending() is false, so the field starts
    // descending.
    sortBy(field, sortAscending());
}

void QKDocumentTableViewController::setSortAscending(bool ascending)
{
    if (!m_sort.isEmpty())
        sortBy(m_sort.first().key(), ascending);
}

void QKDocumentTableViewController::sortBy(const QString &key, bool ascending)
{
    QKTableView *table = tableView();
    const QList<QKTableColumnLayout::Column> columns = QKDocumentTableModel::columns();
    // The first column with the key takes the indicator: gross is the key of both amount and
    // gross, so it lands on amount, column 5.
    for (int column = 0; table && column < columns.size(); ++column) {
        if (columns.at(column).sortKey == key) {
            // Observed: saved and applied as a header click is.
            table->horizontalHeader()->setSortIndicator(
                column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
            // With no layout nothing passes the header's change on to applySort(), so the sort is
            // applied here.
            if (!m_layout)
                applySort({{key, ascending, columns.at(column).localizedCompare}});
            return;
        }
    }
    if (table)
        table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    applySort({{key, ascending, QKDocumentSortFields::comparesLocalized(key)}});
}

QWidget *QKDocumentTableViewController::loadView()
{
    QWidget *root = QKDocumentListViewController::loadView();
    // Many columns: the table takes the room, the detail keeps a column of its own.
    if (auto *split = root->findChild<QSplitter *>(QStringLiteral("listSplit"))) {
        split->setStretchFactor(0, 1);
        split->setStretchFactor(1, 0);
        split->setSizes({700, 340});
    }
    return root;
}

void QKDocumentTableViewController::setupTableModel(QKDocumentListTableView *table)
{
    QKDocumentArrayController *controller = arrayController();
    table->setModel(m_model);
    // setModel() gives the table a selection model of its own, so the shared one has to be set
    // after it.
    if (controller) {
        m_rowSelection = new QKTableRowSelection(controller->selectionModel(), m_model, this);
        table->setSelectionModel(m_rowSelection->tableSelection());
        // A refetch puts the selection back quietly; the table shows it then.
        connect(controller, &QKDocumentArrayController::didArrange, m_rowSelection,
                &QKTableRowSelection::showSharedSelection);
    }
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(true);
    table->setTextElideMode(Qt::ElideRight);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 10);
    QHeaderView *header = table->horizontalHeader();
    header->show();
    header->setSectionsMovable(true);
    header->setHighlightSections(false);
    // The last column takes the room that the others leave.
    header->setStretchLastSection(true);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const QList<QKTableColumnLayout::Column> columns = QKDocumentTableModel::columns();
    for (int column = 0; column < columns.size(); ++column) {
        // An id without an entry gives 0 and keeps the header's default width.
        if (const int width = firstWidths().value(columns.at(column).id); width > 0)
            header->resizeSection(column, width);
    }
    // Set before sorting is switched on, which acts at once on the indicator it finds;
    // awakeTable() also takes the header's current sort when none was saved.
    for (int column = 0; column < columns.size(); ++column) {
        if (columns.at(column).id == firstSortColumn)
            header->setSortIndicator(column, Qt::AscendingOrder);
    }
    table->setSortingEnabled(true);
    awakeTable(table);
}

// The layout's titles and the saved layout, once the table exists: restored before it is
// observed, so that restoring saves nothing.
void QKDocumentTableViewController::awakeTable(QKDocumentListTableView *table)
{
    const std::shared_ptr<QKFolvaraLibrary> lib = library();
    // The layout made here serves just to read the header's current sort and is gone after the
    // statement; m_layout stays null.
    if (!lib) {
        applySort(QKTableColumnLayout(table, QKDocumentTableModel::columns(),
                                      platform::UserDefaults::standard())
                      .currentSort());
        return;
    }
    m_model->setCurrency(lib->currency());
    table->makeHeaderMenu();
    m_layout = new QKTableColumnLayout(table, QKDocumentTableModel::columns(),
                                       platform::UserDefaults::standard(), m_columnConfigKey,
                                       m_sortConfigKey, this);
    m_layout->restoreColumnConfiguration();
    const QList<QKTableColumnLayout::Sort> restored = m_layout->restoreSortConfiguration();
    // The sort is applied by hand, since the callback is not yet set; when nothing was restored
    // the header's current sort is used, by date ascending as setupTableModel() left it.
    applySort(restored.isEmpty() ? m_layout->currentSort() : restored);
    m_layout->sortChanged
        = [this](const QList<QKTableColumnLayout::Sort> &sort) { applySort(sort); };
    m_layout->startObservingTable();
}

void QKDocumentTableViewController::applySort(const QList<QKTableColumnLayout::Sort> &sort)
{
    if (sort.isEmpty())
        return;
    QList<platform::SortDescriptor> descriptors;
    for (const QKTableColumnLayout::Sort &one : sort) {
        // A key that SortDescriptor throws on is logged and skipped, and the others still sort in
        // their order.
        try {
            descriptors.append(platform::SortDescriptor(
                one.key, one.ascending,
                one.localizedCompare ? platform::SortDescriptor::Comparison::localized
                                     : platform::SortDescriptor::Comparison::standard));
        } catch (const std::exception &) {
            vqLog().debug(QStringLiteral("listvc--table applySort: not a key path: ") + one.key);
        }
    }
    // An unchanged sort is not sent again, which spares the controller needless work; when no key
    // was usable the former sort stays.
    if (descriptors.isEmpty() || descriptors == m_sort)
        return;
    // Stored first, so that sortDescriptors() already gives the new order while the controller
    // takes it, and kept even without a controller.
    m_sort = descriptors;
    if (QKDocumentArrayController *controller = arrayController())
        controller->setSortDescriptors(m_sort);
}

void QKDocumentTableViewController::performDeinit()
{
    // Ended before the base class tears down, so that header changes during it are neither saved
    // nor applied.
    if (m_layout)
        m_layout->stopObservingTable();
    QKDocumentListViewController::performDeinit();
}
