#pragma once

#include <QStyledItemDelegate>

class QAbstractItemView;

// Draws one row of the log tab without a widget per row (the log has no bound): the level's
// symbol, the time stamp in a fixed 130-point column, the message wrapped in the remaining
// width and, for an entry carrying a URL, a help symbol that opens it when clicked. Warnings
// and errors sit on a faint orange or red rounded background; rows are 4 points apart.
class UserLogRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit UserLogRowDelegate(QAbstractItemView *view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Where the help link of a row drawn in `rowRect` sits.
    static QRect linkRect(const QRect &rowRect);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    QFont messageFont() const;
    QFont timestampFont() const;
    int messageWidth(int rowWidth, bool hasLink) const;

    QAbstractItemView *m_view;
};
