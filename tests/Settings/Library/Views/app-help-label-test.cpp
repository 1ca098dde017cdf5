/*
 * Drives the help links beside settings controls with synthetic enter and leave events and real
 * clicks, then checks colours, symbol opacity and the addresses that were opened. AppHelpLabel
 * pairs a link with a control, AppHelpSection puts one in a header, and AppHelpLink is the part
 * that reacts. Each test first sends a leave event, because the true pointer may already be over
 * the new window. The recorder is set up before the clicks and read after them.
 */
#include "Settings/Library/Views/app-help-label.h"
#include "Settings/Library/Views/app-help-link.h"
#include "Settings/Library/Views/app-help-section.h"
#include "support/look-scope.h"
#include "support/url-recorder.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(AppHelpLabel, HoverHighlightsTheLinkAndAClickOpensItsHelpTopic)
{
    UrlRecorder recorder;
    auto *content = new QLineEdit;
    AppHelpLabel row(QStringLiteral("Banking"), QStringLiteral("setbanking"), content);
    row.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    // The topic passed to the constructor ends up as the fragment of the address.
    EXPECT_TRUE(row.url().toString().endsWith(QStringLiteral("/help#setbanking")));
    EXPECT_EQ(row.content(), content);

    const QColor primary = row.palette().color(QPalette::WindowText);
    const QColor accent = row.palette().color(QPalette::Highlight);
    // The label is only the text; its parent is the widget that takes hover events and clicks.
    QWidget *link = row.linkLabel()->parentWidget();
    // Where the pointer is when the row appears is the platform's business: start outside.
    QEvent away(QEvent::Leave);
    QApplication::sendEvent(link, &away);
    EXPECT_FALSE(row.isHovering());
    EXPECT_DOUBLE_EQ(row.symbolOpacity(), 0.6);
    EXPECT_EQ(row.linkLabel()->palette().color(QPalette::WindowText), primary);

    // sendEvent delivers at once, so the checks can follow without waiting and no pointer has to
    // move.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(link, &enter);
    EXPECT_TRUE(row.isHovering());
    EXPECT_DOUBLE_EQ(row.symbolOpacity(), 1.0);
    EXPECT_EQ(row.linkLabel()->palette().color(QPalette::WindowText), accent);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(link, &leave);
    EXPECT_DOUBLE_EQ(row.symbolOpacity(), 0.6);
    EXPECT_EQ(row.linkLabel()->palette().color(QPalette::WindowText), primary);

    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_EQ(recorder.opened, QList<QUrl> {row.url()});
    // The control beside the label is no link.
    QTest::mouseClick(content, Qt::LeftButton);
    // Still one address: the click on the control has added nothing.
    EXPECT_EQ(recorder.opened.size(), 1);
}

TEST(AppHelpLabel, TheRestingSymbolReadsLikeTextInBothLooks)
{
    for (const bool dark : {false, true}) {
        // Comes before the link, so the link is created in this look and is destroyed before the
        // look is.
        const LookScope look(dark);
        AppHelpLink link(QStringLiteral("Banking"), QUrl(QStringLiteral("https://example.org")),
                         {});
        link.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&link));
        QEvent away(QEvent::Leave);
        QApplication::sendEvent(&link, &away);
        // The symbol is found as the direct child that is not a QLabel. If there were several, the
        // last one would be taken.
        QWidget *symbol = nullptr;
        for (QWidget *child : link.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (!qobject_cast<QLabel *>(child))
                symbol = child;
        ASSERT_TRUE(symbol);
        const QImage picture = renderedInWindow(symbol);
        // The background must be the commonest colour in the picture, so that the contrast below
        // is that of the symbol against the window.
        EXPECT_EQ(dominantColor(picture), link.palette().color(QPalette::Window));
        // Measured with the pointer outside, where the symbol is at its faintest.
        EXPECT_GE(renderedContrast(picture), 4.5) << (dark ? "dark" : "light");
    }
}

TEST(AppHelpSection, AHeaderWithoutTopicNeverHighlightsYetOpensItsAddress)
{
    UrlRecorder recorder;
    const QUrl page(QStringLiteral("https://example.org/help"));
    struct Case
    {
        bool hasSection;
        bool highlightsOnHover;
        double opacityWhileInside;
    };
    // With a topic the header behaves like a link, with the symbol at full opacity while the
    // pointer is inside. Without one it reports no hovering and its symbol stays invisible.
    for (const Case c : {Case {true, true, 1.0}, Case {false, false, 0.0}}) {
        AppHelpSection section(QStringLiteral("Folders"), page, new QLineEdit, c.hasSection);
        section.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&section));
        AppHelpLink *header = section.header();
        EXPECT_EQ(header->textLabel()->font().weight(), QFont::DemiBold);
        QEvent away(QEvent::Leave); // start outside, wherever the pointer was
        QApplication::sendEvent(header, &away);
        // Read after the leave event; with the pointer inside, this could already be the highlight
        // colour.
        const QColor primary = header->textLabel()->palette().color(QPalette::WindowText);

        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(header, &enter);
        EXPECT_EQ(header->isHovering(), c.highlightsOnHover) << c.hasSection;
        EXPECT_DOUBLE_EQ(header->symbolOpacity(), c.opacityWhileInside);
        // Compares two truth values: the colour has to differ from the resting one exactly when
        // the case highlights.
        EXPECT_EQ(header->textLabel()->palette().color(QPalette::WindowText) != primary,
                  c.highlightsOnHover);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(header, &leave);
        EXPECT_EQ(header->textLabel()->palette().color(QPalette::WindowText), primary);

        QTest::mouseClick(header, Qt::LeftButton);
    }
    // The recorder outlives the loop and holds one entry for each round, so the header without a
    // topic opened its page too.
    EXPECT_EQ(recorder.opened, (QList<QUrl> {page, page}));
}

} // namespace
