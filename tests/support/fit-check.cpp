#include "support/fit-check.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTableView>
#include <QTreeView>

namespace fitcheck {

namespace {

bool insideScrolledContent(const QWidget *widget)
{
    for (const QWidget *w = widget->parentWidget(); w; w = w->parentWidget()) {
        if (const auto *area = qobject_cast<const QAbstractScrollArea *>(w->parentWidget());
            area && area->viewport() == w)
            return true;
    }
    return false;
}

QString describe(const QWidget *widget, const QString &text)
{
    QString name = widget->objectName().isEmpty()
        ? QString::fromLatin1(widget->metaObject()->className())
        : widget->objectName();
    if (!text.isEmpty())
        name += QStringLiteral(" \"%1\"").arg(text.left(40));
    return name;
}

bool wrapsText(const QAbstractItemView *view)
{
    if (const auto *list = qobject_cast<const QListView *>(view))
        return list->wordWrap();
    if (const auto *table = qobject_cast<const QTableView *>(view))
        return table->wordWrap();
    if (const auto *tree = qobject_cast<const QTreeView *>(view))
        return tree->wordWrap();
    return false;
}

// The cells of the rows an item view shows now, top-level rows and expanded children, as far
// down as the viewport reaches.
void visibleIndexes(const QAbstractItemView *view, const QModelIndex &parent,
                    QList<QModelIndex> &found)
{
    const QAbstractItemModel *model = view->model();
    const QRect viewport = view->viewport()->rect();
    const auto *tree = qobject_cast<const QTreeView *>(view);
    for (int row = 0; row < model->rowCount(parent); ++row) {
        for (int column = 0; column < model->columnCount(parent); ++column) {
            const QModelIndex index = model->index(row, column, parent);
            const QRect rect = view->visualRect(index);
            if (rect.isValid() && rect.intersects(viewport))
                found.append(index);
        }
        const QModelIndex first = model->index(row, 0, parent);
        if (tree && tree->isExpanded(first))
            visibleIndexes(view, first, found);
        // Below the viewport nothing more shows.
        if (view->visualRect(first).top() > viewport.bottom() && !tree)
            break;
    }
}

// The visible cells whose text needs more room than they have: what the delegate asks for
// against the row's rectangle, and its width against what the viewport leaves of it.
QStringList cutOffRows(QAbstractItemView *view)
{
    QStringList found;
    if (!view->model() || qobject_cast<QHeaderView *>(view))
        return found;
    QList<QModelIndex> indexes;
    visibleIndexes(view, view->rootIndex(), indexes);
    const QRect viewport = view->viewport()->rect();
    const bool wraps = wrapsText(view);
    for (const QModelIndex &index : std::as_const(indexes)) {
        const QString text = index.data(Qt::DisplayRole).toString();
        if (text.isEmpty())
            continue;
        const QRect rect = view->visualRect(index);
        const QRect shown = rect.intersected(viewport);
        QStyleOptionViewItem option;
        option.initFrom(view->viewport());
        option.font = view->font();
        option.fontMetrics = QFontMetrics(option.font);
        option.rect = rect;
        option.decorationSize = view->iconSize().isValid()
            ? view->iconSize()
            : QSize(view->style()->pixelMetric(QStyle::PM_SmallIconSize),
                    view->style()->pixelMetric(QStyle::PM_SmallIconSize));
        option.showDecorationSelected = true;
        if (wraps)
            option.features |= QStyleOptionViewItem::WrapText;
        const QSize needs = view->itemDelegateForIndex(index)->sizeHint(option, index);
        // A row half under the bottom edge is scrolled, not cut; a cell cut by the right edge
        // is cut unless the view can scroll to the rest. A wrapping row may take less width
        // by taking more lines; its height tells.
        const bool scrolls = view->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
        const int width = scrolls ? rect.width() : shown.width();
        const bool tooNarrow = !wraps && needs.width() > width;
        const bool tooLow = needs.height() > rect.height();
        if (tooNarrow || tooLow)
            found << QStringLiteral("%1 row %2 column %3 needs %4×%5, shows %6×%7")
                         .arg(describe(view, text))
                         .arg(index.row())
                         .arg(index.column())
                         .arg(needs.width())
                         .arg(needs.height())
                         .arg(shown.width())
                         .arg(shown.height());
    }
    return found;
}

} // namespace

QStringList cutOffWidgets(QWidget *root)
{
    QStringList found;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (!w->isVisible() || insideScrolledContent(w))
            continue;
        const QSize has = w->size();
        QString text;
        QSize needs;
        if (const auto *label = qobject_cast<QLabel *>(w)) {
            text = label->text();
            if (text.isEmpty())
                continue;
            needs = label->wordWrap() ? QSize(0, label->heightForWidth(has.width()))
                                      : label->minimumSizeHint();
        } else if (const auto *button = qobject_cast<QAbstractButton *>(w)) {
            text = button->text();
            needs = button->sizeHint();
        } else if (const auto *field = qobject_cast<QLineEdit *>(w)) {
            text = field->text().isEmpty() ? field->placeholderText() : field->text();
            needs = QSize(field->fontMetrics().horizontalAdvance(text) + 8, 0);
        } else if (auto *view = qobject_cast<QAbstractItemView *>(w)) {
            found << cutOffRows(view);
        }
        if (needs.width() > has.width() || needs.height() > has.height())
            found << QStringLiteral("%1 needs %2×%3, has %4×%5")
                         .arg(describe(w, text))
                         .arg(needs.width())
                         .arg(needs.height())
                         .arg(has.width())
                         .arg(has.height());
        const QWidget *parent = w->parentWidget();
        if (parent && !parent->rect().contains(w->geometry()))
            found << QStringLiteral("%1 at %2,%3 %4×%5 sticks out of its parent's %6×%7")
                         .arg(describe(w, text))
                         .arg(w->x())
                         .arg(w->y())
                         .arg(w->width())
                         .arg(w->height())
                         .arg(parent->width())
                         .arg(parent->height());
    }
    return found;
}

} // namespace fitcheck
