#pragma once

#include "Export/sf-print-view.h"

#include <QColor>

// A drawn rectangle outline: the report's thin separators between rows.
class SFPrintFrameView : public SFPrintView
{
public:
    QColor frameColor = Qt::black;
    double lineWidth = 1.0;

protected:
    // The bounds made integral outwards, inset by half the line width, stroked.
    void drawSelf(QPainter &painter) const override;
};
