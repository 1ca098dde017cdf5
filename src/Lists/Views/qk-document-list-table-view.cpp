/*
 * Fits the base table's keys and drags to a list of whole rows: mousePressEvent keeps where a
 * press began, mouseMoveEvent measures from there whether the base may begin a drag, and startDrag
 * passes the rows of a drag that did begin to the handler.
 */
#include "Lists/Views/qk-document-list-table-view.h"

#include <QMouseEvent>

QModelIndex QKDocumentListTableView::moveCursor(CursorAction cursorAction,
                                                Qt::KeyboardModifiers modifiers)
{
    const int rows = model() ? model()->rowCount() : 0;
    if (rows > 0 && cursorAction == MoveHome)
        return model()->index(0, 0);
    if (rows > 0 && cursorAction == MoveEnd)
        return model()->index(rows - 1, 0);
    return QKTableView::moveCursor(cursorAction, modifiers);
}

void QKDocumentListTableView::startDrag(Qt::DropActions supportedActions)
{
    if (!m_dragHandler) {
        QKTableView::startDrag(supportedActions);
        return;
    }
    QList<int> rows;
    for (const QModelIndex &index : selectionModel()->selectedRows())
        rows.append(index.row());
    // selectedRows promises no order, so the rows are sorted to give the handler them from top to
    // bottom.
    std::sort(rows.begin(), rows.end());
    if (!rows.isEmpty())
        m_dragHandler(rows);
}

void QKDocumentListTableView::mousePressEvent(QMouseEvent *event)
{
    m_pressPosition = event->position().toPoint();
    QKTableView::mousePressEvent(event);
}

void QKDocumentListTableView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint delta = event->position().toPoint() - m_pressPosition;
    // From (100, 50) to (104, 70) is 20 down against 4 across, so dragging is off for this one
    // event; equal distances still allow a drag.
    if (!m_verticalMotionCanBeginDrag && dragEnabled()
        && std::abs(delta.y()) > std::abs(delta.x())) {
        setDragEnabled(false);
        QKTableView::mouseMoveEvent(event);
        setDragEnabled(true);
        return;
    }
    QKTableView::mouseMoveEvent(event);
}
