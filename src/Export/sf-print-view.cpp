#include "Export/sf-print-view.h"

#include <QPainter>
#include <cmath>

SFPrintView::~SFPrintView() = default;

void SFPrintView::draw(QPainter &painter) const
{
    painter.save();
    painter.translate(frame.topLeft());
    drawSelf(painter);
    for (const auto &view : m_subviews)
        view->draw(painter);
    painter.restore();
}

QRectF sfIntegralRect(const QRectF &rect)
{
    const double left = std::floor(rect.left());
    const double top = std::floor(rect.top());
    return QRectF(left, top, std::ceil(rect.right()) - left, std::ceil(rect.bottom()) - top);
}
