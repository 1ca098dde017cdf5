#pragma once

#include "Libs/UI/Views/qk-table-view.h"

#include <functional>

// The document list's table. A drag of rows goes to the drag handler (the list's documents as
// file promises); with vertical motion not allowed to begin a drag, a mostly vertical mouse
// drag extends the selection instead. Main thread only.
class QKDocumentListTableView : public QKTableView
{
    Q_OBJECT
public:
    using QKTableView::QKTableView;

    using DragHandler = std::function<void(const QList<int> &rows)>;
    void setDragHandler(DragHandler handler) { m_dragHandler = std::move(handler); }
    void setVerticalMotionCanBeginDrag(bool can) { m_verticalMotionCanBeginDrag = can; }

protected:
    // Home and End go to the first and the last row.
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    DragHandler m_dragHandler;
    bool m_verticalMotionCanBeginDrag = true;
    QPoint m_pressPosition;
};
