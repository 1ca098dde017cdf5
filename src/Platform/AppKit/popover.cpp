/*
 * Shows a popup frame beside an anchor rectangle and reports when it goes away. showRelativeTo()
 * sizes the frame and asks placement() for the position and edge. hideEvent() emits didClose() for
 * ordinary hides; during runSteppingAside() it stays silent, closeEvent() notes a close, and
 * runSteppingAside() then either reports that close or shows the frame again.
 */
#include "Platform/AppKit/popover.h"

#include <QScreen>
#include <QVBoxLayout>

namespace platform {

Popover::Popover(QWidget *parent) : QFrame(parent, Qt::Popup)
{
    setFrameShape(QFrame::StyledPanel);
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
}

void Popover::setContentWidget(QWidget *content)
{
    // The former content is only hidden, not deleted.
    if (m_content)
        m_content->hide();
    m_content = content;
    if (content)
        layout()->addWidget(content);
}

// Example: a 200 x 100 panel preferred below a 20 x 10 anchor at (100, 100) goes to (9, 110). On
// an 800 x 200 screen at (0, 0) it would reach down to 210, so the top edge is tried: (9, 0) fits
// and is taken.
QPoint Popover::placement(const QRect &anchor, QSize size, const QRect &screen, Qt::Edge preferred,
                          Qt::Edge *edge)
{
    const auto at = [&](Qt::Edge side) {
        switch (side) {
        case Qt::TopEdge:
            return QPoint(anchor.center().x() - size.width() / 2, anchor.top() - size.height());
        case Qt::LeftEdge:
            return QPoint(anchor.left() - size.width(), anchor.center().y() - size.height() / 2);
        case Qt::RightEdge:
            return QPoint(anchor.right() + 1, anchor.center().y() - size.height() / 2);
        case Qt::BottomEdge:
        default:
            return QPoint(anchor.center().x() - size.width() / 2, anchor.bottom() + 1);
        }
    };
    const auto opposite = [](Qt::Edge side) {
        switch (side) {
        case Qt::TopEdge:
            return Qt::BottomEdge;
        case Qt::BottomEdge:
            return Qt::TopEdge;
        case Qt::LeftEdge:
            return Qt::RightEdge;
        default:
            return Qt::LeftEdge;
        }
    };
    Qt::Edge side = preferred;
    QPoint origin = at(side);
    if (screen.isValid() && !screen.contains(QRect(origin, size))) {
        const QPoint other = at(opposite(side));
        if (screen.contains(QRect(other, size))) {
            side = opposite(side);
            origin = other;
        }
    }
    if (screen.isValid()) {
        // Slide along the edge to stay on the screen.
        origin.setX(std::clamp(origin.x(), screen.left(),
                               std::max(screen.left(), screen.right() - size.width() + 1)));
        // The inner max() keeps the bounds in order when the panel is taller than the screen; its
        // top then stays visible.
        origin.setY(std::clamp(origin.y(), screen.top(),
                               std::max(screen.top(), screen.bottom() - size.height() + 1)));
    }
    if (edge)
        *edge = side;
    return origin;
}

void Popover::showRelativeTo(const QRect &rect, QWidget *of, Qt::Edge preferredEdge)
{
    // Needed before size() is read for the placement.
    adjustSize();
    const QRect anchor(of->mapToGlobal(rect.topLeft()), rect.size());
    const QScreen *screen = of->screen();
    move(placement(anchor, size(), screen ? screen->availableGeometry() : QRect(), preferredEdge,
                   &m_edge));
    show();
}

void Popover::runSteppingAside(const std::function<void()> &block)
{
    if (m_steppingAside || !isVisible()) {
        block();
        return;
    }
    const QPoint at = pos();
    m_steppingAside = true;
    m_closedAside = false;
    hide();
    // The block may destroy the panel; no member is touched after that.
    const QPointer<Popover> self(this);
    block();
    if (!self)
        return;
    m_steppingAside = false;
    if (m_closedAside) {
        Q_EMIT didClose();
        return;
    }
    move(at);
    show();
}

void Popover::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    if (!m_steppingAside)
        Q_EMIT didClose();
}

void Popover::closeEvent(QCloseEvent *event)
{
    // The panel is already hidden then, so no hideEvent() would report this close.
    if (m_steppingAside)
        m_closedAside = true;
    QFrame::closeEvent(event);
}

} // namespace platform
