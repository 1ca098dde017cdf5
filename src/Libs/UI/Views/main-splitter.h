#pragma once

class QSplitter;
class QWidget;

// The library window's split between the source list and the content, for both layouts of the
// window: horizontal, named "mainSplit", panes that never collapse, and a one-point divider
// drawn as a line between them. The caller adds the panes and sets their sizes.
QSplitter *vqMakeMainSplitter(QWidget *parent);
// The same split without the name, for the panes inside the content (the list beside its
// detail), so that every divider of the window is the same line.
QSplitter *vqMakeLineSplitter(QWidget *parent);

// Gives the content pane of that split its least width: `width`, or more when what it shows
// needs more (a list, a PDF and the info panel side by side). A least width set on the pane
// itself would hide its panes' own, and the splitter would cut them at the window's least
// size. The pane has a vertical box layout or none yet (then it gets one without margins,
// which a VqView takes for its controller's view).
void vqSetMainContentLeastWidth(QWidget *content, int width);
