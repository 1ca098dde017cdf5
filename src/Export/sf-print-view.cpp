#include "Export/sf-print-view.h"

#include <QPainter>
#include <cmath>

SFPrintView::~SFPrintView() = default;

void SFPrintView::draw(QPainter &painter) const
{
    // Moved there and back rather than saved and restored: a report draws many thousand views,
    // and each view sets the pen and font it draws with.
    const QPointF origin = frame.topLeft();
    painter.translate(origin);
    drawSelf(painter);
    for (const auto &view : m_subviews)
        view->draw(painter);
    painter.translate(-origin);
}

QRectF sfIntegralRect(const QRectF &rect)
{
    const double left = std::floor(rect.left());
    const double top = std::floor(rect.top());
    return QRectF(left, top, std::ceil(rect.right()) - left, std::ceil(rect.bottom()) - top);
}
