/*
 * Keeps two panes within their limits. Limits arrive from layout keys or setters, and each change,
 * drag, resize or change of children ends in updateSplitview(), which corrects the sizes. That
 * method is virtual, so a subclass can replace the final layout step for all these paths. Limits
 * are stored raw, with 0 for not set, and the getters work out the effective values from the
 * current extent.
 */
#include "Libs/UI/Views/qk-split-view.h"

#include "Libs/UI/layout-key-table.h"
#include "Platform/Foundation/qeb-log.h"

#include <QChildEvent>
#include <algorithm>

namespace {
const LayoutKeyTable<QKSplitView> &splitKeys()
{
    // The two names in a row serve the two orientations: "top" and "left" both mean the first
    // pane, "bottom" and "right" the second.
    static const LayoutKeyTable<QKSplitView> keys {
        {{QStringLiteral("mintop"), QStringLiteral("minleft")},
         [](QKSplitView &view, const QVariant &value) { view.setMinLeft(value.toDouble()); }},
        {{QStringLiteral("maxtop"), QStringLiteral("maxleft")},
         [](QKSplitView &view, const QVariant &value) { view.setMaxLeft(value.toDouble()); }},
        {{QStringLiteral("minbottom"), QStringLiteral("minright")},
         [](QKSplitView &view, const QVariant &value) { view.setMinRight(value.toDouble()); }},
        {{QStringLiteral("maxbottom"), QStringLiteral("maxright")},
         [](QKSplitView &view, const QVariant &value) { view.setMaxRight(value.toDouble()); }},
        {{QStringLiteral("fixBottom"), QStringLiteral("fixRight")},
         [](QKSplitView &view, const QVariant &value) { view.setFixRight(value.toBool()); }},
    };
    return keys;
}
} // namespace

QKSplitView::QKSplitView(Qt::Orientation orientation, QWidget *parent)
    : QSplitter(orientation, parent)
{
    setHandleWidth(1);
    // Otherwise a drag could shrink a pane past its minimum size down to nothing.
    setChildrenCollapsible(false);
    connect(this, &QSplitter::splitterMoved, this, [this] { updateSplitview(); });
}

void QKSplitView::awakeFromLayout()
{
    splitKeys().applyProperties(*this, *this);
    // Comes last because the setters called for the properties cope with fewer than two panes
    // themselves.
    checkTwoPanes();
}

bool QKSplitView::checkTwoPanes() const
{
    return QEB_ASSERT(count() == 2,
                      QStringLiteral("We need exactly 2 subviews, not more not less"));
}

bool QKSplitView::setValueForKey(const QString &key, const QVariant &value)
{
    return splitKeys().apply(*this, key, value);
}

double QKSplitView::extent() const
{
    return orientation() == Qt::Horizontal ? width() : height();
}

// A limit not set follows from the other pane's opposite limit; with that one not set either,
// a minimum is 0 and a maximum the whole extent (not the reverse, which would pin the panes).
double QKSplitView::minLeft() const
{
    // A negative limit counts as set and gives 0.
    if (m_minLeft != 0)
        return std::max(0.0, m_minLeft);
    // With an extent of 800 and a second pane of at most 300, the first needs at least 500.
    return m_maxRight != 0 ? std::max(0.0, extent() - m_maxRight) : 0.0;
}

double QKSplitView::minRight() const
{
    if (m_minRight != 0)
        return std::max(0.0, m_minRight);
    return m_maxLeft != 0 ? std::max(0.0, extent() - m_maxLeft) : 0.0;
}

double QKSplitView::maxLeft() const
{
    if (m_maxLeft != 0)
        return std::max(0.0, m_maxLeft);
    // With an extent of 800 and a minRight of 200 this gives 600; with no minRight it is the whole
    // 800.
    return std::max(0.0, extent() - m_minRight);
}

double QKSplitView::maxRight() const
{
    if (m_maxRight != 0)
        return std::max(0.0, m_maxRight);
    return std::max(0.0, extent() - m_minLeft);
}

void QKSplitView::setMinLeft(double value)
{
    m_minLeft = value;
    applyLimits();
}

void QKSplitView::setMinRight(double value)
{
    m_minRight = value;
    applyLimits();
}

void QKSplitView::setMaxLeft(double value)
{
    m_maxLeft = value;
    applyLimits();
}

void QKSplitView::setMaxRight(double value)
{
    m_maxRight = value;
    applyLimits();
}

void QKSplitView::setFixRight(bool fix)
{
    m_fixRight = fix;
    applyLimits();
}

void QKSplitView::applyLimits()
{
    // Limits may be set before the panes are added; they are only stored then, and childEvent()
    // applies them once the second pane arrives.
    if (count() < 2)
        return;
    updateSplitview();
}

int QKSplitView::firstPaneExtent() const
{
    const QList<int> panes = sizes();
    return panes.isEmpty() ? 0 : panes.first();
}

void QKSplitView::moveDivider(int position)
{
    if (count() < 2)
        return;
    const int total = int(extent()) - handleWidth();
    QList<int> panes {position, total - position};
    setSizes(panes);
    // setSizes() does not emit splitterMoved, so the limits must be applied here explicitly.
    updateSplitview();
}

void QKSplitView::updateSplitview()
{
    if (count() < 2)
        return;
    const QList<int> panes = sizes();
    const int total = panes.at(0) + panes.at(1);
    // Before there is any room to share out, the stored limits just wait for a later resize.
    if (total <= 0)
        return;
    // The upper bound first, then the lower one, so that the minimum wins when they cross.
    double first = std::min<double>(panes.at(0), maxLeft());
    // With limits of 200 and 500, a first pane of 650 becomes 500 and one of 120 becomes 200.
    first = std::max(first, minLeft());
    double second = total - first;
    second = std::min(second, maxRight());
    second = std::max(second, minRight());
    if (first + second > total)
        second = std::max(0.0, total - first);
    // A minimum larger than the room cannot push the second pane below 0: 900 of 800 becomes 800
    // and 0.
    first = std::min<double>(first, total);
    // The second pane gets what the truncated first one leaves, so no pixel is lost: 300.6 of 800
    // gives 300 and 500.
    const QList<int> wanted {int(first), total - int(first)};
    if (wanted != panes)
        setSizes(wanted);
}

void QKSplitView::resizeEvent(QResizeEvent *event)
{
    // Read before the base call, which spreads the change over the panes in its own way.
    const QList<int> before = sizes();
    QSplitter::resizeEvent(event);
    if (count() >= 2 && before.size() >= 2 && before.at(0) + before.at(1) > 0) {
        // One pane keeps its size and the other takes the whole change.
        const int total = int(extent()) - handleWidth();
        // When the view shrinks from 801 to 701 with panes of 500 and 300, total is 700: fixRight
        // gives 400 and 300, otherwise the result is 500 and 200.
        const int first = m_fixRight ? std::max(0, total - before.at(1))
                                     : std::min(before.at(0), std::max(0, total));
        setSizes({first, std::max(0, total - first)});
    }
    // The limits have the last word over the kept size, and those derived from the extent change
    // with each resize.
    updateSplitview();
}

void QKSplitView::childEvent(QChildEvent *event)
{
    // The base call comes first so that count() already includes the added pane or leaves out the
    // removed one.
    QSplitter::childEvent(event);
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildRemoved)
        applyLimits();
}
