// The screenshot program's fit check on item views: a visible row whose text is elided or cut
// is named, a row that fits, wraps within its height or lies outside the viewport is not; the
// same for header sections and for the texts that widgets and delegates paint themselves.
#include "Libs/UI/Views/painted-text.h"
#include "support/fit-check.h"

#include <QHeaderView>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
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

// A header over one column of `width` titled `title`.
QTableWidget *titled(QWidget &window, const QString &title, int width)
{
    QTableWidget *view = table(window, 1, width);
    view->setHorizontalHeaderLabels({title});
    return view;
}

// A card that paints its total in a room of its own, as a summary card does.
class Card : public QWidget, public PaintedTextWidget
{
public:
    Card(const QString &text, QRect room, bool wraps, QWidget *parent)
        : QWidget(parent), m_text {text, room, font(), wraps}
    {
        setFixedSize(220, 60);
    }
    QList<PaintedText> paintedTexts() const override { return {m_text}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.drawText(m_text.room, m_text.wraps ? Qt::TextWordWrap : 0, m_text.text);
    }

private:
    PaintedText m_text;
};

// Paints each row's text as a badge of 30 points at the row's right edge.
class BadgeDelegate : public QStyledItemDelegate, public PaintedTextDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QList<PaintedText> paintedTexts(const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const override
    {
        const QRect badge(option.rect.right() - 30, option.rect.top(), 30, option.rect.height());
        return {{index.data().toString(), badge, option.font}};
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const PaintedText badge = paintedTexts(option, index).at(0);
        painter->drawText(badge.room, Qt::AlignRight, badge.text);
    }
};

QListWidget *badges(QWidget &window, const QStringList &rows)
{
    QListWidget *view = list(window, rows, false);
    view->setItemDelegate(new BadgeDelegate(view));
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
    {"a header section narrower than its title",
     [](QWidget &w) { return titled(w, QStringLiteral("Amount in EUR"), 40); },
     {QStringLiteral("Amount in EUR")}},
    {"a header section as wide as its title needs",
     [](QWidget &w) { return titled(w, QStringLiteral("Amount"), 120); },
     {}},
    // The second section starts near the view's right edge and nothing scrolls to it.
    {"a header section the view's edge cuts",
     [](QWidget &w) {
         auto *view = new QTableWidget(0, 2, &w);
         view->setHorizontalHeaderLabels({QString(), QStringLiteral("Amount in EUR")});
         view->horizontalHeader()->setStretchLastSection(false);
         view->setColumnWidth(0, 200);
         view->setColumnWidth(1, 200);
         view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
         return view;
     },
     {QStringLiteral("Amount in EUR")}},
    {"a card's painted total wider than its room",
     [](QWidget &w) {
         return new Card(QStringLiteral("€1,260,835.07"), QRect(8, 8, 40, 20), false, &w);
     },
     {QStringLiteral("€1,260,835.07")}},
    {"a card's painted total within its room",
     [](QWidget &w) { return new Card(QStringLiteral("€0.07"), QRect(8, 8, 200, 20), false, &w); },
     {}},
    {"a card's wrapping text taller than its room",
     [](QWidget &w) { return new Card(longText, QRect(8, 8, 200, 20), true, &w); },
     {longText.left(40)}},
    {"a card's wrapping text below the card's bottom edge",
     [](QWidget &w) { return new Card(QStringLiteral("Total"), QRect(8, 50, 200, 20), true, &w); },
     {QStringLiteral("Total")}},
    {"a delegate's badge too narrow for its count",
     [](QWidget &w) {
         return badges(w, {QStringLiteral("7"), QStringLiteral("1,158,204")});
     },
     {QStringLiteral("1,158,204")}},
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
