/*
 * Sets a widget's geometry one value at a time, packs children into a column or a row, searches,
 * dumps and empties the widget tree, and ends field editing. The single-value setters read the
 * other coordinate back from the widget, so each call builds on the geometry left by the one
 * before. Packing reads the children's present sizes, so these must be set first, and it resizes
 * the view to match.
 */
#include "Libs/UI/Views/view-helpers.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <cmath>

namespace {
// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
int rounded(double value)
{
    return int(std::lround(value));
}
// A fraction of a pixel gets a whole one, so content is not cut off: 10.1 gives 11.
int roundedUp(double value)
{
    return int(std::ceil(value));
}
QList<QWidget *> visibleChildren(QWidget *view)
{
    QList<QWidget *> children;
    for (QObject *child : view->children()) {
        // isHidden() rather than isVisible() lets a view be packed before its window is shown,
        // when none of its children is visible yet.
        if (auto *widget = qobject_cast<QWidget *>(child);
            widget && !widget->isHidden() && !widget->isWindow())
            children.append(widget);
    }
    return children;
}
} // namespace

void vqSetLeft(QWidget *view, double x)
{
    view->move(rounded(x), view->y());
}

void vqSetTop(QWidget *view, double y)
{
    view->move(view->x(), rounded(y));
}

// Moves the view and keeps its width, so the width must be set before. `right` is x plus width:
// 100 with a width of 30 puts the left edge at 70.
void vqSetRight(QWidget *view, double right)
{
    vqSetLeft(view, right - view->width());
}

void vqSetWidth(QWidget *view, double width)
{
    view->resize(roundedUp(width), view->height());
}

void vqSetHeight(QWidget *view, double height)
{
    view->resize(view->width(), roundedUp(height));
}

void vqSetSize(QWidget *view, QSizeF size)
{
    view->resize(roundedUp(size.width()), roundedUp(size.height()));
}

void vqSetCenter(QWidget *view, QPointF center)
{
    view->move(int(center.x() - view->width() / 2.0), int(center.y() - view->height() / 2.0));
}

void vqSetSizeWithAspectFit(QWidget *view, QSizeF target)
{
    // An empty view has no aspect ratio, and the division below needs both sides above zero.
    if (view->width() <= 0 || view->height() <= 0)
        return;
    // The tighter side decides: 200 x 100 into 100 x 80 gives min(0.5, 0.8) = 0.5, so 100 x 50.
    const double factor
        = std::min(target.width() / view->width(), target.height() / view->height());
    QSizeF size = view->size();
    if (factor < 1)
        size *= factor;
    vqSetSize(view, size);
}

// The width step starts from the result of the height step and only shrinks it, so the height
// limit still holds. 400 x 200 with a limit of 100 x 100 becomes 200 x 100 and then 100 x 50.
void vqFitInSize(QWidget *view, QSizeF limit)
{
    QSizeF size = view->size();
    if (limit.height() > 0 && size.height() > limit.height() && size.height() > 0)
        size = QSizeF(size.width() * limit.height() / size.height(), limit.height());
    if (limit.width() > 0 && size.width() > limit.width() && size.width() > 0)
        size = QSizeF(limit.width(), size.height() * limit.width() / size.width());
    vqSetSize(view, size);
}

int vqPackVertically(QWidget *view, double gap, double top, double bottom)
{
    const QList<QWidget *> children = visibleChildren(view);
    double total = bottom;
    for (QWidget *child : children)
        total += rounded(child->height() + gap);
    // The loop added a gap after the last child too, which is taken off here. Heights 20 and 30
    // with gap 5, top 4 and bottom 6 give 6 + 25 + 35 + 4 - 5 = 65.
    total += top - (children.isEmpty() ? 0 : gap);
    vqSetHeight(view, rounded(total));
    // Qt's coordinates are flipped: the offset runs down from the top.
    double offset = bottom;
    for (QWidget *child : children) {
        vqSetTop(child, offset);
        offset += rounded(child->height() + gap);
    }
    return view->height();
}

int vqPackHorizontally(QWidget *view, double gap, double left)
{
    double position = left;
    for (QWidget *child : visibleChildren(view)) {
        vqSetLeft(child, position);
        position += rounded(child->width() + gap);
    }
    // The trailing gap counts in the result but not in the width: widths 20 and 30 with gap 5 and
    // left 10 are placed at 10 and 35, the view gets 65 and 70 is returned. The lower bound
    // matters for an empty row whose gap exceeds `left`.
    vqSetWidth(view, rounded(std::max(position - gap, 0.0)));
    return int(position);
}

void vqRemoveAllSubviews(QWidget *view)
{
    // Works on a separate list, since deleting a child removes it from view->children(). Hidden
    // children go too, and pointers to any of them become invalid.
    const QList<QWidget *> children = view->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        delete *it;
}

// Compares the exact class name, so unlike vqDescendantOrSelf it does not match a subclass.
QWidget *vqFindSubviewByClassName(QWidget *view, const QString &className)
{
    if (QString::fromLatin1(view->metaObject()->className()) == className)
        return view;
    for (QObject *child : view->children()) {
        if (auto *widget = qobject_cast<QWidget *>(child)) {
            if (QWidget *match = vqFindSubviewByClassName(widget, className))
                return match;
        }
    }
    return nullptr;
}

QString vqDumpView(const QWidget *view, int indent)
{
    const bool hidden = view->isHidden() || view->windowOpacity() <= 0;
    const QRect frame = view->geometry();
    // A shown QLabel of 20 x 10 at (5, 7) with indent 2 gives "----[ 2] QLabel {{5, 7}, {20,
    // 10}}".
    QString text = QString(hidden ? QStringLiteral("**") : QStringLiteral("--")).repeated(indent)
        + QStringLiteral("[%1] %2 {{%3, %4}, {%5, %6}}\n")
              .arg(indent, 2)
              .arg(QString::fromLatin1(view->metaObject()->className()))
              .arg(frame.x())
              .arg(frame.y())
              .arg(frame.width())
              .arg(frame.height());
    for (QObject *child : view->children()) {
        if (auto *widget = qobject_cast<QWidget *>(child))
            text += vqDumpView(widget, indent + 1);
    }
    return text;
}

void vqForceEndEditing(QWidget *window)
{
    // A window remembers its focus widget even while it is inactive. Without a window, the
    // application's present focus widget is used.
    QWidget *focused = window ? window->focusWidget() : QApplication::focusWidget();
    if (!focused)
        return;
    // A field that holds the focus commits when it loses it; one whose window is not active
    // would not be told, so it is told here.
    auto *field = qobject_cast<QLineEdit *>(focused);
    if (field && !field->hasFocus())
        Q_EMIT field->editingFinished();
    focused->clearFocus();
}

void vqSetDynamicPlaceholder(QLineEdit *field, const QString &text)
{
    field->setPlaceholderText(text);
}

// A combo box shows this text only while no item is selected.
void vqSetDynamicPlaceholder(QComboBox *box, const QString &text)
{
    box->setPlaceholderText(text);
}
