#include "Export/sf-print-cell-view.h"

#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <memory>
#include <vector>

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

// The metrics of a font at one point per device unit; a report uses a few fonts for many
// cells. Per thread, as fonts are.
const QFontMetricsF &pointMetrics(const QFont &font)
{
    thread_local std::vector<std::pair<QFont, std::unique_ptr<QFontMetricsF>>> cache;
    for (const auto &[known, metrics] : cache) {
        if (known == font)
            return *metrics;
    }
    cache.emplace_back(font, std::make_unique<QFontMetricsF>(font, pointDevice()));
    return *cache.back().second;
}

// Most cells hold one short line: those are measured and drawn without a text layout. The
// line's advance, or none.
std::optional<double> oneLineAdvance(const QString &text, const QFontMetricsF &metrics,
                                     double width)
{
    if (text.contains(QLatin1Char('\n')) || text.contains(QChar::LineSeparator))
        return std::nullopt;
    const double advance = metrics.horizontalAdvance(text);
    return advance <= width ? std::optional<double>(advance) : std::nullopt;
}

} // namespace

double SFPrintText::heightForWidth(double width) const
{
    const QFontMetricsF &metrics = pointMetrics(font);
    measured = {width, oneLineAdvance(text, metrics, width)};
    if (measured.oneLineAdvance)
        return metrics.height();
    QTextLayout layout(text, font, pointDevice());
    return std::max(layOut(layout, *this, width), metrics.height());
}

void SFPrintText::draw(QPainter &painter, const QRectF &rect) const
{
    painter.setPen(color);
    const QFontMetricsF &metrics = pointMetrics(font);
    const std::optional<double> line = measured.width == rect.width()
        ? measured.oneLineAdvance
        : oneLineAdvance(text, metrics, rect.width());
    if (line) {
        const double advance = *line;
        double x = rect.x();
        if (alignment & Qt::AlignRight)
            x = rect.right() - advance;
        else if (alignment & Qt::AlignHCenter)
            x = rect.x() + (rect.width() - advance) / 2;
        const QPointF baseline(x, rect.y() + metrics.ascent());
        // The painter sets the font for its device's resolution: drawn in points at 72 dpi.
        const double dotsPerPoint = painter.device()->logicalDpiY() / 72.0;
        if (dotsPerPoint == 1) {
            painter.setFont(font);
            painter.drawText(baseline, text);
            return;
        }
        painter.save();
        painter.scale(1 / dotsPerPoint, 1 / dotsPerPoint);
        painter.setFont(font);
        painter.drawText(baseline * dotsPerPoint, text);
        painter.restore();
        return;
    }
    QTextLayout layout(text, font, pointDevice());
    layOut(layout, *this, rect.width());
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
