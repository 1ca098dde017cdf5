#pragma once

#include "Libs/UI/Views/vq-view.h"

// The filter bar: the visible children from left to right, each 6 points after the one
// before, so a hidden button leaves no gap. A control that does not fit on the row starts the
// next one and the bar grows by a row, so every title stays whole at any width the list pane
// allows; only a control wider than the whole bar narrows (its title elides). Main thread
// only.
class QKFilterView : public VqView
{
    Q_OBJECT
public:
    using VqView::VqView;

    static constexpr int rowHeight = 28;
    static constexpr int spacing = 6;

    virtual void updateLayout();
    // The width that holds every visible control whole on one row.
    int singleRowWidth() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
};
