// A window's least size follows its panes: never below its floor, never below what the panes
// beside each other need, and it comes back down when a pane goes away.
#include "Libs/UI/Views/least-size-follower.h"

#include <QApplication>
#include <QMainWindow>
#include <QSplitter>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

QWidget *pane(QSplitter *splitter, int leastWidth)
{
    auto *widget = new QWidget(splitter);
    widget->setMinimumWidth(leastWidth);
    splitter->addWidget(widget);
    return widget;
}

TEST(LeastSizeFollower, TheWindowStopsWhereItsPanesStopAndNeverBelowItsFloor)
{
    const QSize floor(720, 480);
    QMainWindow window;
    auto *splitter = new QSplitter(Qt::Horizontal);
    splitter->setChildrenCollapsible(false);
    splitter->setHandleWidth(1);
    window.setCentralWidget(splitter);
    pane(splitter, 180);
    new LeastSizeFollower(&window, floor);
    window.resize(floor);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.minimumSize(), floor) << "one narrow pane: the floor";

    // Panes that need more than the floor, shown while the window is at its floor.
    QWidget *list = pane(splitter, 240);
    QWidget *detail = pane(splitter, 540);
    list->show();
    detail->show();
    QApplication::processEvents();
    QApplication::processEvents();
    const int needed = 180 + 240 + 540 + 2;
    EXPECT_EQ(window.minimumWidth(), needed);
    EXPECT_EQ(window.minimumHeight(), floor.height());
    EXPECT_GE(window.width(), needed) << "the window grows to what its panes need";
    for (int n = 0; n < splitter->count(); ++n)
        EXPECT_GE(splitter->sizes().value(n), splitter->widget(n)->minimumWidth()) << n;

    // The wide pane goes: the floor holds again.
    delete detail;
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(window.minimumSize(), floor);
}

TEST(LeastSizeFollower, AWidgetWithoutLayoutKeepsTheFloor)
{
    QWidget window;
    new LeastSizeFollower(&window, QSize(300, 200));
    EXPECT_EQ(window.minimumSize(), QSize(300, 200));
}

} // namespace
