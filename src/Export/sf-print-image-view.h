#pragma once

#include "Export/sf-print-view.h"

#include <QImage>

// An image cell: the image set into its bounds with the column's alignment and scaling.
class SFPrintImageView : public SFPrintView
{
public:
    QImage image;
    Qt::Alignment alignment = Qt::AlignCenter;
    Qt::AspectRatioMode scaling = Qt::KeepAspectRatio;

protected:
    void drawSelf(QPainter &painter) const override;
};
