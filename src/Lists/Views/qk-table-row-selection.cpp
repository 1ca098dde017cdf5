/*
 * Keeps two selection models in step by copying state rather than single changes: whichever side
 * signals, its selection and current row are rebuilt on the other. Both directions pass through
 * one guarded step, where the echo from the side being written ends. Only row numbers cross over;
 * the indexes are made anew in the receiving model.
 */
#include "Lists/Views/qk-table-row-selection.h"

QKTableRowSelection::QKTableRowSelection(QItemSelectionModel *shared, QAbstractItemModel *table,
                                         QObject *parent)
    : QObject(parent), m_shared(shared), m_table(new QItemSelectionModel(table, this))
{
    for (QItemSelectionModel *side : {shared, m_table}) {
        const auto follow = side == shared ? &QKTableRowSelection::showSharedSelection
                                           : &QKTableRowSelection::shareTableSelection;
        // Both signals are needed, because the current row can move while the selection stays the
        // same.
        connect(side, &QItemSelectionModel::selectionChanged, this, follow);
        connect(side, &QItemSelectionModel::currentChanged, this, follow);
    }
    // Rows selected before the table was made show at once.
    showSharedSelection();
}

void QKTableRowSelection::showSharedSelection()
{
    if (m_shared)
        follow(*m_shared, *m_table);
}

void QKTableRowSelection::shareTableSelection()
{
    if (m_shared)
        follow(*m_table, *m_shared);
}

// Each copy changes the other side, whose signals must not copy back.
void QKTableRowSelection::follow(const QItemSelectionModel &from, QItemSelectionModel &to)
{
    if (m_copying)
        return;
    m_copying = true;
    copy(from, to);
    m_copying = false;
}

// Range by range, so that selecting every row of a long list stays one range.
void QKTableRowSelection::copy(const QItemSelectionModel &from, QItemSelectionModel &to)
{
    const QAbstractItemModel *model = to.model();
    if (!model)
        return;
    const int rows = model->rowCount();
    const int lastColumn = std::max(0, model->columnCount() - 1);
    QItemSelection selection;
    for (const QItemSelectionRange &range : from.selection()) {
        const int top = range.top();
        // Ranges are cut to the receiving model's rows: with 8 rows, 5 to 9 becomes 5 to 7, while
        // 8 to 9 is dropped.
        const int bottom = std::min(range.bottom(), rows - 1);
        if (top < 0 || top > bottom)
            continue;
        selection.select(model->index(top, 0), model->index(bottom, lastColumn));
    }
    if (to.selection() != selection)
        to.select(selection, QItemSelectionModel::ClearAndSelect);
    const QModelIndex current = from.currentIndex();
    const int column = to.currentIndex().isValid() ? to.currentIndex().column() : 0;
    if (!current.isValid() || current.row() >= rows) {
        if (to.currentIndex().isValid())
            to.clearCurrentIndex();
    } else if (to.currentIndex().row() != current.row()) {
        // NoUpdate leaves the selection just copied untouched. The receiver keeps its own column:
        // a current cell at row 4, column 3 moves to row 6, column 3.
        to.setCurrentIndex(model->index(current.row(), column), QItemSelectionModel::NoUpdate);
    }
}
