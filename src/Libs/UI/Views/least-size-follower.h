#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>

class QWidget;

// Keeps a window's least size at the larger of a fixed floor and what its layout needs now,
// so that the window cannot be made so small that a pane is cut: a window whose panes' least
// widths add up to more than the floor (a list, a PDF and the info panel side by side) stops
// there, and grows to it when such panes appear in a narrower window. An explicit least size
// would otherwise win over the layout's. Lives as long as the window, which owns it. Main
// thread.
class LeastSizeFollower : public QObject
{
public:
    LeastSizeFollower(QWidget *window, QSize floor);

    // The window's least size from its layout now (the floor alone without a layout).
    void update();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_window;
    QSize m_floor;
};
