/*
 * Answers where a column lies within its row and paints the row's background, both in the row's
 * own coordinates, so the page margin plays no part.
 */
#include "Export/sf-print-row-view.h"

#include <QPainter>

QRectF SFPrintRowView::rectForColumnIdentifier(const QString &identifier) const
{
    for (auto it = columns.crbegin(); it != columns.crend(); ++it) {
        if (it->identifier == identifier)
            return QRectF(it->x, 0, it->width, frame.height());
    }
    return QRectF();
}

void SFPrintRowView::drawSelf(QPainter &painter) const
{
    if (backgroundColor)
        painter.fillRect(sfIntegralRect(bounds()), *backgroundColor);
}
