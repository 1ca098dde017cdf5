#include "Lists/Views/qk-filter-view.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <cmath>

void QKFilterView::updateLayout()
{
    double x = 0;
    for (QObject *child : children()) {
        auto *view = qobject_cast<QWidget *>(child);
        if (!view || !view->isVisibleTo(this))
            continue;
        if (qobject_cast<QAbstractButton *>(view) || qobject_cast<QLabel *>(view)
            || qobject_cast<QLineEdit *>(view))
            view->resize(view->sizeHint().width(), view->height());
        view->move(int(x), view->y());
        x = std::round(x + view->width() + 6);
    }
}
