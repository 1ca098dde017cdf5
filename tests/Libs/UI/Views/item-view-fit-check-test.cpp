// The screenshot program's fit check on item views: a visible row whose text is elided or cut
// is named, a row that fits, wraps within its height or lies outside the viewport is not.
#include "support/fit-check.h"

#include <QHeaderView>
#include <QListWidget>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QString longText
    = QStringLiteral("A supplier name far too long for a narrow column of this list");

struct Case
{
    const char *what;
    std::function<QWidget *(QWidget &window)> make;
    QStringList named; // texts (their first 40 characters) the check names
};

QListWidget *list(QWidget &window, const QStringList &rows, bool wraps)
{
    auto *view = new QListWidget(&window);
    view->setWordWrap(wraps);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->addItems(rows);
    return view;
}

QTableWidget *table(QWidget &window, int rows, int columnWidth)
{
    auto *view = new QTableWidget(rows, 1, &window);
    view->setWordWrap(false);
    view->horizontalHeader()->setStretchLastSection(false);
    view->setColumnWidth(0, columnWidth);
    for (int row = 0; row < rows; ++row)
        view->setItem(row, 0,
                      new QTableWidgetItem(row == 0
                                               ? QStringLiteral("Short")
                                               : QStringLiteral("Row %1 ").arg(row) + longText));
    return view;
}

const Case cases[] = {
    {"a short row fits",
     [](QWidget &w) { return list(w, {QStringLiteral("Receipt")}, false); },
     {}},
    {"a long row is elided",
     [](QWidget &w) {
         return list(w, {QStringLiteral("Receipt"), longText}, false);
     },
     {longText.left(40)}},
    {"a long row wraps within its height",
     [](QWidget &w) { return list(w, {longText}, true); },
     {}},
    {"a column narrower than its cells",
     [](QWidget &w) { return table(w, 2, 90); },
     {QStringLiteral("Row 1 ") + longText.left(34)}},
    // Wide enough for every cell, but the view's edge cuts the column and nothing scrolls.
    {"a column running past the view's edge",
     [](QWidget &w) {
         QTableWidget *view = table(w, 2, 900);
         view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
         return view;
     },
     {QStringLiteral("Row 1 ") + longText.left(34)}},
    // The same with a scroll bar to reach the rest: no fault.
    {"a column the view scrolls to", [](QWidget &w) { return table(w, 2, 900); }, {}},
    // A row half under the bottom edge is scrolled, not cut.
    {"rows running past the bottom",
     [](QWidget &w) {
         QStringList rows;
         for (int n = 0; n < 40; ++n)
             rows.append(QStringLiteral("Receipt %1").arg(n));
         return list(w, rows, false);
     },
     {}},
};

TEST(ItemViewFitCheck, NamesTheVisibleRowsWhoseTextIsCut)
{
    for (const Case &c : cases) {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(c.make(window));
        window.resize(260, 200);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents(); // the views' deferred layouts and scroll bars
        const QStringList problems = fitcheck::cutOffWidgets(&window);
        QStringList named;
        for (const QString &problem : problems) {
            const qsizetype open = problem.indexOf(u'"');
            named.append(problem.mid(open + 1, problem.indexOf(u'"', open + 1) - open - 1));
        }
        EXPECT_EQ(named, c.named) << c.what << ": " << problems.join(u'\n').toStdString();
    }
}

TEST(ItemViewFitCheck, RowsBelowTheViewportAreNotLookedAt)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    QTableWidget *view = table(window, 200, 90);
    // Only the short first row shows.
    layout->addWidget(view);
    window.resize(260, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    view->setFixedHeight(view->horizontalHeader()->height() + view->rowHeight(0)
                         + 2 * view->frameWidth());
    layout->activate();
    EXPECT_EQ(fitcheck::cutOffWidgets(&window), QStringList());
    // Scrolled down, the long rows show and are named.
    view->scrollToBottom();
    EXPECT_FALSE(fitcheck::cutOffWidgets(&window).isEmpty());
}

} // namespace
