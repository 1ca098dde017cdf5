/*
 * Strokes an outline that stays inside the view: a pen paints half its width on either side of its
 * path.
 */
#include "Export/sf-print-frame-view.h"

#include <QPainter>

void SFPrintFrameView::drawSelf(QPainter &painter) const
{
    const double half = lineWidth / 2;
    QPen pen(frameColor, lineWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(sfIntegralRect(bounds()).adjusted(half, half, -half, -half));
}
