#include "Export/sf-print-cell-view.h"

#include <QImage>
#include <QPainter>
#include <QTextLayout>

namespace {

// Text is measured and laid out at 72 dots per inch, so that one device unit is one point,
// on the preview's screen and on paper alike.
QPaintDevice *pointDevice()
{
    static QImage *device = [] {
        auto *image = new QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        const int dotsPerMeter = qRound(72 / 0.0254);
        image->setDotsPerMeterX(dotsPerMeter);
        image->setDotsPerMeterY(dotsPerMeter);
        return image;
    }();
    return device;
}

// Lays the text out into `width`; answers the height of its lines.
double layOut(QTextLayout &layout, const SFPrintText &text, double width)
{
    QTextOption option(text.alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

} // namespace

double SFPrintText::heightForWidth(double width) const
{
    QTextLayout layout(text, font, pointDevice());
    const double empty = QFontMetricsF(font, pointDevice()).height();
    return std::max(layOut(layout, *this, width), empty);
}

void SFPrintText::draw(QPainter &painter, const QRectF &rect) const
{
    QTextLayout layout(text, font, pointDevice());
    layOut(layout, *this, rect.width());
    painter.setPen(color);
    layout.draw(&painter, rect.topLeft());
}

std::shared_ptr<SFPrintCellView> SFPrintCellView::cellViewWithFrame(const QRectF &frame,
                                                                    const QString &string,
                                                                    const QFont &font,
                                                                    Qt::Alignment alignment)
{
    auto cell = std::make_shared<SFPrintCellView>();
    cell->frame = frame;
    cell->attributedString = SFPrintText {string, font, alignment};
    return cell;
}

void SFPrintCellView::drawSelf(QPainter &painter) const
{
    attributedString.draw(painter, bounds().translated(0, -1));
}
