/*
 * Sets up a list view over a ColumnsListModel inside a rounded frame, with a delegate that draws
 * the drag handle and watches the title editor's keys. Edits travel from the editor through the
 * model's setData to the view model given to the constructor. Delegate and model cooperate through
 * one flag, which the delegate raises when Return or Enter is pressed and the model consumes at
 * the next title commit.
 */
#include "Export/Views/columns-config-view.h"

#include "Export/Views/columns-list-model.h"
#include "Export/columns-config-view-model.h"

#include <QKeyEvent>
#include <QListView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// Rows with the drag handle at their right edge; Return in the title editor is passed on even
// when the title did not change.
class ColumnRowDelegate : public QStyledItemDelegate
{
public:
    ColumnRowDelegate(ColumnsListModel *model, QObject *parent)
        : QStyledItemDelegate(parent), m_model(model)
    { }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(size.height() + 4); // 2 points above and below
        return size;
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        painter->setPen(option.palette.color(QPalette::PlaceholderText));
        // An 18 pixel strip that ends 6 pixels before the right edge: in a row 300 wide it runs
        // from 276 to 294. It is painted after the base class, so it lies on top of a long title.
        const QRect handle = option.rect.adjusted(option.rect.width() - 24, 0, -6, 0);
        painter->drawText(handle, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("\u2261"));
        painter->restore();
    }

protected:
    bool eventFilter(QObject *editor, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // The flag must be raised before the base class sees the key, since its handling
            // commits the editor and so leads to setData.
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                m_model->forceNextTitle();
        }
        return QStyledItemDelegate::eventFilter(editor, event);
    }

private:
    ColumnsListModel *m_model;
};

} // namespace

ColumnsConfigView::ColumnsConfigView(ColumnsConfigViewModel *columns, QWidget *parent)
    : QFrame(parent), m_list(new QListView(this)), m_model(new ColumnsListModel(columns, this))
{
    // Must equal the name in the style sheet's selector, which confines the border to this frame
    // and keeps it off the list inside.
    setObjectName(QStringLiteral("columnsConfigView"));
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    setStyleSheet(QStringLiteral("#columnsConfigView { border: 1px solid palette(mid); "
                                 "border-radius: 6px; background: palette(base); }"));
    m_list->setModel(m_model);
    // The view does not take ownership of a delegate, so the list is also made its parent.
    m_list->setItemDelegate(new ColumnRowDelegate(m_model, m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setDragDropMode(QAbstractItemView::InternalMove);
    m_list->setDefaultDropAction(Qt::MoveAction);
    m_list->setDragEnabled(true);
    m_list->setDropIndicatorShown(true);
    m_list->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                            | QAbstractItemView::SelectedClicked);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 4, 2, 4);
    layout->addWidget(m_list);
}
