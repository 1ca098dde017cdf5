/*
 * Extends a tree view with hover tracking, a context menu, drops and a scroll position that
 * survives a rebuild. Mouse events keep one hovered index, which both drawRow() and cellLayout()
 * read. Drops are judged by the tree controller, during the drag and once more on release; without
 * a controller they are refused. Scrolling restarts a timer, and its timeout posts the
 * notification for the popover.
 */
#include "Tree/Views/qk-outline-view.h"

#include "Libs/Extensions/notification-names.h"
#include "Libs/Extensions/pasteboard-types.h"
#include "Libs/UI/Views/qk-menu-delegate.h"
#include "Platform/Foundation/notification-center.h"
#include "Tree/Views/qk-tree-controller.h"

#include <QContextMenuEvent>
#include <QDragMoveEvent>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>

QKOutlineView::QKOutlineView(QWidget *parent) : QTreeView(parent)
{
    setHeaderHidden(true);
    // Rows have to stay equally high for this, because the view then measures one row and applies
    // its height to the others.
    setUniformRowHeights(true);
    setIndentation(14);
    // Without tracking, move events arrive only while a button is held, and the hovered row would
    // not follow the mouse.
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::DoubleClicked);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    setDropIndicatorShown(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideRight);
    setItemDelegate(new QKTreeTableCellView(this));
    setViewportMargins(0, 8, 0, 8);
    m_scrollDebounce.setSingleShot(true);
    m_scrollDebounce.setInterval(150);
    connect(&m_scrollDebounce, &QTimer::timeout, this,
            &QKOutlineView::closePopoverAfterScrollDebounce);
}

void QKOutlineView::setTreeController(QKTreeController *controller)
{
    m_controller = controller;
}

// An index without a node gives an empty layout.
QKTreeTableCellView::Layout QKOutlineView::cellLayout(const QModelIndex &index) const
{
    const QKTreeObject *node = QKTreeController::nodeForIndex(index);
    if (!node)
        return {};
    return QKTreeTableCellView::layout(*node, index == m_hovered, visualRect(index).width());
}

void QKOutlineView::saveScrollPosition()
{
    m_savedScrollPosition = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void QKOutlineView::restoreScrollPosition()
{
    if (!m_savedScrollPosition)
        return;
    // Rows are laid out lazily; the range is only right once the layout has run.
    executeDelayedItemsLayout();
    QScrollBar *vertical = verticalScrollBar();
    // After a rebuild with fewer rows the old value may lie past the end: 500 with a new maximum
    // of 300 becomes 300. The inner max keeps the upper bound from falling below 0, which
    // std::clamp requires.
    vertical->setValue(std::clamp(m_savedScrollPosition->y(), 0, std::max(0, vertical->maximum())));
    horizontalScrollBar()->setValue(m_savedScrollPosition->x());
    // One save serves one restore; a further call leaves the scroll position alone.
    m_savedScrollPosition.reset();
}

// An index without a node, such as the empty space below the rows, is no header.
bool QKOutlineView::isHeaderRow(const QModelIndex &index) const
{
    const QKTreeObject *node = QKTreeController::nodeForIndex(index);
    return node && node->sourceGroup;
}

void QKOutlineView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton && isHeaderRow(indexAt(event->position().toPoint()))) {
        // The context menu of a section must not move the selection away from the list's node.
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void QKOutlineView::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    const bool header = isHeaderRow(index);
    // Taken before the menu opens, since the header branch selects these rows again once it has
    // closed.
    const QModelIndexList remembered = selectionModel()->selectedRows();
    QMenu *menu = m_menuDelegate ? m_menuDelegate->menuForView(this, event) : nullptr;
    if (menu) {
        if (m_menuDelegate)
            m_menuDelegate->updateMenuVisibility(menu);
        menu->exec(event->globalPos());
        // exec() returns only when the menu closes, and events run meanwhile, so the delegate is
        // checked again.
        if (m_menuDelegate)
            m_menuDelegate->didCloseMenu(menu);
    }
    if (header) {
        selectionModel()->clearSelection();
        for (const QModelIndex &row : remembered)
            selectionModel()->select(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    event->accept();
}

void QKOutlineView::mouseMoveEvent(QMouseEvent *event)
{
    const QModelIndex now = indexAt(event->position().toPoint());
    // Moves within one row repaint nothing; otherwise just the row left and the row entered are
    // redrawn. Over empty space the index is invalid, which ends the hover.
    if (now != m_hovered) {
        const QModelIndex before = m_hovered;
        m_hovered = now;
        if (before.isValid())
            viewport()->update(visualRect(before));
        if (now.isValid())
            viewport()->update(visualRect(now));
    }
    QTreeView::mouseMoveEvent(event);
}

void QKOutlineView::leaveEvent(QEvent *event)
{
    if (m_hovered.isValid()) {
        // The repaint is requested before the index is cleared, because the row's rectangle is
        // found through it.
        viewport()->update(visualRect(m_hovered));
        m_hovered = QModelIndex();
    }
    QTreeView::leaveEvent(event);
}

void QKOutlineView::drawRow(QPainter *painter, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const
{
    // Works on a copy, as the option is const. The hover flag follows m_hovered alone, whatever
    // state was passed in.
    QStyleOptionViewItem row = option;
    if (index == m_hovered)
        row.state |= QStyle::State_MouseOver;
    else
        row.state &= ~QStyle::State_MouseOver;
    QTreeView::drawRow(painter, row, index);
}

void QKOutlineView::dragEnterEvent(QDragEnterEvent *event)
{
    // Only the data format counts here; whether a certain row takes the drop is decided in
    // dragMoveEvent(). Ignoring the event keeps the drag out of this view.
    if (event->mimeData()->hasFormat(PasteboardType::vqFolvara3))
        event->acceptProposedAction();
    else
        event->ignore();
}

void QKOutlineView::dragMoveEvent(QDragMoveEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    const bool option = event->modifiers() & Qt::AltModifier;
    const QKDropOperation operation = m_controller
        ? m_controller->validateDrop(index, *event->mimeData(), option)
        : QKDropOperation::none;
    if (operation == QKDropOperation::none) {
        event->ignore();
        return;
    }
    event->setDropAction(operation == QKDropOperation::remove ? Qt::MoveAction : Qt::LinkAction);
    // Accepting with the row's rectangle tells the drag that the answer holds for the whole row,
    // so it need not ask again before leaving it.
    event->accept(visualRect(index));
}

void QKOutlineView::dropEvent(QDropEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    const bool option = event->modifiers() & Qt::AltModifier;
    // Asked again rather than relying on the last move, since the key state or the row may have
    // changed by the time of release.
    if (!m_controller
        || m_controller->validateDrop(index, *event->mimeData(), option) == QKDropOperation::none) {
        event->ignore();
        return;
    }
    m_controller->acceptDrop(index, *event->mimeData(), option);
    event->acceptProposedAction();
}

void QKOutlineView::scrollContentsBy(int dx, int dy)
{
    QTreeView::scrollContentsBy(dx, dy);
    // start() restarts a running timer: steps at 0, 100 and 200 ms lead to a single post at 350
    // ms. Scrolling done by restoreScrollPosition() counts as well.
    m_scrollDebounce.start();
}

void QKOutlineView::closePopoverAfterScrollDebounce()
{
    // Posted without an object or user info, so it names no item to show.
    platform::NotificationCenter::defaultCenter().post(NotificationName::vqShowTreeItemPopover);
}
