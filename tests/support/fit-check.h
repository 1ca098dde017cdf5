#pragma once

#include <QStringList>

class QWidget;

namespace fitcheck {

// The visible widgets under `root` whose text needs more room than they have, or that stick
// out of their parent, one line each: labels, buttons and line edits, and the visible rows of
// item views (lists, tables, trees) whose text is elided or cut by the row's rectangle or by
// the view's edge. A cut-off text in a picture is easy to overlook.
QStringList cutOffWidgets(QWidget *root);

} // namespace fitcheck
