/*
 * Collapses and restores the second pane of a split view. m_collapsed is the state that layout and
 * controls follow: toggleCollapse() sets it directly, while drags and resizes derive it from the
 * pane sizes.
 */
#include "Libs/UI/Views/qk-split-view-collapsable.h"

#include <algorithm>

QKSplitViewCollapsable::QKSplitViewCollapsable(Qt::Orientation orientation, QWidget *parent)
    : QKSplitView(orientation, parent)
{
    // The base class connected its own handler first, so the limits are already applied when the
    // state is read here.
    connect(this, &QSplitter::splitterMoved, this, [this] {
        updateCollapsedState();
        updateToggleControls();
    });
}

void QKSplitViewCollapsable::setToggleButton(QAbstractButton *button)
{
    if (m_toggleButton)
        disconnect(m_toggleButton, nullptr, this, nullptr);
    m_toggleButton = button;
    if (button) {
        button->setCheckable(true);
        connect(button, &QAbstractButton::clicked, this, [this] { toggleCollapse(); });
    }
    updateToggleControls();
}

void QKSplitViewCollapsable::setToggleGroupView(QWidget *view)
{
    m_toggleGroupView = view;
    updateToggleControls();
}

void QKSplitViewCollapsable::updateSplitview()
{
    // The base version is skipped while collapsed, because a minimum for the second pane would
    // open it again.
    if (count() >= 2 && m_collapsed) {
        const int total = sizes().value(0) + sizes().value(1);
        if (sizes().value(1) != 0)
            setSizes({total, 0});
        return;
    }
    QKSplitView::updateSplitview();
}

void QKSplitViewCollapsable::resizeEvent(QResizeEvent *event)
{
    QKSplitView::resizeEvent(event);
    updateCollapsedState();
    updateToggleControls();
}

void QKSplitViewCollapsable::updateCollapsedState()
{
    if (count() < 2)
        return;
    // isHidden() is true just for a pane hidden itself, so hiding the whole window does not count
    // as a collapse.
    const bool collapsed = sizes().value(1) == 0 || widget(1)->isHidden();
    if (collapsed == m_collapsed)
        return;
    m_collapsed = collapsed;
    Q_EMIT isCollapsedChanged(collapsed);
}

void QKSplitViewCollapsable::updateToggleControls()
{
    // A click has already flipped the checkable button; this puts it back in line with the real
    // state. setChecked() emits no clicked signal, so toggleCollapse() is not entered again.
    if (m_toggleButton)
        m_toggleButton->setChecked(m_collapsed);
    if (m_toggleGroupView)
        m_toggleGroupView->setVisible(m_collapsed);
}

void QKSplitViewCollapsable::toggleCollapse()
{
    if (count() < 2)
        return;
    // The room for both panes beside the divider, whether the second one shows or not.
    const int total = int(extent()) - handleWidth();
    if (m_collapsed) {
        const double target = total - minRight();
        if (m_lastDividerPosition < 1)
            m_lastDividerPosition = target;
        // With an extent of 801, a 1 pixel divider and minRight() 200, target is 600: a remembered
        // 500 is used as it is, 700 is cut to 600.
        const int first = int(std::min(target, m_lastDividerPosition));
        // Cleared before the layout calls, since updateSplitview() holds the second pane at 0
        // while it is set.
        m_collapsed = false;
        widget(1)->show();
        setSizes({first, total - first});
        QKSplitView::updateSplitview();
        Q_EMIT isCollapsedChanged(false);
    } else {
        // Must be read before setSizes() moves the divider.
        m_lastDividerPosition = sizes().value(0);
        // The base constructor made the panes non-collapsible; without this Qt would raise the
        // requested 0 to the pane's minimum size.
        setCollapsible(1, true);
        m_collapsed = true;
        setSizes({total, 0});
        // A collapsed pane takes neither room nor the keyboard focus.
        widget(1)->hide();
        Q_EMIT isCollapsedChanged(true);
    }
    updateToggleControls();
}
