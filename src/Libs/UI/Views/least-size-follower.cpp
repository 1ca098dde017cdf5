#include "Libs/UI/Views/least-size-follower.h"

#include <QEvent>
#include <QLayout>
#include <QWidget>

LeastSizeFollower::LeastSizeFollower(QWidget *window, QSize floor)
    : QObject(window), m_window(window), m_floor(floor)
{
    window->installEventFilter(this);
    update();
}

void LeastSizeFollower::update()
{
    if (!m_window)
        return;
    const QLayout *layout = m_window->layout();
    m_window->setMinimumSize(layout ? m_floor.expandedTo(layout->totalMinimumSize()) : m_floor);
}

bool LeastSizeFollower::eventFilter(QObject *watched, QEvent *event)
{
    // A change of any pane's least size reaches the window as a layout request.
    if (watched == m_window && event->type() == QEvent::LayoutRequest)
        update();
    return QObject::eventFilter(watched, event);
}
