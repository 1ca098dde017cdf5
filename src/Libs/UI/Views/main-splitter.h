#pragma once

class QSplitter;
class QWidget;

// The library window's split between the source list and the content, for both layouts of the
// window: horizontal, named "mainSplit", panes that never collapse, and a one-point divider
// drawn as a line between them. The caller adds the panes and sets their sizes.
QSplitter *vqMakeMainSplitter(QWidget *parent);
