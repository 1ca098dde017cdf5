#pragma once

#include <QSplitter>

// A two-pane split view whose pane limits come from a layout: "minleft"/"mintop",
// "maxleft"/"maxtop", "minright"/"minbottom", "maxright"/"maxbottom" and "fixRight"/
// "fixBottom" (0 or missing: not set). A limit not set follows from the other pane's
// opposite one (maxLeft = extent − minRight) and is never below 0; where a pane's minimum
// exceeds its maximum the minimum wins. With fixRight the second pane keeps its size when
// the view resizes, else the first does. The divider is 1 pixel thick. Main thread only.
class QKSplitView : public QSplitter
{
    Q_OBJECT
public:
    explicit QKSplitView(Qt::Orientation orientation = Qt::Horizontal, QWidget *parent = nullptr);

    // After a layout has been loaded: the limits from its dynamic properties; checks that
    // there are exactly two panes.
    void awakeFromLayout();
    // False for a key outside the table.
    bool setValueForKey(const QString &key, const QVariant &value);

    double minLeft() const;
    double minRight() const;
    double maxLeft() const;
    double maxRight() const;
    bool fixRight() const { return m_fixRight; }

    void setMinLeft(double value);
    void setMinRight(double value);
    void setMaxLeft(double value);
    void setMaxRight(double value);
    void setFixRight(bool fix);

    // Moves the divider as a drag would, within the limits.
    void moveDivider(int position);
    // The first pane's width (height in a vertical split).
    int firstPaneExtent() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void childEvent(QChildEvent *event) override;
    double extent() const;
    // Lays the panes out within the limits.
    virtual void updateSplitview();
    bool checkTwoPanes() const;

private:
    void applyLimits();

    double m_minLeft = 0;
    double m_minRight = 0;
    double m_maxLeft = 0;
    double m_maxRight = 0;
    bool m_fixRight = false;
};
