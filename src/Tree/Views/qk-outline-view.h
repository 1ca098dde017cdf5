#pragma once

#include "Tree/Views/qk-tree-table-cell-view.h"

#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <QTreeView>
#include <optional>

class QKMenuDelegate;
class QKTreeController;

// The source list's view: asks its menu delegate for the context menu (a right-click on a
// section header keeps the selection), restores its scroll position after a rebuild, shows a
// node's drop answer while documents are dragged over it (Alt is the Option key; a delete
// shows as a move), keeps 8 points above and below the rows, and closes the item settings
// popover 0.15 s after the last scroll step. Main thread.
class QKOutlineView : public QTreeView
{
    Q_OBJECT
public:
    explicit QKOutlineView(QWidget *parent = nullptr);

    void setMenuDelegate(QKMenuDelegate *delegate) { m_menuDelegate = delegate; }
    void setTreeController(QKTreeController *controller);

    void saveScrollPosition();
    const std::optional<QPoint> &savedScrollPosition() const { return m_savedScrollPosition; }
    void setSavedScrollPosition(const std::optional<QPoint> &position)
    {
        m_savedScrollPosition = position;
    }
    void restoreScrollPosition();

    // The row under the mouse, for the cells' hover state.
    QModelIndex hoveredIndex() const { return m_hovered; }
    // How the row of `index` is laid out now (hover included).
    QKTreeTableCellView::Layout cellLayout(const QModelIndex &index) const;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option,
                 const QModelIndex &index) const override;

private:
    bool isHeaderRow(const QModelIndex &index) const;
    void closePopoverAfterScrollDebounce();

    QKMenuDelegate *m_menuDelegate = nullptr;
    QPointer<QKTreeController> m_controller;
    std::optional<QPoint> m_savedScrollPosition;
    QPersistentModelIndex m_hovered;
    QTimer m_scrollDebounce;
};
