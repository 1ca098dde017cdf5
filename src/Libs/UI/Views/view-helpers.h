#pragma once

#include <QString>
#include <QWidget>

class QComboBox;
class QLineEdit;

// Geometry of a widget by single values, packing of its children, searches through the tree
// and a text dump of it. Setters round as layouts expect: positions to the nearest integer,
// sizes up to the next one. Main thread only.

void vqSetLeft(QWidget *view, double x);
void vqSetTop(QWidget *view, double y);
void vqSetRight(QWidget *view, double right);
void vqSetWidth(QWidget *view, double width);
void vqSetHeight(QWidget *view, double height);
void vqSetSize(QWidget *view, QSizeF size);
void vqSetCenter(QWidget *view, QPointF center);
// Scales down (never up) to fit `target`, keeping the aspect ratio.
void vqSetSizeWithAspectFit(QWidget *view, QSizeF target);
// Scales down so that the height and then the width fit; a zero limit skips its step.
void vqFitInSize(QWidget *view, QSizeF limit);

// Stacks the visible children from the top with `gap` between them, `top` above the first and
// `bottom` below the last, and sets the view's height to fit; returns that height.
int vqPackVertically(QWidget *view, double gap = 0, double top = 0, double bottom = 0);
// Lines up the visible children from `left` with `gap` between them and sets the width to
// fit; returns the position after the last child.
int vqPackHorizontally(QWidget *view, double gap = 0, double left = 0);
void vqRemoveAllSubviews(QWidget *view);

// The first of the widget itself and its descendants (depth first, in order) that is a T.
template<class T>
T *vqDescendantOrSelf(QWidget *view)
{
    if (auto *match = qobject_cast<T *>(view))
        return match;
    for (QObject *child : view->children()) {
        if (auto *widget = qobject_cast<QWidget *>(child)) {
            if (T *match = vqDescendantOrSelf<T>(widget))
                return match;
        }
    }
    return nullptr;
}
// The same search by class name.
QWidget *vqFindSubviewByClassName(QWidget *view, const QString &className);
// One line per widget, "[indent] class geometry", "**" marking hidden widgets.
QString vqDumpView(const QWidget *view, int indent = 0);

// Ends the editing in a window: the focused field gives up focus, which commits its text.
void vqForceEndEditing(QWidget *window);
// A placeholder for a field being edited; none means the empty text.
void vqSetDynamicPlaceholder(QLineEdit *field, const QString &text);
void vqSetDynamicPlaceholder(QComboBox *box, const QString &text);
