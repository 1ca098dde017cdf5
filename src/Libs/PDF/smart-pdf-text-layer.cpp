#include "Libs/LoggingCommon/logger.h"
#include "Libs/PDF/smart-pdf-page.h"
#include "Platform/PDF/pdf-graphics-context.h"

#include <cmath>

namespace {

const QString layerFont = QStringLiteral("Helvetica");

// The debug look of the layer: boxes alternately green and cyan, more opaque item by item,
// under half-transparent red text.
struct DebugLook
{
    bool toggle = true;
    double alpha = 0.1;
    double step;

    QColor nextBoxColor()
    {
        const QColor color = QColor::fromRgbF(0, 1, toggle ? 0 : 1, float(alpha));
        alpha += step;
        toggle = !toggle;
        return color;
    }
};

void drawItem(const QString &text, const QRectF &rect, platform::PDFGraphicsContext &context,
              DebugLook *debug)
{
    if (text.trimmed().isEmpty())
        return;
    // Zero width or height would need an infinite or zero scale; such an item is left out.
    if (!isUsableFoundRect(rect))
        return;
    const std::optional<platform::PDFFont> font
        = platform::PDFFont::named(layerFont, rect.height());
    if (!font)
        return;
    const double measuredWidth = font->width(text);
    if (!(measuredWidth > 0))
        return;
    if (debug)
        context.fillRect(rect, debug->nextBoxColor());
    const double k = rect.width() / measuredWidth;
    context.concatCTM(QTransform::fromScale(k, 1));
    context.concatCTM(QTransform::fromTranslate(rect.x() / k, rect.y()));
    const QColor color = debug ? QColor::fromRgbF(1, 0, 0, 0.5f) : QColor(Qt::transparent);
    context.drawText(text, QRectF(0, 0, measuredWidth, font->lineHeight()), *font, color);
}

} // namespace

void SmartPDFPage::drawInvisibleText(platform::PDFDisplayBox box,
                                     platform::PDFGraphicsContext &context)
{
    const QRectF target = bounds(box);
    if (!m_foundPage || !m_foundPage->size || !m_foundPage->size->w || !m_foundPage->size->h
        || !m_foundPage->items)
        return;
    const double width = *m_foundPage->size->w;
    const double height = *m_foundPage->size->h;
    const QList<SmartFoundItem> &items = *m_foundPage->items;
    vqLog().debug(QStringLiteral("Draws %1 found items. debug = %2")
                      .arg(items.size())
                      .arg(m_debug ? QStringLiteral("true") : QStringLiteral("false")));
    const double sx = target.width() / width;
    const double sy = target.height() / height;
    if (!std::isfinite(sx) || !std::isfinite(sy))
        return;

    // The visible look is for the screen only: it never goes into stored PDF data.
    const bool visible
        = m_debug && context.purpose() == platform::PDFGraphicsContext::Purpose::display;
    DebugLook look {.step = 0.8 / double(items.size())};

    context.saveGState();
    for (const SmartFoundItem &item : items) {
        if (!item.text || !item.box)
            continue;
        const std::optional<QRectF> found = item.box->toRect();
        if (!found)
            continue;
        // Top-left origin to the page's bottom-left one, then to the target's scale and place:
        // found boxes are measured from the box's corner, which need not be the origin.
        const QRectF rect(target.x() + found->x() * sx,
                          target.y() + (height - found->y() - found->height()) * sy,
                          found->width() * sx, found->height() * sy);
        context.saveGState();
        drawItem(*item.text, rect, context, visible ? &look : nullptr);
        context.restoreGState();
    }
    context.restoreGState();
}
