#include "Settings/Library/Views/app-help-label.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Takes the web addresses the label opens instead of the browser.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};

TEST(AppHelpLabel, HoverHighlightsTheLinkAndAClickOpensItsHelpTopic)
{
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
    auto *content = new QLineEdit;
    AppHelpLabel row(QStringLiteral("Banking"), QStringLiteral("setbanking"), content);
    row.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    EXPECT_TRUE(row.url().toString().endsWith(QStringLiteral("/help#setbanking")));
    EXPECT_EQ(row.content(), content);

    const QColor primary = row.palette().color(QPalette::WindowText);
    const QColor accent = row.palette().color(QPalette::Highlight);
    QWidget *link = row.linkLabel()->parentWidget();
    // Where the pointer is when the row appears is the platform's business: start outside.
    QEvent away(QEvent::Leave);
    QApplication::sendEvent(link, &away);
    EXPECT_FALSE(row.isHovering());
    EXPECT_DOUBLE_EQ(row.symbolOpacity(), 0.25);
    EXPECT_EQ(row.linkLabel()->palette().color(QPalette::WindowText), primary);

    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(link, &enter);
    EXPECT_TRUE(row.isHovering());
    EXPECT_DOUBLE_EQ(row.symbolOpacity(), 1.0);
    EXPECT_EQ(row.linkLabel()->palette().color(QPalette::WindowText), accent);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(link, &leave);
    EXPECT_DOUBLE_EQ(row.symbolOpacity(), 0.25);
    EXPECT_EQ(row.linkLabel()->palette().color(QPalette::WindowText), primary);

    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_EQ(recorder.opened, QList<QUrl> {row.url()});
    // The control beside the label is no link.
    QTest::mouseClick(content, Qt::LeftButton);
    EXPECT_EQ(recorder.opened.size(), 1);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

} // namespace

#include "app-help-label-test.moc"
