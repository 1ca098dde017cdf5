#pragma once

#include "Libs/UI/Views/painted-text.h"
#include "TreeObjects/qk-tree-object.h"

#include <QRect>
#include <QStyledItemDelegate>

// Draws the rows of the source list: icon, title (edited in place for contacts, categories
// and tags), badge, and on hovered editable rows the action button that opens the item
// settings in place of the badge. Section headers are drawn as small capitals without icon.
// Main thread.
class QKTreeTableCellView : public QStyledItemDelegate, public PaintedTextDelegate
{
    Q_OBJECT
public:
    explicit QKTreeTableCellView(QObject *parent = nullptr);

    // Where the parts of a data row go in a cell of `width` points, the mouse over it or not.
    struct Layout
    {
        int rightMargin = 16;
        bool badgeVisible = false;
        bool actionButtonVisible = false;
        bool editable = false;
        bool dimmed = false;
        QString badgeText;
        QRect label; // relative to the cell's left top
        QRect image;
        QRect badge;
        QRect actionButton;
    };
    static Layout layout(const QKTreeObject &node, bool inside, int width);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    // The title in its room (elided to it when painted) and the badge's text in the badge's.
    QList<PaintedText> paintedTexts(const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
    // A click on the action button of a drop destination's row posts "vq_showTreeItemPopover"
    // with the node and the button's rectangle (user info "sender", in the view's viewport).
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
};
