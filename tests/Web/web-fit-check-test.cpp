// The screenshot program's fit check in a web view: an element that clips its text, a field
// too narrow for its value and a page wider than its view are named; text that fits, wraps or
// scrolls inside its own box is not.
#include "support/fit-check.h"

#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <gtest/gtest.h>

namespace {

struct Case
{
    const char *what;
    const char *body;
    QStringList named; // the elements the check names, as tag.class
};

const QString longText
    = QStringLiteral("A supplier name far too long for the narrow card of this page");

const Case cases[] = {
    {"text that fits", "<p class=fits>Total</p>", {}},
    {"a card clipping its total",
     "<div class=card style='width:60px;overflow:hidden;white-space:nowrap'>€1,260,835.07</div>",
     {QStringLiteral("div.card")}},
    {"a title cut with an ellipsis",
     "<h2 class=title style='width:80px;overflow:hidden;white-space:nowrap;"
     "text-overflow:ellipsis'>%1</h2>",
     {QStringLiteral("h2.title")}},
    {"lines cut by a fixed height",
     "<p class=lines style='width:120px;height:18px;overflow:hidden'>%1</p>",
     {QStringLiteral("p.lines")}},
    {"text that wraps within its box", "<p class=wraps style='width:120px'>%1</p>", {}},
    // A box that scrolls shows the rest on demand.
    {"a box that scrolls",
     "<div class=scrolls style='width:80px;overflow:auto;white-space:nowrap'>%1</div>",
     {}},
    {"a field narrower than its value",
     "<input class=field style='width:60px' value='%1'>",
     {QStringLiteral("input.field")}},
    {"a page wider than its view",
     "<div class=wide style='width:3000px'>Total</div>",
     {QStringLiteral("the page")}},
};

QStringList namedElements(const QStringList &problems)
{
    static const QRegularExpression element(QStringLiteral(" element (.+) needs "));
    QStringList named;
    for (const QString &problem : problems) {
        const QRegularExpressionMatch match = element.match(problem);
        named.append(match.hasMatch() ? match.captured(1) : problem);
    }
    return named;
}

} // namespace

TEST(WebHost, FitCheckNamesTheElementsAPageCuts)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *view = new QWebEngineView(&window);
    layout->addWidget(view);
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const Case &c : cases) {
        bool loaded = false;
        const auto connection
            = QObject::connect(view, &QWebEngineView::loadFinished, [&](bool ok) { loaded = ok; });
        view->setHtml(
            QStringLiteral("<!doctype html><html><body style='margin:8px'>%1</body></html>")
                .arg(QString::fromUtf8(c.body).replace(QStringLiteral("%1"), longText)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return loaded; }, 20000)) << c.what;
        QObject::disconnect(connection);
        const QStringList problems = fitcheck::cutOffWidgets(&window);
        EXPECT_EQ(namedElements(problems), c.named)
            << c.what << ": " << problems.join(u'\n').toStdString();
    }
}
