#pragma once

#include "Libs/UI/Views/vq-view.h"

// The filter bar's row: the visible children from left to right, each 6 points after the one
// before, so a hidden button leaves no gap. Main thread only.
class QKFilterView : public VqView
{
    Q_OBJECT
public:
    using VqView::VqView;

    virtual void updateLayout();
};
