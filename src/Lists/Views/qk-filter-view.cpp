#include "Lists/Views/qk-filter-view.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <cmath>
#include <optional>

void QKFilterView::updateLayout()
{
    QList<QWidget *> shown;
    int natural = 0;
    for (QObject *child : children()) {
        auto *view = qobject_cast<QWidget *>(child);
        if (!view || !view->isVisibleTo(this))
            continue;
        if (qobject_cast<QAbstractButton *>(view) || qobject_cast<QLabel *>(view)
            || qobject_cast<QLineEdit *>(view))
            view->resize(view->sizeHint().width(), view->height());
        shown.append(view);
        natural += view->width();
    }
    // Too wide: the widest controls give way first, down to one common width, so that a
    // short title stays whole while a long one elides.
    const int gaps = 6 * int(std::max<qsizetype>(shown.size() - 1, 0));
    std::optional<int> cap;
    if (width() > gaps && natural + gaps > width()) {
        QList<int> widths;
        for (QWidget *view : std::as_const(shown))
            widths.append(view->width());
        std::sort(widths.begin(), widths.end());
        int room = width() - gaps;
        for (qsizetype n = 0; n < widths.size(); ++n) {
            const int share = room / int(widths.size() - n);
            if (widths.at(n) > share) {
                cap = std::max(24, share);
                break;
            }
            room -= widths.at(n);
        }
    }
    double x = 0;
    for (QWidget *view : std::as_const(shown)) {
        if (cap && view->width() > *cap)
            view->resize(*cap, view->height());
        view->move(int(x), view->y());
        x = std::round(x + view->width() + 6);
    }
}

void QKFilterView::resizeEvent(QResizeEvent *event)
{
    VqView::resizeEvent(event);
    updateLayout();
}
