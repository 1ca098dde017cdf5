/*
 * Lays the shown children out in rows and fits the bar's height to them. Nothing is remembered
 * between passes, so updateLayout() has to run again after a title or a child's visibility
 * changes; a resize runs it by itself.
 */
#include "Lists/Views/qk-filter-view.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <limits>

namespace {

bool followsItsText(const QWidget *view)
{
    return qobject_cast<const QAbstractButton *>(view) || qobject_cast<const QLabel *>(view)
        || qobject_cast<const QLineEdit *>(view);
}

QList<QWidget *> shownControls(const QWidget &bar)
{
    QList<QWidget *> shown;
    for (QObject *child : bar.children()) {
        auto *view = qobject_cast<QWidget *>(child);
        // Asks whether the child would show within the bar, which also works before the bar itself
        // is on screen.
        if (view && view->isVisibleTo(&bar))
            shown.append(view);
    }
    return shown;
}

} // namespace

int QKFilterView::singleRowWidth() const
{
    int total = 0;
    for (const QWidget *view : shownControls(*this))
        total += (total > 0 ? spacing : 0)
            + (followsItsText(view) ? view->sizeHint().width() : view->width());
    return total;
}

void QKFilterView::updateLayout()
{
    // A bar without a width yet keeps everything on one row.
    const int room = width() > 0 ? width() : std::numeric_limits<int>::max();
    int x = 0;
    int row = 0;
    for (QWidget *view : shownControls(*this)) {
        if (followsItsText(view))
            view->resize(std::min(view->sizeHint().width(), room), view->height());
        // The test for x keeps an overwide first control from leaving an empty row.
        if (x > 0 && x + view->width() > room) {
            x = 0;
            ++row;
        }
        // A control 24 high on the second row gets y = 28 + (28 - 24) / 2 = 30.
        view->move(x, row * rowHeight + (rowHeight - view->height()) / 2);
        x += view->width() + spacing;
    }
    setFixedHeight((row + 1) * rowHeight);
}

void QKFilterView::resizeEvent(QResizeEvent *event)
{
    VqView::resizeEvent(event);
    updateLayout();
}
