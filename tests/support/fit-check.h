#pragma once

#include <QStringList>

class QWidget;

namespace fitcheck {

// The visible widgets under `root` whose text needs more room than they have, or that stick
// out of their parent, one line each: labels, buttons and line edits; the visible rows of
// item views (lists, tables, trees) whose text is elided or cut by the row's rectangle or by
// the view's edge; header sections narrower than their titles; the texts that widgets and
// delegates paint themselves (PaintedTextWidget, PaintedTextDelegate) wider than their room;
// and in web views the elements whose text their box clips, and a page wider than its view
// (this asks the page and waits a few seconds at most for its answer). A cut-off text in a
// picture is easy to overlook.
QStringList cutOffWidgets(QWidget *root);

} // namespace fitcheck
