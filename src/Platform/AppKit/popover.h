#pragma once

#include <QFrame>
#include <QPointer>
#include <functional>

namespace platform {

// A transient panel shown beside a rectangle of a widget, on the preferred edge when the
// screen has room there and on the opposite edge otherwise. A click outside or Escape closes
// it; didClose() follows every close. Main thread only.
class Popover : public QFrame
{
    Q_OBJECT
public:
    explicit Popover(QWidget *parent = nullptr);

    void setContentWidget(QWidget *content);
    QWidget *contentWidget() const { return m_content; }

    // `rect` in `of`'s coordinates.
    void showRelativeTo(const QRect &rect, QWidget *of, Qt::Edge preferredEdge);
    Qt::Edge shownEdge() const { return m_edge; }
    // Runs `block` (a modal alert asked from the panel) while the panel steps aside, since any
    // other window shown over a popup closes it. The panel comes back where it was, unless it
    // was closed meanwhile; didClose() is not emitted for the step aside itself.
    void runSteppingAside(const std::function<void()> &block);
    // Where the panel goes for `rect` (global) within `screen` (global).
    static QPoint placement(const QRect &anchor, QSize size, const QRect &screen,
                            Qt::Edge preferred, Qt::Edge *edge = nullptr);

Q_SIGNALS:
    void didClose();

protected:
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool m_steppingAside = false;
    bool m_closedAside = false;
    QPointer<QWidget> m_content;
    Qt::Edge m_edge = Qt::BottomEdge;
};

} // namespace platform
