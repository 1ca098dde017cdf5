#pragma once

#include "Libs/UI/Views/qk-split-view.h"

#include <QAbstractButton>
#include <QPointer>

// A split view whose second pane can be collapsed and restored (toggleCollapse(), or the
// toggle button). Restoring returns to the width the first pane had before the collapse, or
// to the extent minus the second pane's minimum when it was never open or that no longer
// fits. The toggle button is checked while collapsed; the toggle group shows only then.
// Main thread only.
class QKSplitViewCollapsable : public QKSplitView
{
    Q_OBJECT
    Q_PROPERTY(bool isCollapsed READ isCollapsed NOTIFY isCollapsedChanged)
public:
    explicit QKSplitViewCollapsable(Qt::Orientation orientation = Qt::Horizontal,
                                    QWidget *parent = nullptr);

    bool isCollapsed() const { return m_collapsed; }
    double lastDividerPosition() const { return m_lastDividerPosition; }
    void setLastDividerPosition(double position) { m_lastDividerPosition = position; }

    QAbstractButton *toggleButton() const { return m_toggleButton; }
    // The button toggles the pane when clicked.
    void setToggleButton(QAbstractButton *button);
    QWidget *toggleGroupView() const { return m_toggleGroupView; }
    void setToggleGroupView(QWidget *view);

    void toggleCollapse();

Q_SIGNALS:
    void isCollapsedChanged(bool collapsed);

protected:
    void updateSplitview() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateCollapsedState();
    void updateToggleControls();

    QPointer<QAbstractButton> m_toggleButton;
    QPointer<QWidget> m_toggleGroupView;
    double m_lastDividerPosition = 0;
    bool m_collapsed = false;
};
